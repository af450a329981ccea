// What playing costs, the engine against Qt Multimedia's QMediaPlayer (the earlier back
// end), each on a PulseAudio null sink of the benchmark's own: the processor time of the
// whole program while playing at 1.0×, 0.75× and 0.5× and while paused, with its wake-ups per
// second (every thread's context switches; paused: target 10 at most), and the pitch of a
// 440 Hz tone heard at 0.5× and 0.75× (from the sink's monitor; the engine keeps it within
// 1 %).
//
//   bench_playback_cost [SECONDS] [--engine-only]   (default 5 per measurement;
//       --engine-only: without QMediaPlayer)

#include "playback/ui/player_panel.h"
#include "support/monitor_recorder.h"
#include "support/sound_server.h"
#include "support/test_audio.h"

#include <sndfile.h>

#include <QApplication>
#include <QAudioOutput>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMediaPlayer>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <functional>

using namespace orvalis;
using namespace orvalis::test;

namespace {

// Rate of the tone file and the divisor in its sine, so the two must change together or the tone
// is no longer 440 Hz. The voice file has a rate of its own, 44100.
constexpr int RATE = 48000;

// User and system time of all threads of this process since it started; only the difference of two
// calls means anything. RUSAGE_SELF leaves out child processes.
double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Every thread's context switches so far.
long long switches() {
    long long total = 0;
    const QStringList tasks =
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : tasks) {
        QFile status(QStringLiteral("/proc/self/task/%1/status").arg(task));
        // A thread can end between the listing and this open; its file is then gone and it is left
        // out of the sum.
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n')) {
            // Both kinds count: a thread that gave up the processor itself and one that was put
            // off it. From "voluntary_ctxt_switches:", a tab and "150", the part after the colon
            // is trimmed to 150.
            if (line.startsWith("voluntary_ctxt_switches:") ||
                line.startsWith("nonvoluntary_ctxt_switches:"))
                total += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
    }
    return total;
}

// Both are rates over the measured time. The percentage is of one core, so several busy threads
// can take it over 100.
struct Cost {
    double cpu_percent = 0.0;
    double wakeups = 0.0;
};

// Waits without waking every few milliseconds as QTest::qWait does.
void idle(int ms) {
    // The nested loop goes on handling timers and repaints, so the panel works as usual during the
    // wait, while the wait itself costs one timer.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

Cost measure_for(int seconds) {
    // Lets the command given just before (play, a new rate, pause) settle, so that its own cost
    // stays out of the figures.
    idle(500);
    const double cpu = cpu_seconds();
    const long long before = switches();
    idle(seconds * 1000);
    // 0.25 s of processor time over 5 s gives 5.0 %. Braces are evaluated left to right, so the
    // time is read before switches() goes through /proc again.
    return {(cpu_seconds() - cpu) * 100.0 / seconds,
            static_cast<double>(switches() - before) / seconds};
}

// The tone's frequency in what the monitor heard between the two times.
double heard_pitch(const MonitorRecorder& monitor, double from, double to) {
    // The rising zero crossings of the loud part.
    const double start = monitor.first_loud(from, 0.2F, to);
    if (start < 0.0)
        return -1.0;
    // Leaves out 300 ms after the onset and the last 100 ms, so that neither edge bends the
    // figure.
    return monitor.frequency(start + 300.0, to - 100.0);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int seconds = 5;
    // Where Qt Multimedia has no working back end (its GStreamer plug-ins missing), the
    // engine alone.
    bool with_old = true;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLatin1(argv[i]);
        if (arg == QStringLiteral("--engine-only"))
            with_old = false;
        else
            seconds = std::max(1, arg.toInt());
    }
    SoundServer server;
    if (!start_or_say(server))
        return 1;
    const QString dir = QStringLiteral("/tmp/orvalis-bench-playback-cost");
    QDir().mkpath(dir);
    const QString voice = dir + QStringLiteral("/voice.wav");
    const QString tone = dir + QStringLiteral("/tone.wav");
    if (!write_audio(voice, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 44100 * 120,
                     [](std::int64_t f, int) {
                         return 0.3 * std::sin(2.0 * M_PI * 150.0 * f / 44100.0) *
                                (0.6 + 0.4 * std::sin(2.0 * M_PI * 3.0 * f / 44100.0));
                     }) ||
        !write_audio(
            tone, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, RATE, RATE * 60,
            [](std::int64_t f, int) { return 0.5 * std::sin(2.0 * M_PI * 440.0 * f / RATE); }))
        return 1;

    struct Backend {
        const char* name;
        std::function<void(const QString&)> load;
        std::function<void()> play;
        std::function<void()> pause;
        std::function<void(double)> rate;
        std::function<void(qint64)> seek;
    };
    PlayerPanel panel;
    panel.show();
    if (!QTest::qWaitForWindowExposed(&panel))
        return 1;
    Backend engine{"engine",
                   [&](const QString& f) { panel.controller()->load_file(f); },
                   [&] {
                       if (panel.controller()->engine()->state() != PlaybackEngine::State::Playing)
                           panel.controller()->toggle_play();
                   },
                   [&] {
                       if (panel.controller()->engine()->state() == PlaybackEngine::State::Playing)
                           panel.controller()->toggle_play();
                   },
                   [&](double r) { panel.controller()->engine()->set_rate(r); },
                   [&](qint64 ms) { panel.controller()->engine()->seek(ms); }};
    QMediaPlayer* media = nullptr;
    QAudioOutput* audio = nullptr;
    Backend old{"QMediaPlayer",
                [&](const QString& f) {
                    if (media == nullptr) {
                        media = new QMediaPlayer(&app);
                        audio = new QAudioOutput(&app);
                        media->setAudioOutput(audio);
                    }
                    media->setSource(QUrl::fromLocalFile(f));
                },
                [&] { media->play(); },
                [&] { media->pause(); },
                [&](double r) {
                    // Its GStreamer back end takes a rate only through 1.0 once playing.
                    media->setPlaybackRate(1.0);
                    media->setPlaybackRate(r);
                },
                [&](qint64 ms) { media->setPosition(ms); }};

    std::printf("Processor time of the whole program (%% of one core) and wake-ups per "
                "second, over %d s each\n\n",
                seconds);
    std::printf("| %-14s | %-18s | %-18s | %-18s | %-18s |\n", "", "playing 1.0×", "playing 0.75×",
                "playing 0.5×", "paused");
    std::printf("|----------------|--------------------|--------------------|------------------"
                "--|--------------------|\n");
    for (Backend* b : {&engine, &old}) {
        if (b == &old && !with_old)
            continue;
        b->load(voice);
        QTest::qWait(1500);
        b->rate(1.0);
        b->play();
        const Cost normal = measure_for(seconds);
        b->rate(0.75);
        const Cost slower = measure_for(seconds);
        b->rate(0.5);
        const Cost slow = measure_for(seconds);
        b->pause();
        b->rate(1.0);
        const Cost paused = measure_for(seconds);
        std::printf("| %-14s | %5.1f %%, %5.0f /s  | %5.1f %%, %5.0f /s  | %5.1f %%, %5.0f /s  | "
                    "%5.1f %%, %5.0f /s  |\n",
                    b->name, normal.cpu_percent, normal.wakeups, slower.cpu_percent, slower.wakeups,
                    slow.cpu_percent, slow.wakeups, paused.cpu_percent, paused.wakeups);
    }

    // Recorded only now: its reader wakes every millisecond.
    MonitorRecorder monitor;
    if (!monitor.start(server))
        return 1;
    std::printf("\nPitch of a 440 Hz tone as heard (Hz)\n\n");
    std::printf("| %-14s | %-10s | %-10s |\n", "", "0.5×", "0.75×");
    std::printf("|----------------|------------|------------|\n");
    for (Backend* b : {&engine, &old}) {
        if (b == &old && !with_old)
            continue;
        // A fresh player each time: after a seek the old one often stays silent for good.
        if (b == &old) {
            delete media;
            media = nullptr;
        }
        b->load(tone);
        QTest::qWait(1500);
        double pitch[2] = {-1.0, -1.0};
        double gaps[2] = {0.0, 0.0};
        int i = 0;
        for (const double r : {0.5, 0.75}) {
            if (b == &old && r == 0.75) {
                delete media;
                media = nullptr;
                b->load(tone);
                QTest::qWait(1500);
            }
            b->play();
            QTest::qWait(300);
            b->rate(r);
            const double from = MonitorRecorder::now_ms();
            QTest::qWait(3000);
            const double until = MonitorRecorder::now_ms();
            pitch[i] = heard_pitch(monitor, from + 500, until);
            gaps[i++] = monitor.longest_quiet(from + 800, until - 100, 0.05F);

            b->pause();
            QTest::qWait(300);
        }
        std::printf("| %-14s | %10.1f | %10.1f |   (longest silence heard %.0f / %.0f ms)\n",
                    b->name, pitch[0], pitch[1], gaps[0], gaps[1]);
    }
    return 0;
}
