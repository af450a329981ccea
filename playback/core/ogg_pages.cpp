/*
 * Reads the header and segment table of each page and works out from their sizes where the next
 * page must start, without searching for it. links() then walks that list and cuts it where the
 * serial number changes. Neither returns a partial result: read() gives no value, links() an empty
 * list.
 */
#include "playback/core/ogg_pages.h"

#include "playback/core/media_file.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cstring>

namespace orvalis {

std::optional<std::vector<OggPages::Page>> OggPages::read(const QString& path,
                                                          const std::atomic<bool>* keep_going) {
    QFile file;
    if (!MediaFile::open(file, path))
        return std::nullopt;
    const std::int64_t size = file.size();
    constexpr int HEADER = 27;
    std::array<unsigned char, HEADER + 255> header{};
    std::vector<Page> pages;
    std::int64_t offset = 0;
    while (offset < size) {
        if ((pages.size() & 1023) == 0 && keep_going != nullptr &&
            !keep_going->load(std::memory_order_relaxed))
            return std::nullopt;
        if (!file.seek(offset))
            return std::nullopt;
        auto* bytes = reinterpret_cast<char*>(header.data());
        if (file.read(bytes, HEADER) != HEADER || std::memcmp(bytes, "OggS", 4) != 0 ||
            header[4] != 0)
            return std::nullopt;
        const int segments = header[26];
        if (file.read(bytes + HEADER, segments) != segments)
            return std::nullopt;
        std::int64_t body = 0;
        for (int s = 0; s < segments; ++s)
            body += header[static_cast<std::size_t>(HEADER) + static_cast<std::size_t>(s)];
        // Stored lowest byte first, so the loop starts from the highest: bytes 01 02 and six zeros
        // give 513, and eight FF bytes become -1 once signed.
        std::uint64_t granule = 0;
        for (int i = 13; i >= 6; --i)
            granule = granule << 8 | header[static_cast<std::size_t>(i)];
        std::uint32_t serial = 0;
        for (int i = 17; i >= 14; --i)
            serial = serial << 8 | header[static_cast<std::size_t>(i)];
        Page page;
        page.offset = offset;
        page.granule = static_cast<std::int64_t>(granule);
        page.serial = serial;
        page.continued = (header[5] & 1) != 0;
        // A segment of 255 bytes says the packet goes on: one of 510 bytes is cut into 255, 255
        // and 0, and the 0 ends it.
        page.ends_packet =
            segments > 0 &&
            header[static_cast<std::size_t>(HEADER) + static_cast<std::size_t>(segments) - 1] < 255;
        pages.push_back(page);
        offset += HEADER + segments + body;
    }
    // A last page of 228 bytes with only 100 left in the file puts the offset 128 past the size.
    if (offset != size)
        return std::nullopt;
    return pages;
}

std::vector<OggPages::Link> OggPages::links(const std::vector<Page>& pages, std::int64_t size) {
    std::vector<Link> links;
    std::vector<std::uint32_t> seen;
    for (const Page& page : pages) {
        if (!seen.empty() && page.serial == seen.back())
            continue;
        if (std::find(seen.begin(), seen.end(), page.serial) != seen.end())
            return {};
        seen.push_back(page.serial);
        // Each link first runs to the end of the file and is cut back here once another stream
        // begins.
        if (!links.empty())
            links.back().to = page.offset;
        links.push_back(Link{page.offset, size});
    }
    if (links.size() < 2)
        return {};
    return links;
}

} // namespace orvalis
