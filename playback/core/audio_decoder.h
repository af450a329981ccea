#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

struct AVFormatContext;
struct AVFrame;

namespace orvalis {

// The first audio stream of a file, read through FFmpeg one packet at a time. A packet
// can be passed over without decoding it (only its length is noted), which costs little,
// so that a reader can start decoding anywhere while still counting packets exactly.
class AudioDecoder {
public:
    AudioDecoder();
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    // Opens the file and its decoder. False when FFmpeg cannot read it, it has no audio, or
    // it is not a regular file. Lowering `keep_going` makes every later read fail at once.
    bool open(const QString& path, const std::atomic<bool>* keep_going = nullptr);

    int sample_rate() const;
    // FFmpeg's name of the decoder, e.g. "mp3float" or "dss_sp".
    QString codec_name() const;
    int channels() const;
    // The container's length in seconds, 0.0 when it does not say.
    double container_seconds() const;
    // The stream's length in samples as the container gives or estimates it, 0 when unknown.
    std::int64_t estimated_frames() const;

    // Samples a packet asks the decoder to drop at the start and at the end of its output.
    struct Skip {
        std::int64_t start = 0;
        std::int64_t end = 0;
    };

    // Reads the next packet of the stream; when `decode` is true it goes to the decoder and
    // the frames it gives replace frames(). `skip`, when given, replaces what the packet
    // itself asks to drop. At the end of the file the decoder is drained once. False at the
    // end or on a read failure (failed() then says so).
    bool next_packet(bool decode, const Skip* skip = nullptr);
    // Moves the reading, before any packet is decoded, to a little before the packet that
    // a reading from the start found at byte `position` with time stamp `timestamp`: to that
    // byte itself for a raw stream (MP3), else to a time stamp a little earlier. The packets
    // that follow must be checked against those of the reading from the start (packet_mark).
    bool seek(std::int64_t position, std::int64_t timestamp);
    // Moves the reading, before any packet is decoded, to a little before sample `sample`
    // of the stream's own count (the container's time stamps in samples).
    bool seek_to_sample(std::int64_t sample);
    // Byte position and time stamp (in the stream's time base) of the last packet read, -1
    // or INT64_MIN when the container does not say.
    std::int64_t packet_position() const;
    std::int64_t packet_timestamp() const;
    // A fingerprint of the last packet read (its position, size and some of its bytes), the
    // same for the same packet however the reading got there; 0 after the drain.
    std::uint32_t packet_mark() const;
    // Samples per channel the demuxer gives the last packet read (0 when it does not say).
    std::int64_t packet_duration() const;
    // Samples the last packet asks to drop at the start and at the end of its output.
    Skip packet_skip() const;
    // Frames decoded from the last packet (none for a packet passed over).
    int frame_count() const;
    const AVFrame& frame(int index) const;
    bool failed() const;
    // Whether the reading stopped because `keep_going` was lowered.
    bool given_up() const;
    // The container and the index of the audio stream, for readers of its own data.
    AVFormatContext* format() const;
    int stream_index() const;

    // The mean of the channels of sample frame `index` of `frame`, integer samples scaled
    // to [-1.0, 1.0] as libsndfile does. A value that is not finite counts as silence.
    static float mean_at(const AVFrame& frame, int index);

    // libavformat's version, e.g. "59.27.100".
    static QString library_version();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace orvalis
