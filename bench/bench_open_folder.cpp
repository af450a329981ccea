// How long opening a folder of 10,000 dictations takes (reading and parsing its list file,
// checking the audio files, filling the table), one rebuild of every row from its record
// and one reload of the same records, against the update of the one row a pick changes, and the
// memory this needs. The list file is also read the way it once was, through the whole ordered
// tree, for comparison. The folder, its list file and its small audio files are real.
#include "app/main_window.h"
#include "base/json_reader.h"
#include "dictation/core/dictation_list_model.h"
#include "dictation/core/list_file.h"
#include "dictation/ui/dictation_table.h"
#include "playback/ui/player_panel.h"
#include "support/test_audio.h"
#include "support/window_parts.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace orvalis;

namespace {

constexpr int DICTATIONS = 10000;
constexpr int RUNS = 5;

// Peak resident memory of the process so far, in MiB.
double peak_mib() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double median_ms(const std::function<void()>& run) {
    std::vector<double> times;
    for (int i = 0; i < RUNS; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

bool build_folder(const QString& dir) {
    const QString sample = dir + QStringLiteral("/.sample.wav");
    if (!test::write_tone_wav(sample, 20))
        return false;
    QFile source(sample);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    const QByteArray wav = source.readAll();
    source.close();
    QFile::remove(sample);

    const DictationStatus statuses[] = {DictationStatus::TODO, DictationStatus::IN_PROGRESS,
                                        DictationStatus::SUSPENDED, DictationStatus::DONE};
    DictationList files;
    files.reserve(DICTATIONS);
    for (int i = 0; i < DICTATIONS; ++i) {
        const QString path = dir + QStringLiteral("/Dictée %1.wav").arg(i, 5, 10, QLatin1Char('0'));
        QFile audio(path);
        if (!audio.open(QIODevice::WriteOnly) || audio.write(wav) != wav.size())
            return false;
        auto file = std::make_shared<DictationFile>(path);
        file->job_number = 1000 + i;
        // Recorded over weeks, as a real folder's dictations are, not all in one minute.
        file->created.day = 1 + i / 400 % 28;
        file->created.hour = 8 + i / 40 % 10;
        file->created.minute = i % 60;
        file->author = QStringLiteral("Dr Lefèvre");
        file->work_type = i % 3 ? QStringLiteral("COURRIER") : QStringLiteral("GENERAL");
        file->status = statuses[i % 4];
        file->duration_s = 30.0 + i % 600;
        file->notes = i % 7 ? QString() : QStringLiteral("à rappeler");
        files.push_back(std::move(file));
    }
    QString error;
    return ListFile::write(dir + QLatin1Char('/') + ListFile::NAME(), files, &error);
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QApplication app(argc, argv);

    QTemporaryDir data;
    const QString dir = data.filePath(QStringLiteral("Dictées"));
    QDir().mkpath(dir);
    if (!build_folder(dir)) {
        std::fprintf(stderr, "could not build the folder\n");
        return 1;
    }
    const QString db = dir + QLatin1Char('/') + ListFile::NAME();
    std::printf("folder: %d dictations, list file %lld bytes\n", DICTATIONS,
                static_cast<long long>(QFileInfo(db).size()));

    MainWindow window;
    window.show();
    // The player makes its media back end after the first paint; the figures below are of
    // a window that is up, not of that start-up.
    QElapsedTimer up;
    up.start();
    while (!test::player_controller(window)->has_engine() && up.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
    const double base_mib = peak_mib();

    // Reading and parsing alone, without the window.
    const double read_ms = median_ms([&] {
        const auto result = ListFile::read(db, dir);
        if (result.files.size() != DICTATIONS)
            std::fprintf(stderr, "read %zu entries\n", result.files.size());
    });
    // Parsing alone, without the look at the folder's files: straight into records, and
    // through the ordered tree of the whole file with from_dict on each entry.
    QFile list(db);
    if (!list.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray text = list.readAll();
    const double parse_ms = median_ms([&] {
        const auto files = ListFile::parse_entries(text, nullptr);
        if (!files || files->size() != DICTATIONS)
            std::fprintf(stderr, "parsed no or too few entries\n");
    });
    const double tree_ms = median_ms([&] {
        const auto root = JsonReader::parse(text.constData(), text.constData() + text.size(),
                                            nullptr, JsonReader::Deep::Cut);
        DictationList files;
        for (const Json& entry : *root) {
            if (auto record = DictationFile::from_dict(entry))
                files.push_back(std::move(record));
        }
        if (files.size() != DICTATIONS)
            std::fprintf(stderr, "tree read %zu entries\n", files.size());
    });
    // The whole opening, laid out and painted once: first into an empty table, whose cells
    // are all made, then again, as when the typist reopens the folder.
    DictationTable* table = test::dictation_table(window);
    QElapsedTimer first;
    first.start();
    test::open_folder(window, dir);
    QCoreApplication::processEvents();
    const double first_open_ms = static_cast<double>(first.nsecsElapsed()) / 1e6;
    const double open_ms = median_ms([&] {
        test::open_folder(window, dir);
        QCoreApplication::processEvents();
    });
    if (table->rowCount() != DICTATIONS)
        std::fprintf(stderr, "table holds %d rows\n", table->rowCount());
    // Every row filled again from its record (none changed, so nothing is told), and every
    // row made again and laid out, as a reload of the same list.
    const double rebuild_ms = median_ms([&] {
        table->refresh();
        QCoreApplication::processEvents();
    });
    const DictationList records = table->list()->snapshot();
    const double reload_ms = median_ms([&] {
        table->list()->load(records);
        QCoreApplication::processEvents();
    });
    // A pick's update of its row, on a record in the middle of the list.
    // Each run picks another dictation "À faire" (every fourth one), so its status changes.
    int next_todo = DICTATIONS / 2;
    const double one_row_ms = median_ms([&] {
        // As the window takes a pick: the list marks it, the table shows its row.
        const QString picked = table->list()->path_at(next_todo);
        const int shown = table->shown_row(picked);
        table->list()->mark_picked(picked);
        table->show_picked(picked, shown);
        next_todo += 4;
        QCoreApplication::processEvents();
    });
    table->sortByColumn(1, Qt::AscendingOrder);
    const double sorted_reload_ms = median_ms([&] {
        table->list()->load(records);
        QCoreApplication::processEvents();
    });
    table->selectRow(5000); // picked: marked in progress, and moved
    const double sorted_rebuild_ms = median_ms([&] {
        table->refresh();
        QCoreApplication::processEvents();
    });

    std::printf("read list file, checked: %7.1f ms (median of %d)\n", read_ms, RUNS);
    std::printf("parse into records     : %7.1f ms (target < 40 ms)\n", parse_ms);
    std::printf("  through ordered tree : %7.1f ms\n", tree_ms);
    std::printf("open folder, first     : %7.1f ms (target < 200 ms)\n", first_open_ms);
    std::printf("open folder again      : %7.1f ms\n", open_ms);
    std::printf("rebuild all rows       : %7.1f ms (target < 15 ms)\n", rebuild_ms);
    std::printf("reload all rows        : %7.1f ms\n", reload_ms);
    std::printf("update the picked row  : %7.3f ms\n", one_row_ms);
    std::printf("rebuild, sorted+picked : %7.1f ms\n", sorted_rebuild_ms);
    std::printf("reload, sorted         : %7.1f ms\n", sorted_reload_ms);
    std::printf("peak memory            : %7.1f MiB (window alone %.1f MiB, +%.1f MiB)\n",
                peak_mib(), base_mib, peak_mib() - base_mib);
    // The generated list file is left as it was: nothing saves it.
    return 0;
}
