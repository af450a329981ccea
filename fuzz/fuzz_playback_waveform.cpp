// The waveform of a dictation: any bytes, given to the decoder as a file. Decoding ends
// with no value or with at most 3999 finite values within [-1, 1], in either way of
// reading the file.
#include "playback/core/waveform_decoder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

const QString& audio_path() {
    static const QString path = [] {
        const QString dir = QDir::temp().filePath(
            QStringLiteral("orvalis-fuzz-waveform-%1").arg(QCoreApplication::applicationPid()));
        QDir().mkpath(dir);
        return QDir(dir).filePath(QStringLiteral("dictation.wav"));
    }();
    return path;
}

void check(const std::optional<QVector<float>>& values, const char* way) {
    if (!values)
        return;
    if (values->isEmpty() || values->size() > 3999) {
        std::fprintf(stderr, "%s: %lld values\n", way, static_cast<long long>(values->size()));
        std::abort();
    }
    for (const float v : *values) {
        if (!std::isfinite(v) || v < -1.0f || v > 1.0f) {
            std::fprintf(stderr, "%s: value %g out of range\n", way, static_cast<double>(v));
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using orvalis::WaveformDecoder;
    {
        QFile file(audio_path());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    check(WaveformDecoder::decode(audio_path()), "automatic");
    check(WaveformDecoder::decode(audio_path(), WaveformDecoder::Reading::KeptFramesOnly),
          "kept frames only");
    check(WaveformDecoder::decode(audio_path(), WaveformDecoder::Reading::WholeFile), "whole file");
    return 0;
}
