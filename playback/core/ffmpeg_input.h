#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

struct AVFormatContext;

namespace orvalis {

// A media file opened by libavformat with reading that can always be given up: the file is
// opened through MediaFile (regular files only, never waiting on a pipe), every read asks
// the cancel flag and the deadline, and a stretch of bytes that yields no packet (a file of
// zeros, a long run of junk, which FFmpeg's parsers would gather in memory) ends the stream
// once it passes MAX_BYTES_WITHOUT_PACKET, from the end of the container's header on.
class FfmpegInput {
public:
    // A megabyte run of junk is already a damaged file; the parsers hold at most this much.
    static constexpr std::int64_t MAX_BYTES_WITHOUT_PACKET = 16 * 1024 * 1024;

    struct Limits {
        const std::atomic<bool>* keep_going = nullptr; // lowered: every read fails at once
        std::int64_t deadline_ms = 0;                  // from the opening on; 0: none
    };

    // The bytes of the file FFmpeg sees, from `from` up to `to` (-1: the end): one link of
    // a chained Ogg file, or the audio after a tag. FFmpeg takes them for the whole file.
    struct Window {
        std::int64_t from = 0;
        std::int64_t to = -1;
    };

    FfmpegInput();
    ~FfmpegInput();
    FfmpegInput(const FfmpegInput&) = delete;
    FfmpegInput& operator=(const FfmpegInput&) = delete;

    // Opens the file and its container; false when it is not a regular file, FFmpeg cannot
    // read it, or the reading was given up.
    bool open(const QString& path, const Limits& limits, const Window& window);
    bool open(const QString& path, const Limits& limits) { return open(path, limits, Window{}); }
    bool open(const QString& path) { return open(path, Limits{}); }
    AVFormatContext* format() const;
    // FFmpeg's error code when it could not open the container, 0 otherwise.
    int open_error() const;
    // Tells the junk limit that a packet came out of the container.
    void packet_read();
    // Whether the cancel flag or the deadline stopped a read.
    bool given_up() const;
    // Looks at the cancel flag and the deadline now, as every read does: true when the
    // reading is given up (packets already buffered are not read any more).
    bool give_up_now();
    // Whether the junk limit ended the stream.
    bool junk_ended() const;
    // The size in bytes of what FFmpeg sees (the window), -1 when unknown.
    std::int64_t size() const;

    // Sets FFmpeg's logging to nothing for the whole process: damaged dictations are
    // expected, and its warnings about them ("Estimating duration from bitrate", "moov atom
    // not found") would reach the terminal. Called once at start; later calls do nothing.
    static void quiet_logging();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace orvalis
