#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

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

    // Opens the file and its decoder. False when FFmpeg cannot read it or it has no audio.
    bool open(const QString& path);

    int sample_rate() const;
    // FFmpeg's name of the decoder, e.g. "mp3float" or "dss_sp".
    QString codec_name() const;
    int channels() const;
    // The container's length in seconds, 0.0 when it does not say.
    double container_seconds() const;
    // The stream's length in samples as the container gives or estimates it, 0 when unknown.
    std::int64_t estimated_frames() const;

    // Reads the next packet of the stream; when `decode` is true it goes to the decoder and
    // the frames it gives replace frames(). At the end of the file the decoder is drained
    // once. False at the end or on a read failure (failed() then says so).
    bool next_packet(bool decode);
    // Samples per channel the demuxer gives the last packet read (0 when it does not say).
    std::int64_t packet_duration() const;
    // Samples the last packet asks to drop at the start and at the end of its output.
    std::int64_t packet_start_skip() const;
    std::int64_t packet_end_discard() const;
    // Frames decoded from the last packet (none for a packet passed over).
    int frame_count() const;
    const AVFrame& frame(int index) const;
    bool failed() const;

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
