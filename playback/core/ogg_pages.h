#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

namespace orvalis {

// The page headers of an Ogg file, read by hopping from header to header without
// assembling the packets: a few kilobytes read per second of audio.
class OggPages {
public:
    struct Page {
        std::int64_t offset = 0;
        // Samples at the end of the last packet that ends on the page; -1 when none ends there.
        std::int64_t granule = -1;
        std::uint32_t serial = 0;
        bool continued = false;   // it starts with the rest of a packet from the page before
        bool ends_packet = false; // its last segment ends a packet
    };

    // Every page from the start of the file to its end. No value when the file does not
    // start with a page, when a header is damaged or when the last page is cut short.
    static std::optional<std::vector<Page>> read(const QString& path,
                                                 const std::atomic<bool>* keep_going = nullptr);

    // The bytes of one logical stream of a chained file, from its first page to the next
    // stream's first.
    struct Link {
        std::int64_t from = 0;
        std::int64_t to = 0;
    };
    // The streams of a file that holds them one after the other (recordings joined end to
    // end): one link per stream, in order. Empty for a single stream, and for streams that
    // are interleaved (one comes back after another), which are not a chain.
    static std::vector<Link> links(const std::vector<Page>& pages, std::int64_t size);
};

} // namespace orvalis
