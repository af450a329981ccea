#include "playback/duration_probe.h"

#include "playback/dss_header.h"

extern "C" {
#include <libavformat/avformat.h>
}
#include <sndfile.h>

#include <QFile>

namespace orvalis {

namespace {

std::optional<double> from_sndfile(const QString& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (file == nullptr)
        return std::nullopt;
    const int major = info.format & SF_FORMAT_TYPEMASK;
    sf_close(file);
    // libsndfile's counts for these come from a scan or a guess; libavformat reads the
    // container's own.
    if (major == SF_FORMAT_OGG || major == SF_FORMAT_MPEG)
        return std::nullopt;
    if (info.frames <= 0 || info.samplerate <= 0)
        return std::nullopt;
    return static_cast<double>(info.frames) / info.samplerate;
}

std::optional<double> from_container(const QString& path) {
    AVFormatContext* format = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (avformat_open_input(&format, name.constData(), nullptr, nullptr) < 0)
        return std::nullopt;
    // Most containers give their length when opened; the others are estimated from the
    // first packets.
    if (format->duration <= 0 && avformat_find_stream_info(format, nullptr) < 0) {
        avformat_close_input(&format);
        return std::nullopt;
    }
    const std::int64_t duration = format->duration;
    avformat_close_input(&format);
    if (duration <= 0)
        return std::nullopt;
    return static_cast<double>(duration) / AV_TIME_BASE;
}

// Containers that libsndfile would open only to scan or to give up: straight to libavformat.
bool for_libavformat(const QByteArray& start) {
    const auto byte = [&start](int i) { return static_cast<unsigned char>(start.at(i)); };
    return start.startsWith("OggS") || start.startsWith("ID3") ||
           (start.size() >= 2 && byte(0) == 0xff && (byte(1) & 0xe0) == 0xe0) ||
           start.mid(4, 4) == "ftyp";
}

} // namespace

std::optional<double> DurationProbe::seconds(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray start = file.read(DssHeader::READ_SIZE);
    file.close();
    if (for_libavformat(start))
        return from_container(path);
    if (const auto header = DssHeader::read(start)) {
        if (header->length_ms && *header->length_ms > 0)
            return static_cast<double>(*header->length_ms) / 1000.0;
        if (header->kind == DssHeader::Kind::Ds2)
            return std::nullopt; // nothing else can read a DS2
    }
    if (const auto s = from_sndfile(path))
        return s;
    return from_container(path);
}

} // namespace orvalis
