// A DSS or DS2 header: any bytes. Reading never fails as a whole once the magic is there,
// and every field it gives stays within its bounds.
#include "playback/core/dss_header.h"

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto header = orvalis::DssHeader::read(bytes);
    const bool magic = size >= 4 && (bytes.mid(1, 3) == "dss" || bytes.mid(1, 3) == "ds2");
    if (header.has_value() != magic) {
        std::fprintf(stderr, "magic %d but header %d\n", magic, header.has_value());
        std::abort();
    }
    if (!header)
        return 0;
    if (header->author.size() > 16 || header->comment.size() > 100 ||
        (header->version != 0 && (header->version < 2 || header->version > 8)) ||
        header->header_length != 512 * header->version ||
        (header->length_ms &&
         (*header->length_ms < 0 || *header->length_ms > 100 * 3600 * 1000LL))) {
        std::fprintf(stderr, "a field out of bounds\n");
        std::abort();
    }
    return 0;
}
