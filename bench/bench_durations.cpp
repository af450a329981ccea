// Lengths of 10,000 dictations of mixed formats measured from their headers, as the
// worker filling the "Durée" column does: time per file, per format and in all. Then the
// same folder opened in the window: how long the column takes to fill, and the longest
// stretch the GUI thread is busy meanwhile (an event-loop probe: a zero timer that notes
// the gaps between its runs), with the rows in the list's order and sorted by "Durée".
//
//   bench_durations [CACHE_FOLDER]     (default /tmp/orvalis-bench-durations)

#include "app/duration_filler.h"
#include "app/main_window.h"
#include "dictation/core/dictation_list_model.h"
#include "dictation/core/list_file.h"
#include "dictation/ui/dictation_table.h"
#include "playback/core/duration_probe.h"
#include "playback/ui/player_panel.h"
#include "support/audio_fixtures.h"
#include "support/test_audio.h"
#include "support/window_parts.h"

#include <sndfile.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <map>
#include <vector>

using namespace orvalis;
using namespace orvalis::test;

namespace {

struct Fill {
    double open_ms = 0;    // the folder opened and the table shown
    double fill_ms = 0;    // from then until every length is in its cell
    double longest_ms = 0; // longest gap between two runs of the probe while they fill
    int over_frame = 0;    // gaps over 16 ms
    int listed = 0;        // rows of the table (.opus is not a listed extension)
    int filled = 0;
};

// Opens the folder in a fresh window (sorted by `sort_column` when not -1) and waits for
// the lengths, probing the event loop.
Fill fill_in_window(const QString& folder, int sort_column) {
    QFile::remove(QDir(folder).filePath(ListFile::NAME()));
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    Fill result;
    auto window = std::make_unique<MainWindow>();
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        std::printf("the window is not shown\n");
    // The player makes its media back end after the first paint: the opening is timed in a
    // window that is up, not with that start-up.
    QElapsedTimer up;
    up.start();
    while (!test::player_controller(*window)->has_engine() && up.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    auto* table = window->findChild<DictationTable*>(QStringLiteral("dictation_table"));
    if (sort_column >= 0)
        table->sortByColumn(sort_column, Qt::AscendingOrder);
    QElapsedTimer clock;
    clock.start();
    test::open_folder(*window, folder);
    QApplication::processEvents(); // the first paint of the rows
    result.open_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;

    QElapsedTimer gap;
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const double ms = static_cast<double>(gap.nsecsElapsed()) / 1e6;
        result.longest_ms = std::max(result.longest_ms, ms);
        result.over_frame += ms > 16.0;
        gap.restart();
    });
    gap.start();
    probe.start();
    const qint64 filling = clock.nsecsElapsed();
    const auto* filler = window->findChild<DurationFiller*>(QStringLiteral("duration_filler"));
    while (filler->waiting() > 0 && clock.elapsed() < 120000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    result.fill_ms = static_cast<double>(clock.nsecsElapsed() - filling) / 1e6;
    probe.stop();
    result.listed = static_cast<int>(table->list()->files().size());
    for (const DictationFile& file : table->list()->files())
        result.filled += file.duration_s.get<double>() > 0.0;
    // Closed without a save: the next run finds the folder without a list file again.
    window.reset();
    return result;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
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

    std::printf("\nthrough the window:\n%-16s %6s %10s %10s %13s %14s %10s\n", "rows", "listed",
                "open ms", "fill ms", "ms per row", "longest GUI ms", "over 16 ms");
    const QString folder = cache + QStringLiteral("/files");
    int unfilled = 0;
    for (const auto& [name, column] :
         std::vector<std::pair<const char*, int>>{{"list order", -1}, {"sorted by Durée", 5}}) {
        const Fill fill = fill_in_window(folder, column);
        std::printf("%-16s %6d %10.0f %10.0f %13.3f %14.1f %10d\n", name, fill.listed, fill.open_ms,
                    fill.fill_ms, fill.fill_ms / std::max(1, fill.listed), fill.longest_ms,
                    fill.over_frame);
        unfilled += fill.listed - fill.filled;
    }
    if (unfilled > 0)
        std::printf("%d rows without a length\n", unfilled);
    return missing == 0 && unfilled == 0 ? 0 : 1;
}
