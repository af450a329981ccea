// How long the window stalls while it works with the list file of a shared folder of
// 20,000 dictations: a 1 ms timer on the GUI thread notes the longest gap between its ticks
// while another typist (a thread of its own, with its own store, as another computer)
// saves changes, and this window looks at the file (the 3 s look), picks dictations (each
// pick is published at once), saves with Ctrl+S and finishes with "Terminer et suivante"
// (its save, then the next one's pick). The target for all of them is no stall over 16 ms.
// With ORVALIS_BENCH_PAINTS set, it tells where a window repaint and a pick spend their
// time: each kind of widget's paint events, polishing and layout, and the window's update
// as a whole (its paints and the flush to the screen).
#include "app/main_window.h"
#include "dictation/core/folder_session.h"
#include "dictation/core/list_file.h"
#include "dictation/core/shared_list_store.h"
#include "dictation/ui/dictation_table.h"
#include "support/app_fixture.h"
#include "support/window_parts.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace orvalis;

namespace {

constexpr int DICTATIONS = 20000;

// The longest gaps between the ticks of a 1 ms timer while something runs.
class StallMeter {
public:
    StallMeter() {
        _timer.setInterval(1);
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            const qint64 gap = _clock.restart();
            _longest = std::max(_longest, gap);
        });
    }
    void start() {
        _longest = 0;
        _clock.start();
        _timer.start();
    }
    qint64 stop() {
        _timer.stop();
        return std::max(_longest, _clock.elapsed());
    }

private:
    QTimer _timer;
    QElapsedTimer _clock;
    qint64 _longest = 0;
};

// Times the events a repaint is made of, by the kind of widget they go to. Paint events are
// sent one after another, a parent's before its children's, so their times do not overlap;
// the window's update request holds them all, and the flush.
class PaintProbe : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (!_on ||
            (type != QEvent::Paint && type != QEvent::UpdateRequest && type != QEvent::Polish &&
             type != QEvent::LayoutRequest && type != QEvent::StyleChange))
            return QApplication::notify(receiver, event);
        QElapsedTimer clock;
        clock.start();
        const bool done = QApplication::notify(receiver, event);
        const qint64 ns = clock.nsecsElapsed();
        std::string key = type == QEvent::Paint           ? "paint "
                          : type == QEvent::UpdateRequest ? "update (window) "
                          : type == QEvent::Polish        ? "polish "
                          : type == QEvent::StyleChange   ? "style change "
                                                          : "layout ";
        key += receiver->metaObject()->className();
        if (type == QEvent::Paint && !receiver->objectName().isEmpty())
            key += " " + receiver->objectName().toStdString();
        // A scroll area's viewport is told by its view.
        if (type == QEvent::Paint && receiver->parent() != nullptr &&
            receiver->objectName() == QLatin1String("qt_scrollarea_viewport"))
            key += std::string(" of ") + receiver->parent()->metaObject()->className();
        Cost& cost = _costs[key];
        cost.ns += ns;
        ++cost.count;
        return done;
    }
    void start() {
        _costs.clear();
        _on = true;
    }
    // The costs since start, the dearest first, over `runs` runs.
    void print(const char* what, int runs) {
        _on = false;
        std::vector<std::pair<std::string, Cost>> costs(_costs.begin(), _costs.end());
        std::sort(costs.begin(), costs.end(),
                  [](const auto& a, const auto& b) { return a.second.ns > b.second.ns; });
        std::printf("%s, per run:\n", what);
        for (const auto& [key, cost] : costs) {
            if (cost.ns / runs < 100000)
                break;
            std::printf("  %7.2f ms  %5.1f×  %s\n", static_cast<double>(cost.ns) / runs / 1e6,
                        static_cast<double>(cost.count) / runs, key.c_str());
        }
    }

private:
    struct Cost {
        qint64 ns = 0;
        int count = 0;
    };
    bool _on = false;
    std::map<std::string, Cost> _costs;
};

void report(const char* what, std::vector<qint64> stalls) {
    std::sort(stalls.begin(), stalls.end());
    std::printf("%-44s median %4lld ms, longest %4lld ms (%zu runs)\n", what,
                static_cast<long long>(stalls[stalls.size() / 2]),
                static_cast<long long>(stalls.back()), stalls.size());
}

} // namespace

int main(int argc, char** argv) {
    PaintProbe app(argc, argv);
    const bool probe = qEnvironmentVariableIsSet("ORVALIS_BENCH_PAINTS");
    test::AppFixture fixture;
    const QString folder = fixture.folder(QStringLiteral("pool"));
    QDir().mkpath(folder);
    DictationList files;
    for (int i = 0; i < DICTATIONS; ++i) {
        const QString path =
            QDir(folder).filePath(QStringLiteral("dictée-%1.wav").arg(i, 5, 10, QLatin1Char('0')));
        QFile audio(path);
        if (!audio.open(QIODevice::WriteOnly))
            return 2;
        auto file = std::make_shared<DictationFile>(path);
        file->duration_s = 60.0; // measured already: nothing to fill
        files.push_back(std::move(file));
    }
    const QString list = QDir(folder).filePath(ListFile::NAME());
    QString error;
    if (!ListFile::write(list, files, &error))
        return 2;

    MainWindow window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 2;
    test::open_folder(window, folder);
    FolderSession* session = test::folder_session(window);
    DictationTable* table = test::dictation_table(window);
    std::printf("%d dictations, list file of %lld KiB\n", DICTATIONS,
                static_cast<long long>(QFileInfo(list).size() / 1024));

    // The other typist: one change and a save, on a thread of its own.
    SharedListStore other(list, folder);
    DictationList theirs = other.load().files;
    int next = 0;
    const auto their_save = [&] {
        std::thread saver([&] {
            theirs[static_cast<std::size_t>(DICTATIONS - 1 - next++)]->set_status(
                DictationStatus::SUSPENDED);
            SharedListStore::SaveResult saved = other.save(theirs);
            if (saved.ok)
                theirs = std::move(saved.files);
        });
        saver.join();
    };
    // Waits in the event loop itself (QTest::qWait sleeps in 10 ms steps, which the meter
    // would count), until the session's jobs are done and 30 ms more have passed.
    const auto settle = [&] {
        QEventLoop loop;
        QTimer poll;
        QElapsedTimer idle;
        idle.start();
        poll.setInterval(1);
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (session->jobs_pending() > 0)
                idle.restart();
            else if (idle.elapsed() >= 30)
                loop.quit();
        });
        poll.start();
        loop.exec();
    };
    // The looks are made here, not by the session's own timer.
    if (auto* timer = session->findChild<QTimer*>(QStringLiteral("list_check_timer")))
        timer->stop();

    StallMeter meter;
    // The player is made after the window's first paint: not the list's doing.
    meter.start();
    settle();
    std::printf("before any look (the player being made): %lld ms\n",
                static_cast<long long>(meter.stop()));
    // What painting the whole window costs, for comparison: a pick repaints most of it.
    std::vector<qint64> paints;
    // More of them while probing, for a profiler's sake.
    const int paint_runs = probe ? 50 : 5;
    if (probe)
        app.start();
    for (int run = 0; run < paint_runs; ++run) {
        meter.start();
        window.update();
        settle();
        paints.push_back(meter.stop());
    }
    if (probe)
        app.print("the whole window repainted", paint_runs);
    std::vector<qint64> looks, picks, saves;
    for (int run = 0; run < 10; ++run) {
        their_save();
        meter.start();
        QElapsedTimer call;
        call.start();
        if (!qEnvironmentVariableIsSet("ORVALIS_BENCH_IDLE"))
            session->check_later();
        const qint64 posting = call.elapsed();
        settle();
        looks.push_back(meter.stop());
        if (qEnvironmentVariableIsSet("ORVALIS_BENCH_DETAIL"))
            std::printf("look %d: posting %lld ms, stall %lld ms\n", run,
                        static_cast<long long>(posting), static_cast<long long>(looks.back()));
    }
    std::vector<qint64> quiet_picks;
    if (probe)
        app.start();
    for (int run = 0; run < 5; ++run) {
        meter.start();
        table->selectRow(1000 + run * 7);
        settle();
        quiet_picks.push_back(meter.stop());
    }
    if (probe)
        app.print("a pick, the list unchanged", 5);
    for (int run = 0; run < 10; ++run) {
        their_save();
        meter.start();
        table->selectRow(run * 7);
        settle();
        picks.push_back(meter.stop());
    }
    std::vector<qint64> quiet_saves;
    for (int run = 0; run < 5; ++run) {
        meter.start();
        test::trigger(window, "save_list");
        settle();
        quiet_saves.push_back(meter.stop());
    }
    for (int run = 0; run < 5; ++run) {
        their_save();
        meter.start();
        test::trigger(window, "save_list");
        settle();
        saves.push_back(meter.stop());
    }
    std::vector<qint64> finishes;
    table->selectRow(2000);
    settle();
    for (int run = 0; run < 5; ++run) {
        their_save();
        meter.start();
        test::trigger(window, "finish_and_next");
        settle();
        finishes.push_back(meter.stop());
    }
    report("the whole window repainted (no list work):", paints);
    report("look after another's save (3 s timer):", looks);
    report("pick, the list unchanged (published):", quiet_picks);
    report("pick after another's save (published):", picks);
    report("Ctrl+S, the list unchanged:", quiet_saves);
    report("Ctrl+S after another's save:", saves);
    report("finish and next after another's save:", finishes);
    return 0;
}
