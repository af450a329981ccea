// The dates of a list entry: any text. What the reader accepts is a real date and time,
// and its written form reads back as the same value.
#include "dictation/core/iso_date_time.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

bool plausible(const orvalis::IsoDateTime& t) {
    return t.year >= 1 && t.year <= 9999 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
           t.day <= 31 && t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 &&
           t.second >= 0 && t.second <= 59 && t.microsecond >= 0 && t.microsecond <= 999999 &&
           (!t.offset_minutes || (*t.offset_minutes > -24 * 60 && *t.offset_minutes < 24 * 60));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using orvalis::IsoDateTime;
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<IsoDateTime> parsed = IsoDateTime::parse(text);
    if (!parsed)
        return 0;
    if (!plausible(*parsed)) {
        std::fprintf(stderr, "accepted an impossible date: %s\n", qPrintable(parsed->to_iso()));
        std::abort();
    }
    const QString written = parsed->to_iso();
    const std::optional<IsoDateTime> again = IsoDateTime::parse(written);
    if (!again || *again != *parsed || again->to_iso() != written) {
        std::fprintf(stderr, "%s does not read back\n", qPrintable(written));
        std::abort();
    }
    (void)parsed->to_display();
    return 0;
}
