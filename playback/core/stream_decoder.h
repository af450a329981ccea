#pragma once

#include "playback/core/playback_failure.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace orvalis {

// One file's first audio stream decoded through FFmpeg, a block at a time, as planar float
// in one or two channels at the stream's own rate (more channels are mixed down to two).
// Seeks are exact: the demuxer goes a little before the target, the decoder gives up to it
// and what lies before is dropped. Every read can be given up through a flag.
class StreamDecoder {
public:
    StreamDecoder();
    ~StreamDecoder();
    StreamDecoder(const StreamDecoder&) = delete;
    StreamDecoder& operator=(const StreamDecoder&) = delete;

    // Opens the file; no value when it is ready, else why it cannot play. `keep_going`,
    // when lowered, makes every read fail at once.
    std::optional<PlaybackFailure> open(const QString& path,
                                        const std::atomic<bool>* keep_going = nullptr);
    void close();
    bool is_open() const;

    int rate() const;
    int channels() const;
    // The length the file announces, in samples of rate(); 0 when it does not say.
    std::int64_t length() const;

    // Moves to sample `sample` exactly; the next read starts there. False when the demuxer
    // cannot move (the reading then stays where it was).
    bool seek(std::int64_t sample);

    // The next block of samples: channels() planes of the same length, appended to
    // `planes`. 0 at the end of the stream (ended() then tells it) or when given up.
    int read(std::vector<float> (&planes)[2]);
    // The sample the next read starts with.
    std::int64_t next_sample() const;
    bool ended() const;
    // Set once the stream has ended short of its announced length, or broke off.
    std::optional<PlaybackFailure> end_failure() const;

    // FFmpeg's words for an error code.
    static QString error_text(int code);

private:
    // What every seek leaves: reading on from `sample`, no end, no failure.
    void _settle(std::int64_t sample);
    bool _dss_seek(std::int64_t sample, std::int64_t from);
    bool _block_seek(std::int64_t sample);

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace orvalis
