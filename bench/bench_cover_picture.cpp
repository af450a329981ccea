// Dictations carrying a large cover picture (a 2000×2000 PNG of 24 MB, as some phones and
// podcast tools attach): the time and the peak memory a pick adds (the player's opening and
// first second, the length, the waveform, as the three readers of a pick do), and three
// picks more, each from a fresh process; beside the same audio without its picture.
//
//   bench_cover_picture [CACHE_FOLDER]     (default /tmp/orvalis-bench-cover)

#include "playback/core/media_length.h"
#include "playback/core/stream_decoder.h"
#include "playback/core/waveform_decoder.h"
#include "support/audio_fixtures.h"
#include "support/peak_memory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <random>
#include <vector>

using namespace orvalis;
using namespace orvalis::test;

namespace {

void make_with_ffmpeg(const QStringList& args) {
    if (!run_ffmpeg(args, -1))
        qFatal("ffmpeg %s failed", qPrintable(args.join(QLatin1Char(' '))));
}

// A picture that does not compress: 16-bit noise, 24 MB as PNG.
QString cover(const QDir& cache) {
    const QString png = cache.filePath(QStringLiteral("cover.png"));
    if (QFileInfo::exists(png))
        return png;
    const QString raw = cache.filePath(QStringLiteral("cover.raw"));
    QFile out(raw);
    if (!out.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(raw));
    std::mt19937 random(7);
    std::vector<char> bytes(2000 * 2000 * 6);
    for (char& b : bytes)
        b = static_cast<char>(random() & 0xff);
    out.write(bytes.data(), static_cast<qint64>(bytes.size()));
    out.close();
    make_with_ffmpeg({"-f", "rawvideo", "-pix_fmt", "rgb48be", "-s", "2000x2000", "-i", raw,
                      "-frames:v", "1", png});
    QFile::remove(raw);
    return png;
}

// Ten minutes of voice-like tone, with the picture or without it.
QString dictation(const QDir& cache, const QString& extension, bool picture) {
    const QString path =
        cache.filePath(QStringLiteral("dictee-%1.%2").arg(picture ? "cover" : "plain", extension));
    if (QFileInfo::exists(path))
        return path;
    QStringList args = {"-f", "lavfi", "-i", "sine=frequency=220:sample_rate=44100:duration=600"};
    if (picture)
        args << "-i" << cover(cache) << "-map"
             << "0"
             << "-map"
             << "1"
             << "-c:v"
             << "copy"
             << "-disposition:v"
             << "attached_pic";
    if (extension == QLatin1String("mp3"))
        args << "-c:a"
             << "libmp3lame"
             << "-id3v2_version"
             << "3";
    else
        args << "-c:a"
             << "aac";
    make_with_ffmpeg(args << path);
    return path;
}

// A pick's readings of the file, `picks` times.
int child(const QString& path, int picks) {
    Measure m = measure([&] {
        for (int i = 0; i < picks; ++i) {
            StreamDecoder player;
            if (!player.open(path)) {
                std::vector<float> planes[2];
                for (int got = 0; got < player.rate();) {
                    const int n = player.read(planes);
                    if (n <= 0)
                        break;
                    got += n;
                    planes[0].clear();
                    planes[1].clear();
                }
            }
            (void)MediaLength::seconds(path);
            (void)WaveformDecoder::decode(path);
        }
    });
    print_measure(m);
    return 0;
}

void report(const char* label, const QString& path, int picks) {
    Measure m;
    if (!measure_in_child({QStringLiteral("--child"), path, QString::number(picks)}, m)) {
        std::printf("  %-36s failed\n", label);
        return;
    }
    std::printf("  %-36s %9.1f ms %9.1f MB added\n", label, m.ms, m.added_kb / 1024.0);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--child"))
        return child(args[2], args[3].toInt());
    const QDir cache(args.size() > 1 ? args[1] : QStringLiteral("/tmp/orvalis-bench-cover"));
    QDir().mkpath(cache.path());
    std::printf("Fresh process per figure; a pick opens the file for the player, the length "
                "and the waveform:\n");
    for (const char* extension : {"mp3", "m4a"}) {
        for (const bool picture : {false, true}) {
            const QString file = dictation(cache, QLatin1String(extension), picture);
            const QString name =
                QStringLiteral("%1 %2 (%3 MB)")
                    .arg(QLatin1String(extension).toString().toUpper(),
                         picture ? QStringLiteral("with cover") : QStringLiteral("without"))
                    .arg(static_cast<double>(QFileInfo(file).size()) / 1e6, 0, 'f', 1);
            report(qPrintable(name + QStringLiteral(", 1 pick")), file, 1);
            report(qPrintable(name + QStringLiteral(", 4 picks")), file, 4);
        }
    }
    return 0;
}
