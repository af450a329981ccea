// Stepping through 40 dictations of every kind with auto-play, as fast as a held arrow key
// repeats (30 steps a second): "⬇  Fichier suivant", with runs of "⬆  Fichier précédent",
// 500 steps a run, ten runs, each in a process of its own with its own PulseAudio daemon
// (or none when pulseaudio is missing). A 2 ms timer on the GUI thread notes the longest
// gap between its ticks (the window not answering); a watchdog thread calls a run hung when
// the GUI thread has not ticked for 5 s, prints every thread's stack (through gdb when it is
// there) and ends it. Targets: no hang, no crash, no stall over 100 ms.
//
//   bench_stepping [CACHE_FOLDER] [RUNS]    (default /tmp/orvalis-bench-stepping, 10)

#include "app/main_window.h"
#include "dictation/ui/dictation_table.h"
#include "playback/core/playback_engine.h"
#include "playback/ui/player_panel.h"
#include "support/app_fixture.h"
#include "support/audio_fixtures.h"
#include "support/sound_server.h"
#include "support/test_audio.h"
#include "support/window_parts.h"

#include <sndfile.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <execinfo.h>
#include <memory>
#include <pthread.h>
#include <random>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace orvalis;
using namespace orvalis::test;

namespace {

constexpr int FILES = 40;
constexpr int STEPS = 500;
constexpr int STEP_MS = 33;
constexpr int HANG_MS = 5000;
constexpr int TICK_MS = 2;

// The 40 files, ten kinds in turn, 20 to 75 s long; made once into `folder`.
bool make_files(const QString& folder) {
    QDir().mkpath(folder);
    const bool ffmpeg = ffmpeg_available();
    int made = 0;
    for (int i = 0; i < FILES; ++i) {
        const int kind = i % 10;
        const int seconds = 20 + (i * 37) % 56;
        static const char* const suffixes[] = {"wav", "wav", "mp3", "ogg", "flac",
                                               "m4a", "dss", "dss", "ds2", "wav"};
        const QString path = QStringLiteral("%1/dictee-%2.%3")
                                 .arg(folder)
                                 .arg(i, 2, 10, QChar('0'))
                                 .arg(QLatin1String(suffixes[kind]));
        if (QFileInfo::exists(path)) {
            ++made;
            continue;
        }
        const int rate = kind == 0 ? 44100 : 22050;
        const auto voice_at = [rate](std::int64_t f, int c) { return voice(f, c, rate); };
        bool ok = false;
        switch (kind) {
        case 0: // PCM WAV
            ok = write_audio(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, rate,
                             std::int64_t(rate) * seconds, voice_at);
            break;
        case 1: // IMA ADPCM WAV, as cheap recorders write
            ok = write_audio(path, SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 1, rate,
                             std::int64_t(rate) * seconds, voice_at);
            break;
        case 2:
            ok = ffmpeg && write_lossy(path, Lossy::Mp3, seconds, 1, rate);
            break;
        case 3:
            ok = ffmpeg && write_lossy(path, Lossy::Vorbis, seconds, 1, rate);
            break;
        case 4:
            ok = write_audio(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, rate,
                             std::int64_t(rate) * seconds, voice_at);
            break;
        case 5:
            ok = ffmpeg && write_lossy(path, Lossy::Aac, seconds, 1, rate);
            break;
        case 6:
        case 7: {
            DssFixture dss;
            dss.codec = kind == 6 ? 0 : 2;
            dss.seconds = seconds;
            dss.seed = static_cast<std::uint32_t>(i + 1);
            ok = write_dss(path, dss);
            break;
        }
        case 8: {
            DssFixture ds2;
            ds2.ds2 = true;
            ok = write_dss(path, ds2);
            break;
        }
        case 9: { // MS ADPCM WAV through ffmpeg, else plain PCM
            const QString source = path + QStringLiteral(".source.wav");
            ok = write_audio(source, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, rate,
                             std::int64_t(rate) * seconds, voice_at);
            if (ok && ffmpeg)
                ok = run_ffmpeg({"-i", source, "-c:a", "adpcm_ms", path}, 120000);
            else if (ok)
                ok = QFile::rename(source, path);
            QFile::remove(source);
            break;
        }
        }
        if (!ok) {
            std::printf("cannot make %s%s\n", qPrintable(path),
                        ffmpeg ? "" : " (the ffmpeg tool is missing)");
            QFile::remove(path);
            continue;
        }
        ++made;
    }
    return made >= FILES / 2;
}

// Prints every thread's stack of this process, through gdb when it is installed.
void print_stacks() {
    const QString gdb = QStandardPaths::findExecutable(QStringLiteral("gdb"));
    if (gdb.isEmpty()) {
        std::printf("  (no gdb for the stacks)\n");
        return;
    }
    const std::string command = gdb.toStdString() + " -p " + std::to_string(getpid()) +
                                " -batch -ex 'thread apply all bt 30' 2>/dev/null | grep -E "
                                "'^(Thread|#)'";
    std::fflush(stdout);
    (void)std::system(command.c_str());
}

// The GUI thread's stack, taken by a signal the watchdog sends it while it stalls.
constexpr int STACK_DEPTH = 48;
void* g_stack[STACK_DEPTH];
volatile std::sig_atomic_t g_stack_size = 0;
// Stalls longer than this are shown with the stack (ORVALIS_STALL_MS sets it).
int report_ms() {
    static const int ms = qEnvironmentVariableIsSet("ORVALIS_STALL_MS")
                              ? qEnvironmentVariableIntValue("ORVALIS_STALL_MS")
                              : 100;
    return ms;
}

void take_stack(int) {
    g_stack_size = backtrace(g_stack, STACK_DEPTH);
}

struct RunFigures {
    qint64 longest_stall_ms = 0;
    int stalls_over_100 = 0;
    int steps = 0;
    int playing_at_end = 0; // 1 when the last pick plays or shows its failure
    QString last;
};

// One run of STEPS steps in this process; the window's own stall figures.
int run_once(const QString& folder, int run) {
    SoundServer server;
    const bool sound = server.start();
    AppFixture fixture;
    fixture.settings(R"({"general": {"auto_play": true}})");
    auto window = std::make_unique<MainWindow>();
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return 2;
    // A fresh copy: the list file a run saves is not the next one's start.
    const QString copy = fixture.folder(QStringLiteral("dictées"));
    for (const QString& name : QDir(folder).entryList(QDir::Files))
        QFile::copy(folder + QLatin1Char('/') + name, copy + QLatin1Char('/') + name);
    open_folder(*window, copy);
    DictationTable* table = dictation_table(*window);
    QElapsedTimer wait;
    wait.start();
    while (table->rowCount() < FILES / 2 && wait.elapsed() < 20000)
        QTest::qWait(20);
    const int rows = table->rowCount();
    if (rows == 0) {
        std::printf("run %d: the folder shows no file\n", run);
        return 2;
    }

    // The watchdog: the GUI thread's last tick.
    std::atomic<qint64> last_tick{0};
    std::atomic<bool> done{false};
    std::atomic<int> step_now{0};
    QElapsedTimer since;
    since.start();
    const pthread_t gui = pthread_self();
    std::signal(SIGUSR2, &take_stack);
    std::atomic<qint64> sampled_tick{-1};
    std::thread watchdog([&] {
        while (!done.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const qint64 stale = since.elapsed() - last_tick.load();
            // Where a stall is, once per stall.
            if (stale > report_ms() * 4 / 5 && sampled_tick.load() != last_tick.load()) {
                sampled_tick.store(last_tick.load());
                pthread_kill(gui, SIGUSR2);
            }
            if (stale > HANG_MS && !done.load()) {
                std::printf("run %d: HANG at step %d: the window has not answered for %d s\n", run,
                            step_now.load(), HANG_MS / 1000);
                print_stacks();
                std::fflush(stdout);
                _exit(3);
            }
        }
    });

    RunFigures figures;
    int opened = 0;
    QObject::connect(player_controller(*window)->engine(), &PlaybackEngine::ready,
                     [&] { ++opened; });
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(TICK_MS);
    qint64 previous = since.elapsed();
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = since.elapsed();
        const qint64 gap = now - previous;
        previous = now;
        last_tick.store(now);
        figures.longest_stall_ms = std::max(figures.longest_stall_ms, gap);
        if (gap > 100)
            ++figures.stalls_over_100;
        if (gap > report_ms()) {
            std::printf("run %d: a stall of %lld ms at step %d, the GUI thread was in:\n", run,
                        static_cast<long long>(gap), step_now.load());
            std::fflush(stdout);
            if (g_stack_size > 0)
                backtrace_symbols_fd(g_stack, g_stack_size, STDOUT_FILENO);
            g_stack_size = 0;
        }
    });
    last_tick.store(since.elapsed());
    tick.start();

    // Mostly down, now and then back up for a while, as a typist looking for a file does.
    std::mt19937 random(static_cast<std::uint32_t>(run * 7919 + 1));
    QAction* next = window_action(*window, "next_file");
    QAction* previous_file = window_action(*window, "previous_file");
    bool down = true;
    int left_in_run = 0;
    QElapsedTimer pace;
    pace.start();
    for (int step = 0; step < STEPS; ++step) {
        step_now.store(step);
        if (left_in_run-- <= 0) {
            down = random() % 4 != 0;
            left_in_run = static_cast<int>(5 + random() % 40);
        }
        (down ? next : previous_file)->trigger();
        ++figures.steps;
        // Key repeat: the next press when its time has come, the events handled meanwhile.
        const qint64 due = static_cast<qint64>(step + 1) * STEP_MS;
        while (pace.elapsed() < due)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    // The key let go: the last pick plays, or says why it cannot (a DS2, a failure).
    PlayerController* player = player_controller(*window);
    const PlaybackEngine* engine = player->engine();
    const auto settled = [engine] {
        return (engine->state() == PlaybackEngine::State::Playing && engine->position() > 0) ||
               engine->failure().has_value() || engine->source().isEmpty();
    };
    QElapsedTimer settle;
    settle.start();
    while (!settled() && settle.elapsed() < 5000)
        QTest::qWait(20);
    const bool playing = settled();
    figures.last = QFileInfo(engine->source()).fileName();
    figures.playing_at_end = playing ? 1 : 0;
    tick.stop();
    done.store(true);
    watchdog.join();
    std::printf("RESULT %d %lld %d %d %d %d %s%s\n", run,
                static_cast<long long>(figures.longest_stall_ms), figures.stalls_over_100,
                figures.steps, figures.playing_at_end, opened, sound ? "sound" : "no-sound-server",
                playing ? ""
                        : qPrintable(QStringLiteral(" (last %1: state %2, %3)")
                                         .arg(figures.last)
                                         .arg(int(engine->state()))
                                         .arg(engine->failure() ? engine->failure()->text()
                                                                : QStringLiteral("no failure"))));
    std::fflush(stdout);
    window.reset();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() > 3 && args[1] == QLatin1String("--run"))
        return run_once(args[3], args[2].toInt());

    const QString cache = args.size() > 1 ? args[1] : QStringLiteral("/tmp/orvalis-bench-stepping");
    const int runs = args.size() > 2 ? std::max(1, args[2].toInt()) : 10;
    const QString folder = cache + QStringLiteral("/dictées");
    QElapsedTimer making;
    making.start();
    if (!make_files(folder)) {
        std::printf("cannot make the files\n");
        return 1;
    }
    std::printf("%d files ready in %s (%.1f s)\n",
                static_cast<int>(QDir(folder).entryList(QDir::Files).size()), qPrintable(folder),
                static_cast<double>(making.elapsed()) / 1000.0);
    std::printf("%d runs of %d steps at %d ms (%.0f a second), auto-play on\n", runs, STEPS,
                STEP_MS, 1000.0 / STEP_MS);

    int hangs = 0;
    int crashes = 0;
    int not_playing = 0;
    qint64 worst = 0;
    int stalls = 0;
    for (int run = 1; run <= runs; ++run) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer clock;
        clock.start();
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--run"), QString::number(run), folder});
        const bool finished = child.waitForFinished(STEPS * STEP_MS + 120000);
        const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
        if (!finished) {
            child.kill();
            child.waitForFinished(5000);
        }
        QString result;
        for (const QString& line : out.split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("RESULT ")))
                result = line;
            else if (!line.trimmed().isEmpty())
                std::printf("  %s\n", qPrintable(line));
        }
        const bool crashed = child.exitStatus() == QProcess::CrashExit;
        const bool hung = !finished || child.exitCode() == 3;
        if (result.isEmpty()) {
            if (hung)
                ++hangs;
            else
                ++crashes;
            std::printf("run %2d: %s (exit %d%s) after %.1f s\n", run, hung ? "HANG" : "CRASH",
                        child.exitCode(), crashed ? ", crashed" : "",
                        static_cast<double>(clock.elapsed()) / 1000.0);
            continue;
        }
        if (crashed) {
            ++crashes;
            std::printf("run %2d: CRASH at its end (%s)\n", run, qPrintable(result));
            continue;
        }
        const QStringList f = result.split(QLatin1Char(' '));
        const qint64 stall = f.value(2).toLongLong();
        worst = std::max(worst, stall);
        stalls += f.value(3).toInt();
        if (f.value(5).toInt() == 0)
            ++not_playing;
        std::printf("run %2d: longest stall %4lld ms, %d over 100 ms, %s steps, %s files opened, "
                    "%s%s\n",
                    run, static_cast<long long>(stall), f.value(3).toInt(), qPrintable(f.value(4)),
                    qPrintable(f.value(6)),
                    f.value(5).toInt() != 0 ? "the last pick plays" : "THE LAST PICK IS SILENT",
                    qPrintable(QStringLiteral(" [%1]").arg(f.mid(7).join(QLatin1Char(' ')))));
    }
    std::printf("%d runs: %d hangs, %d crashes, %d ending silent; longest GUI stall %lld ms, "
                "%d stalls over 100 ms (targets: none, none, none, under 100 ms)\n",
                runs, hangs, crashes, not_playing, static_cast<long long>(worst), stalls);
    return hangs == 0 && crashes == 0 && not_playing == 0 && worst < 100 ? 0 : 1;
}
