#include "playback/core/ffmpeg_waveform.h"

#include "playback/core/audio_decoder.h"
#include "playback/core/dss_header.h"
#include "playback/core/ogg_pages.h"
#include "playback/core/waveform_decoder.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <QStringList>
#include <QThread>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace orvalis {

namespace {

bool cancelled(const std::atomic<bool>* keep_going) {
    return keep_going != nullptr && !keep_going->load(std::memory_order_relaxed);
}

// Every CHECKPOINT-th packet's place is noted, so that a chunk can enter the file there.
constexpr std::size_t CHECKPOINT = 64;
// About 8 bytes a packet: a file with more packets than a day of 44.1 kHz MP3 is read
// straight, so that no file can make the index large.
constexpr std::size_t MAX_INDEXED_PACKETS = 4'000'000;

// The packets of the stream, read without decoding.
struct PacketIndex {
    struct Place {
        std::int64_t position;
        std::int64_t timestamp;
        std::int64_t before; // samples of the packets before it
    };
    std::vector<std::int32_t> durations;
    std::vector<std::uint32_t> marks;
    std::vector<Place> places; // of packets 0, CHECKPOINT, 2 * CHECKPOINT...
    // The few packets that ask to drop samples, in order.
    std::vector<std::pair<std::size_t, AudioDecoder::Skip>> skips;
    std::int64_t lead = 0;  // samples the packets ask to drop at the start of the file
    std::int64_t trail = 0; // and at its end
    bool exact = true;      // every packet gave its length
    int rate = 0;
    double container_seconds = 0.0;
    QString codec;

    std::int64_t frames() const {
        std::int64_t sum = -lead - trail;
        for (const std::int32_t d : durations)
            sum += d;
        return sum;
    }

    // Samples of the packets before `packet`.
    std::int64_t offset(std::size_t packet) const {
        const std::size_t place = std::min(packet / CHECKPOINT, places.size() - 1);
        std::int64_t sum = places[place].before;
        for (std::size_t p = place * CHECKPOINT; p < packet; ++p)
            sum += durations[p];
        return sum;
    }
    // The first packet with at least `samples` before it (at most the packet count).
    std::size_t first_at(std::int64_t samples) const {
        const auto after =
            std::upper_bound(places.begin(), places.end(), samples,
                             [](std::int64_t s, const Place& p) { return s <= p.before; });
        std::size_t packet =
            after == places.begin()
                ? 0
                : static_cast<std::size_t>(after - places.begin() - 1) * CHECKPOINT;
        std::int64_t sum = offset(packet);
        for (; packet < durations.size() && sum < samples; ++packet)
            sum += durations[packet];
        return packet;
    }

    AudioDecoder::Skip skip_of(std::size_t packet) const {
        const auto at = std::lower_bound(skips.begin(), skips.end(), packet,
                                         [](const std::pair<std::size_t, AudioDecoder::Skip>& s,
                                            std::size_t p) { return s.first < p; });
        return at != skips.end() && at->first == packet ? at->second : AudioDecoder::Skip{};
    }
};

std::optional<PacketIndex> index_packets(const QString& path, const std::atomic<bool>* keep_going) {
    AudioDecoder decoder;
    if (!decoder.open(path, keep_going))
        return std::nullopt;
    PacketIndex index;
    index.rate = decoder.sample_rate();
    index.codec = decoder.codec_name();
    index.container_seconds = decoder.container_seconds();
    std::int64_t before = 0;
    while (decoder.next_packet(false)) {
        const std::size_t packet = index.durations.size();
        if ((packet & 1023) == 0 && cancelled(keep_going))
            return std::nullopt;
        if (packet >= MAX_INDEXED_PACKETS) {
            index.exact = false; // the caller reads straight
            break;
        }
        const std::int64_t d = decoder.packet_duration();
        if (d <= 0 || d > INT32_MAX)
            index.exact = false;
        index.durations.push_back(
            static_cast<std::int32_t>(std::clamp<std::int64_t>(d, 0, INT32_MAX)));
        index.marks.push_back(decoder.packet_mark());
        if (packet % CHECKPOINT == 0)
            index.places.push_back({decoder.packet_position(), decoder.packet_timestamp(), before});
        before += index.durations.back();
        const AudioDecoder::Skip skip = decoder.packet_skip();
        if (skip.start != 0 || skip.end != 0)
            index.skips.emplace_back(packet, skip);
        index.lead += skip.start;
        index.trail += skip.end;
    }
    if (decoder.given_up())
        return std::nullopt;
    return index;
}

// Moves a freshly opened `decoder` to a place from which the next packet it reads is the
// returned packet, at most `target`: a noted place found again with the packets it had, else
// the start of the file (the decoder opened again).
std::optional<std::size_t> enter(AudioDecoder& decoder, const QString& path,
                                 const PacketIndex& index, std::size_t target,
                                 const std::atomic<bool>* keep_going) {
    const std::size_t checkpoint = target == 0 ? 0 : (target - 1) / CHECKPOINT;
    if (checkpoint == 0)
        return 0;
    const std::size_t packet = checkpoint * CHECKPOINT;
    const PacketIndex::Place& place = index.places[checkpoint];
    if (decoder.seek(place.position, place.timestamp)) {
        constexpr int MOST_PASSED = 1 << 16;
        for (int passed = 0; passed < MOST_PASSED && decoder.next_packet(false); ++passed) {
            if (decoder.packet_mark() == index.marks[packet])
                return packet + 1;
            if (place.position >= 0 && decoder.packet_position() > place.position)
                break; // gone beyond it
        }
    }
    if (!decoder.open(path, keep_going))
        return std::nullopt;
    return 0;
}

// Every step-th mean, at its place less `first`.
struct Keeping {
    std::int64_t step;
    std::vector<float> kept;
    std::size_t first = 0; // the place of kept[0]
};

// Stores the means to keep of the frames the decoder just gave, the first of their samples
// having index `index` in the file. Returns the index after them.
std::int64_t keep_frames(const AudioDecoder& decoder, std::int64_t index,
                         std::vector<Keeping>& keeping) {
    for (int f = 0; f < decoder.frame_count(); ++f) {
        const AVFrame& frame = decoder.frame(f);
        if (frame.nb_samples <= 0)
            continue;
        const std::int64_t stop = index + frame.nb_samples;
        // Only the kept frames are mixed down.
        for (Keeping& k : keeping) {
            for (std::int64_t next = (index + k.step - 1) / k.step * k.step; next < stop;
                 next += k.step) {
                const auto slot = static_cast<std::size_t>(next / k.step) - k.first;
                if (slot >= k.kept.size())
                    k.kept.resize(slot + 1, 0.0f);
                k.kept[slot] = AudioDecoder::mean_at(frame, static_cast<int>(next - index));
            }
        }
        index = stop;
    }
    return index;
}

// Runs `work(k)` for every k of `which` on threads of their own, and waits for them.
void run_on_threads(const std::vector<std::size_t>& which,
                    const std::function<void(std::size_t)>& work) {
    std::vector<std::thread> workers;
    for (const std::size_t k : which) {
        try {
            workers.emplace_back(work, k);
        } catch (const std::system_error&) {
            work(k); // no thread to be had: this one does the chunk
        }
    }
    for (std::thread& t : workers)
        t.join();
}

std::vector<std::size_t> every(std::size_t count) {
    std::vector<std::size_t> all(count);
    for (std::size_t k = 0; k < count; ++k)
        all[k] = k;
    return all;
}

// One stretch of the file: packets [first_decoded, end) go to the decoder, the samples
// of packets from first_kept on are counted from first_index and every step-th one is
// stored at its place in each `keeping`, which grows as needed. With `packets`, the stretch
// enters the file near its first decoded packet and every packet read must be the one the
// index has, with the samples to drop the index noted. Returns the samples counted, -1 when
// cancelled, when a packet is not the one expected, or when reading failed and
// `stop_on_failure` is set (else a failure ends the stretch).
std::int64_t decode_stretch(const QString& path, std::size_t first_decoded, std::size_t first_kept,
                            std::size_t end, std::int64_t first_index,
                            std::vector<Keeping>& keeping, const std::atomic<bool>* keep_going,
                            bool stop_on_failure, const PacketIndex* packets = nullptr) {
    AudioDecoder decoder;
    if (!decoder.open(path, keep_going))
        return -1;
    std::size_t packet = 0;
    if (packets != nullptr) {
        const auto entered = enter(decoder, path, *packets, first_decoded, keep_going);
        if (!entered)
            return -1;
        packet = *entered;
    }
    std::int64_t index = first_index;
    for (; packet < end; ++packet) {
        if ((packet & 255) == 0 && cancelled(keep_going))
            return -1;
        const bool indexed = packets != nullptr && packet < packets->marks.size();
        const AudioDecoder::Skip skip = indexed ? packets->skip_of(packet) : AudioDecoder::Skip{};
        if (!decoder.next_packet(packet >= first_decoded, indexed ? &skip : nullptr)) {
            if (decoder.failed() && stop_on_failure)
                return -1;
            break;
        }
        if (indexed && decoder.packet_mark() != packets->marks[packet])
            return -1;
        if (packet >= first_kept)
            index = keep_frames(decoder, index, keeping);
    }
    return index - first_index;
}

// The values for `frames` samples read with `step`, or no value when that step is not
// the one the true count calls for.
std::optional<QVector<float>> finish(std::vector<float>& kept, std::int64_t frames,
                                     std::int64_t step) {
    if (frames <= 0 || WaveformDecoder::step_for(frames) != step)
        return std::nullopt;
    kept.resize(static_cast<std::size_t>(WaveformDecoder::kept_count(frames, step)), 0.0f);
    QVector<float> values(kept.begin(), kept.end());
    WaveformDecoder::normalise(values);
    return values;
}

// `frames` is a guess; the samples actually decoded decide. The values are kept for every
// step a count near the guess calls for, so that a guess a little off costs no second
// reading; one further off does.
std::optional<QVector<float>> straight_with(const QString& path, std::int64_t frames,
                                            const std::atomic<bool>* keep_going) {
    constexpr std::int64_t MARGIN = 8192;
    frames = std::max<std::int64_t>(frames, 1);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::int64_t low =
            WaveformDecoder::step_for(std::max<std::int64_t>(1, frames - MARGIN));
        const std::int64_t high = WaveformDecoder::step_for(frames + MARGIN);
        std::vector<Keeping> keeping;
        for (std::int64_t step = low; step <= high; ++step)
            keeping.push_back(Keeping{step, {}});
        const std::int64_t got =
            decode_stretch(path, 0, 0, SIZE_MAX, 0, keeping, keep_going, false);
        if (got <= 0 || cancelled(keep_going))
            return std::nullopt;
        for (Keeping& k : keeping) {
            if (auto values = finish(k.kept, got, k.step))
                return values;
        }
        frames = got;
    }
    return std::nullopt;
}

struct Guess {
    QString codec;
    std::int64_t frames = 0;
    int rate = 0;
};

// The decoder and the length the file announces, before reading any packet. A DSS
// header's length is closer than FFmpeg's estimate from the bit rate.
std::optional<Guess> guess_from_header(const QString& path, const std::atomic<bool>* keep_going) {
    AudioDecoder decoder;
    if (!decoder.open(path, keep_going))
        return std::nullopt;
    Guess guess{decoder.codec_name(), decoder.estimated_frames(), decoder.sample_rate()};
    const auto dss = DssHeader::read_file(path);
    if (dss && dss->length_ms)
        guess.frames = *dss->length_ms * decoder.sample_rate() / 1000;
    return guess;
}

std::int64_t guess_frames(const PacketIndex& index) {
    return index.exact ? index.frames()
                       : static_cast<std::int64_t>(index.container_seconds * index.rate);
}

// Samples the decoder drops or withholds at the start (priming, a first packet that only
// primes the overlap): announced lengths of the first packets less what they give.
std::optional<std::int64_t> measure_lead(const QString& path, const PacketIndex& index,
                                         std::size_t packets, const std::atomic<bool>* keep_going) {
    AudioDecoder decoder;
    if (!decoder.open(path, keep_going))
        return std::nullopt;
    std::int64_t announced = 0;
    std::int64_t given = 0;
    for (std::size_t i = 0; i < packets; ++i) {
        if (!decoder.next_packet(true))
            return std::nullopt;
        announced += index.durations[i];
        for (int f = 0; f < decoder.frame_count(); ++f)
            given += decoder.frame(f).nb_samples;
    }
    return announced - given;
}

// Samples compared where two chunks meet: the first chunk reads on past its end and must
// give there the samples the next chunk starts with.
constexpr std::int64_t JOIN_SAMPLES = 4096;

// A stretch of an Ogg file between two pages: the packets that start on its pages are
// kept. Placed from the granule positions of the page headers alone.
struct PageChunk {
    std::int64_t from = 0;         // offset of its first page (0: the start of the file)
    std::int64_t to = INT64_MAX;   // and of the next chunk's first page
    std::int64_t start = 0;        // index of its first sample in a straight reading
    std::int64_t granule_lead = 0; // granule positions less indexes in a straight reading
    std::int64_t counted = -1;     // samples kept; -1 when the chunk failed
    std::vector<Keeping> keeping;
    std::vector<float> head; // the means of its first JOIN_SAMPLES samples
    std::vector<float> tail; // and of the JOIN_SAMPLES that follow its end
};

void add_means(const AudioDecoder& decoder, std::vector<float>& means) {
    for (int f = 0; f < decoder.frame_count(); ++f) {
        const AVFrame& frame = decoder.frame(f);
        for (int i = 0; i < frame.nb_samples && std::int64_t(means.size()) < JOIN_SAMPLES; ++i)
            means.push_back(AudioDecoder::mean_at(frame, i));
    }
}

// Decodes the chunk, entering the file `preroll` samples before it. Leaves `counted` at -1
// when cancelled, when reading failed, or when the entry was not before its first page.
void decode_page_chunk(const QString& path, std::int64_t preroll, PageChunk& chunk,
                       const std::atomic<bool>* keep_going) {
    AudioDecoder decoder;
    if (!decoder.open(path, keep_going))
        return;
    if (chunk.from > 0 && !decoder.seek_to_sample(chunk.start + chunk.granule_lead - preroll))
        return;
    std::int64_t index = chunk.start;
    std::int64_t last = -1;
    for (std::size_t n = 0;; ++n) {
        if ((n & 255) == 0 && cancelled(keep_going))
            return;
        if (!decoder.next_packet(true)) {
            if (decoder.failed() || chunk.to != INT64_MAX)
                return;
            break;
        }
        // The drain gives no position: its samples are the last packet's.
        const std::int64_t position =
            decoder.packet_position() >= 0 ? decoder.packet_position() : last;
        if (position < last || (last < 0 && chunk.from > 0 && position >= chunk.from))
            return;
        last = position;
        if (position < chunk.from)
            continue;
        if (position >= chunk.to) {
            add_means(decoder, chunk.tail);
            if (std::int64_t(chunk.tail.size()) >= JOIN_SAMPLES)
                break;
            continue;
        }
        add_means(decoder, chunk.head);
        index = keep_frames(decoder, index, chunk.keeping);
    }
    chunk.counted = index - chunk.start;
}

// Whether a chunk may start at page `p`: no packet runs into it from the page before,
// and that page tells how many samples end there.
bool may_start_at(const std::vector<OggPages::Page>& pages, std::size_t p) {
    return p > 0 && p < pages.size() && !pages[p].continued && pages[p - 1].ends_packet &&
           pages[p - 1].granule > 0;
}

// The chunked reading of an Ogg file with one logical stream. No value when the chunks
// cannot be placed or when they do not meet exactly (same samples at each join, counts
// that add up to the granule positions): the caller then reads straight.
std::optional<QVector<float>> parallel_by_pages(const QString& path,
                                                const std::vector<OggPages::Page>& pages, int rate,
                                                int threads, const std::atomic<bool>* keep_going,
                                                int* chunks_used) {
    if (pages.size() < 3 || pages.back().granule <= 0)
        return std::nullopt;
    // Where granule positions stand against a straight reading: its count up to the first
    // page a chunk could start at. The start of the stream (priming, samples the container
    // drops) is in that count.
    std::size_t first = 1;
    while (first < pages.size() && !may_start_at(pages, first))
        ++first;
    if (first >= pages.size())
        return std::nullopt;
    PageChunk calibration;
    calibration.to = pages[first].offset;
    decode_page_chunk(path, 0, calibration, keep_going);
    if (calibration.counted < 0)
        return std::nullopt;
    const std::int64_t lead = pages[first - 1].granule - calibration.counted;
    const std::int64_t frames = pages.back().granule - lead;
    const auto min_chunk = static_cast<std::int64_t>(FfmpegWaveform::MIN_CHUNK_SECONDS * rate);
    const int wanted = static_cast<int>(
        std::min<std::int64_t>(threads, frames / std::max<std::int64_t>(1, min_chunk)));
    if (wanted < 2)
        return std::nullopt;

    // Chunks of about the same number of bytes: decoding time follows the bytes more
    // closely than the samples.
    std::vector<PageChunk> chunks(1);
    const std::int64_t bytes = pages.back().offset;
    std::size_t p = first;
    for (int c = 1; c < wanted; ++c) {
        const std::int64_t target = bytes * c / wanted;
        while (p < pages.size() && (pages[p].offset < target || !may_start_at(pages, p)))
            ++p;
        if (p >= pages.size())
            break;
        const std::int64_t start = pages[p - 1].granule - lead;
        if (start - chunks.back().start < 2 * JOIN_SAMPLES || frames - start < 2 * JOIN_SAMPLES)
            continue;
        chunks.back().to = pages[p].offset;
        PageChunk next;
        next.from = pages[p].offset;
        next.start = start;
        chunks.push_back(next);
    }
    if (chunks.size() < 2)
        return std::nullopt;
    const std::int64_t step = WaveformDecoder::step_for(frames);
    for (PageChunk& chunk : chunks) {
        chunk.granule_lead = lead;
        const auto first_slot = static_cast<std::size_t>((chunk.start + step - 1) / step);
        chunk.keeping = {Keeping{step, {}, first_slot}};
    }
    const auto preroll = static_cast<std::int64_t>(FfmpegWaveform::PREROLL_SECONDS * rate);
    run_on_threads(every(chunks.size()),
                   [&](std::size_t k) { decode_page_chunk(path, preroll, chunks[k], keep_going); });
    if (cancelled(keep_going))
        return std::nullopt;
    for (std::size_t k = 0; k < chunks.size(); ++k) {
        const PageChunk& chunk = chunks[k];
        if (chunk.counted < 0)
            return std::nullopt;
        const bool last = k + 1 == chunks.size();
        const std::int64_t end = last ? frames : chunks[k + 1].start;
        if (chunk.start + chunk.counted != end)
            return std::nullopt;
        if (!last && (chunk.tail.size() != chunks[k + 1].head.size() ||
                      std::memcmp(chunk.tail.data(), chunks[k + 1].head.data(),
                                  chunk.tail.size() * sizeof(float)) != 0))
            return std::nullopt;
    }
    std::vector<float> kept(static_cast<std::size_t>(WaveformDecoder::kept_count(frames, step)));
    for (const PageChunk& chunk : chunks) {
        const Keeping& k = chunk.keeping.front();
        const std::size_t count =
            std::min(k.kept.size(), kept.size() - std::min(kept.size(), k.first));
        std::copy_n(k.kept.begin(), count, kept.begin() + static_cast<std::ptrdiff_t>(k.first));
    }
    auto values = finish(kept, frames, step);
    if (values && chunks_used != nullptr)
        *chunks_used = static_cast<int>(chunks.size());
    return values;
}

} // namespace

bool FfmpegWaveform::splits_exactly(const QString& codec_name) {
    // Not AAC, whose noise substitution draws from a generator that runs from the first
    // frame on, nor G.723.1 (DSS long play), whose concealment does the same: their chunks
    // never settle on the straight samples, however long the pre-roll.
    static const QStringList exact = {
        QStringLiteral("mp3float"), QStringLiteral("mp3"),    QStringLiteral("opus"),
        QStringLiteral("vorbis"),   QStringLiteral("dss_sp"),
    };
    return exact.contains(codec_name);
}

std::optional<QVector<float>> FfmpegWaveform::straight(const QString& path,
                                                       const std::atomic<bool>* keep_going) {
    try {
        const auto guess = guess_from_header(path, keep_going);
        if (!guess)
            return std::nullopt;
        return straight_with(path, guess->frames, keep_going);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<QVector<float>> FfmpegWaveform::parallel(const QString& path, int threads,
                                                       const std::atomic<bool>* keep_going,
                                                       int* chunks_used) {
    if (chunks_used != nullptr)
        *chunks_used = 1;
    try {
        // The packet index is read only for the decoders it serves.
        const auto guess = guess_from_header(path, keep_going);
        if (!guess)
            return std::nullopt;
        if (!splits_exactly(guess->codec))
            return straight_with(path, guess->frames, keep_going);
        if (threads <= 0)
            threads = std::max(1, QThread::idealThreadCount()); // the processors this may use
        threads = std::min(threads, MAX_THREADS);
        // Ogg pages tell where their samples stand: the chunks are placed from the page
        // headers alone, without a first reading of every packet.
        if (const auto pages = OggPages::read(path, keep_going)) {
            const bool one_stream =
                std::all_of(pages->begin(), pages->end(), [&](const OggPages::Page& page) {
                    return page.serial == pages->front().serial;
                });
            if (one_stream) {
                if (auto values = parallel_by_pages(path, *pages, guess->rate, threads, keep_going,
                                                    chunks_used))
                    return values;
                if (cancelled(keep_going))
                    return std::nullopt;
                return straight_with(path, guess->frames, keep_going);
            }
        }
        if (cancelled(keep_going))
            return std::nullopt;
        const auto index = index_packets(path, keep_going);
        if (!index || index->durations.empty())
            return std::nullopt;
        const auto min_chunk = static_cast<std::int64_t>(MIN_CHUNK_SECONDS * index->rate);
        const std::int64_t announced = guess_frames(*index);
        const int chunks = static_cast<int>(
            std::min<std::int64_t>(threads, announced / std::max<std::int64_t>(1, min_chunk)));
        if (chunks < 2 || !index->exact || !splits_exactly(index->codec))
            return straight_with(path, announced, keep_going);

        // Where each packet's samples start in the packets' own count, then in a straight
        // reading: less the lead, which the first chunk's count checks below.
        const std::size_t packets = index->durations.size();
        const std::size_t lead_packets = index->first_at(index->rate);
        const auto lead =
            measure_lead(path, *index, std::min(packets, lead_packets + 8), keep_going);
        if (!lead || cancelled(keep_going))
            return cancelled(keep_going) ? std::nullopt
                                         : straight_with(path, announced, keep_going);
        const std::int64_t frames = index->offset(packets) - *lead;
        std::vector<std::size_t> bounds(static_cast<std::size_t>(chunks) + 1, packets);
        bounds[0] = 0;
        for (int c = 1; c < chunks; ++c) {
            const std::int64_t target = *lead + frames * c / chunks;
            bounds[static_cast<std::size_t>(c)] = index->first_at(target);
        }
        const auto preroll = static_cast<std::int64_t>(PREROLL_SECONDS * index->rate);

        const std::int64_t step = WaveformDecoder::step_for(frames);
        // Each chunk fills a copy of its own, so no two threads write the same memory.
        std::vector<std::vector<Keeping>> parts(static_cast<std::size_t>(chunks));
        std::vector<std::int64_t> counted(static_cast<std::size_t>(chunks), -1);
        std::vector<std::int64_t> starts(static_cast<std::size_t>(chunks), 0);
        std::vector<std::size_t> decoded(static_cast<std::size_t>(chunks), 0);
        for (int c = 0; c < chunks; ++c) {
            const auto k = static_cast<std::size_t>(c);
            starts[k] = c == 0 ? 0 : index->offset(bounds[k]) - *lead;
            decoded[k] = bounds[k];
            for (std::int64_t back = 0; decoded[k] > 0 && back < preroll;)
                back += index->durations[--decoded[k]];
        }
        const auto run = [&](const std::vector<std::size_t>& which) {
            run_on_threads(which, [&](std::size_t k) {
                // The last chunk reads on to the end, draining the decoder as a straight
                // run does.
                const std::size_t stop = k + 1 == parts.size() ? SIZE_MAX : bounds[k + 1];
                parts[k] = {Keeping{step, {}}};
                counted[k] = decode_stretch(path, decoded[k], bounds[k], stop, starts[k], parts[k],
                                            keep_going, true, &*index);
            });
        };
        run(every(parts.size()));
        // A chunk's count depends only on its packets, so the counts give the true start of
        // every chunk. Some containers share a page's length among its packets by estimate
        // (Ogg Vorbis): the chunks that started from a wrong estimate are read again.
        std::vector<std::size_t> again;
        bool exact = true;
        for (std::size_t k = 1; k < parts.size(); ++k) {
            exact = exact && counted[k - 1] >= 0;
            const std::int64_t start = starts[k - 1] + counted[k - 1];
            if (exact && start != starts[k]) {
                starts[k] = start;
                again.push_back(k);
            }
        }
        if (exact && !again.empty() && !cancelled(keep_going))
            run(again);
        if (cancelled(keep_going))
            return std::nullopt;
        exact = exact && counted.back() > 0;
        const std::int64_t total = starts.back() + counted.back();
        std::vector<float> kept;
        for (std::size_t k = 0; exact && k < parts.size(); ++k) {
            const std::vector<float>& part = parts[k].front().kept;
            kept.resize(std::max(kept.size(), part.size()), 0.0f);
            const auto from = static_cast<std::size_t>((starts[k] + step - 1) / step);
            const auto to = std::min(
                part.size(), static_cast<std::size_t>((starts[k] + counted[k] + step - 1) / step));
            if (from < to)
                std::copy(part.begin() + static_cast<std::ptrdiff_t>(from),
                          part.begin() + static_cast<std::ptrdiff_t>(to),
                          kept.begin() + static_cast<std::ptrdiff_t>(from));
        }
        auto values = exact ? finish(kept, total, step) : std::nullopt;
        if (!values)
            return straight_with(path, exact ? total : frames, keep_going);
        if (chunks_used != nullptr)
            *chunks_used = chunks;
        return values;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

} // namespace orvalis
