// Lengths of 10,000 dictations of mixed formats measured from their headers, as the
// worker filling the "Durée" column does: time per file, per format and in all.
//
//   bench_durations [CACHE_FOLDER]     (default /tmp/orvalis-bench-durations)

#include "playback/duration_probe.h"
#include "support/audio_fixtures.h"
#include "support/test_audio.h"

#include <sndfile.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <map>
#include <vector>

using namespace orvalis;
using namespace orvalis::test;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QString cache =
        args.size() > 1 ? args[1] : QStringLiteral("/tmp/orvalis-bench-durations");
    constexpr int FILES = 10000;
    constexpr int SECONDS = 60;
    if (!ffmpeg_available()) {
        std::printf("the ffmpeg tool is needed to make the lossy files\n");
        return 1;
    }
    QDir().mkpath(cache + QStringLiteral("/files"));
    const auto pcm = [](int format) {
        return [format](const QString& p) {
            return write_audio(p, format, 1, 16000, 16000 * SECONDS,
                               [](std::int64_t f, int c) { return voice(f, c, 16000); });
        };
    };
    struct Model {
        QString suffix;
        std::function<bool(const QString&)> make;
    };
    const std::vector<Model> models{
        {QStringLiteral("wav"), pcm(SF_FORMAT_WAV | SF_FORMAT_PCM_16)},
        {QStringLiteral("flac"), pcm(SF_FORMAT_FLAC | SF_FORMAT_PCM_16)},
        {QStringLiteral("mp3"),
         [](const QString& p) { return write_lossy(p, Lossy::Mp3, SECONDS, 1, 16000); }},
        {QStringLiteral("ogg"),
         [](const QString& p) { return write_lossy(p, Lossy::Vorbis, SECONDS, 1, 16000); }},
        {QStringLiteral("opus"),
         [](const QString& p) { return write_lossy(p, Lossy::Opus, SECONDS, 1, 16000); }},
        {QStringLiteral("m4a"),
         [](const QString& p) { return write_lossy(p, Lossy::Aac, SECONDS, 1, 16000); }},
        {QStringLiteral("dss"),
         [](const QString& p) {
             DssFixture f;
             f.seconds = SECONDS;
             return write_dss(p, f);
         }},
        {QStringLiteral("ds2"),
         [](const QString& p) {
             DssFixture f;
             f.ds2 = true;
             f.version = 6;
             f.length = "000100";
             return write_dss(p, f);
         }},
    };
    std::vector<QString> files;
    for (int i = 0; i < FILES; ++i) {
        const Model& m = models[static_cast<std::size_t>(i) % models.size()];
        const QString model = cache + QStringLiteral("/model.") + m.suffix;
        if (!QFileInfo::exists(model) && !m.make(model)) {
            std::printf("cannot make %s\n", qPrintable(model));
            return 1;
        }
        const QString file =
            cache + QStringLiteral("/files/%1.%2").arg(i, 5, 10, QLatin1Char('0')).arg(m.suffix);
        if (!QFileInfo::exists(file) && !QFile::copy(model, file)) {
            std::printf("cannot copy to %s\n", qPrintable(file));
            return 1;
        }
        files.push_back(file);
    }
    for (const QString& f : files) // into the page cache, as a folder just listed is
        QFile(f).size();

    std::map<QString, std::pair<double, int>> per_format;
    int missing = 0;
    QElapsedTimer all;
    all.start();
    for (const QString& f : files) {
        QElapsedTimer one;
        one.start();
        const auto seconds = DurationProbe::seconds(f);
        auto& slot = per_format[QFileInfo(f).suffix()];
        slot.first += static_cast<double>(one.nsecsElapsed()) / 1e6;
        slot.second += 1;
        if (!seconds || *seconds < SECONDS - 1 || *seconds > SECONDS + 1)
            ++missing;
    }
    const double total = static_cast<double>(all.nsecsElapsed()) / 1e6;
    std::printf("%d files of %d s, one thread\n\n%-6s %12s\n", FILES, SECONDS, "format",
                "ms per file");
    for (const auto& [suffix, slot] : per_format)
        std::printf("%-6s %12.3f\n", qPrintable(suffix), slot.first / slot.second);
    std::printf("\nall: %.0f ms, %.3f ms per file; %d without the right length\n", total,
                total / FILES, missing);
    return missing == 0 ? 0 : 1;
}
