// Hostile files: a 4 GB file of zeros named .mp3 (a preallocated download; made sparse, so it
// takes no disk), and a long real MP3. For each, the time and the peak memory added by its
// length (MediaLength) and by its waveform (WaveformDecoder), each from a fresh process; and
// how long a cancel asked after 100 ms or 1 s takes to be obeyed, for the waveform and
// for the duration worker.
//
//   bench_hostile_files [CACHE_FOLDER]     (default /tmp/orvalis-bench-hostile)

#include "playback/core/duration_worker.h"
#include "playback/core/media_length.h"
#include "playback/core/waveform_decoder.h"
#include "support/peak_memory.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>

#include <atomic>
#include <cstdio>
#include <thread>

using namespace orvalis;
using namespace orvalis::test;

namespace {

// Reuses a file left by an earlier run, so the cache folder can be kept between runs.
QString zeros_file(const QDir& cache) {
    const QString path = cache.filePath(QStringLiteral("zeros-4G.mp3"));
    // The cast makes the product 64-bit: 4 * 1024^3 is 4,294,967,296, which a 32-bit int cannot
    // hold.
    constexpr qint64 SIZE = qint64(4) * 1024 * 1024 * 1024;
    // A missing file has size 0, so this one test covers both an absent file and one of another
    // length; WriteOnly then empties it before resize() extends it.
    if (QFileInfo(path).size() != SIZE) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(SIZE))
            qFatal("cannot make %s", qPrintable(path));
    }
    return path;
}

QString long_mp3(const QDir& cache) {
    const QString path = cache.filePath(QStringLiteral("tone-3h.mp3"));
    // Only existence is tested, so a change to the ffmpeg arguments takes effect only once the
    // cached file is deleted.
    if (!QFileInfo::exists(path)) {
        QProcess p;
        // 10,800 s at 24 kbit/s gives about 32 MB.
        p.start(QStringLiteral("ffmpeg"),
                {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                 "sine=frequency=440:sample_rate=16000:duration=10800", "-c:a", "libmp3lame",
                 "-b:a", "24k", path});
        // -1 waits without a time limit; the call also returns false when ffmpeg could not be
        // started.
        if (!p.waitForFinished(-1) || p.exitCode() != 0)
            qFatal("cannot make %s", qPrintable(path));
    }
    return path;
}

// Milliseconds from lowering the flag, asked `after_ms` into the work, to its end.
double cancel_latency(const std::function<void(const std::atomic<bool>*)>& work, int after_ms,
                      double* total_ms) {
    std::atomic<bool> keep_going{true};
    std::atomic<bool> ended{false};
    QElapsedTimer clock;
    clock.start();
    // The thread uses this function's locals by reference, so it must be joined before the
    // function returns.
    std::thread worker([&] {
        work(&keep_going);
        ended = true;
    });
    // Leaves early when the work ends by itself: with after_ms 100 and work lasting 40 ms, the
    // total is about 40 ms and the latency close to 0.
    while (!ended && clock.elapsed() < after_ms)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Read before the flag is lowered, so the latency covers the whole time from the request to
    // the end of join().
    const qint64 asked = clock.nsecsElapsed();
    keep_going = false;
    worker.join();
    *total_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    return static_cast<double>(clock.nsecsElapsed() - asked) / 1e6;
}

int child(const QString& what, const QString& path) {
    Measure m;
    if (what == QLatin1String("length")) {
        // Declared outside the lambda so that the result outlives the measured call and is printed
        // outside the measurement.
        std::optional<double> seconds;
        m = measure([&] { seconds = MediaLength::seconds(path); });
        std::fprintf(stderr, "length %s\n",
                     seconds ? qPrintable(QString::number(*seconds, 'f', 2)) : "none");
    } else {
        std::optional<QVector<float>> values;
        m = measure([&] { values = WaveformDecoder::decode(path); });
        // -1 means no result at all, which an empty waveform, printed as 0, is not.
        std::fprintf(stderr, "values %lld\n",
                     values ? static_cast<long long>(values->size()) : -1LL);
    }
    print_measure(m);
    return 0;
}

// A failed child costs only its own row; the remaining figures are still taken.
void report(const char* label, const QString& what, const QString& path) {
    Measure m;
    if (!measure_in_child({QStringLiteral("--child"), what, path}, m)) {
        std::printf("  %-34s failed\n", label);
        return;
    }
    std::printf("  %-34s %9.1f ms %9.1f MB added\n", label, m.ms, m.added_kb / 1024.0);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Must come before the files are prepared and report() runs, or each child would start the
    // whole benchmark again. The four arguments are the program, --child, the kind and the path.
    if (args.size() == 4 && args[1] == QLatin1String("--child"))
        return child(args[2], args[3]);
    const QDir cache(args.size() > 1 ? args[1] : QStringLiteral("/tmp/orvalis-bench-hostile"));
    QDir().mkpath(cache.path());
    // Both files are made here in the parent, so their creation enters no figure.
    const QString zeros = zeros_file(cache);
    const QString mp3 = long_mp3(cache);

    std::printf("Fresh process per figure:\n");
    report("4 GB of zeros (.mp3): length", QStringLiteral("length"), zeros);
    report("4 GB of zeros (.mp3): waveform", QStringLiteral("waveform"), zeros);
    report("3 h MP3 (24 kbit/s): length", QStringLiteral("length"), mp3);
    report("3 h MP3 (24 kbit/s): waveform", QStringLiteral("waveform"), mp3);

    std::printf("Cancel asked 100 ms or 1 s into the work (or when it had ended):\n");
    // These runs share this process, on threads, since only time is measured here and not memory.
    for (const int after : {100, 1000}) {
        for (const auto& [label, path] : {std::pair{"4 GB of zeros", zeros}, {"3 h MP3", mp3}}) {
            double total = 0;
            // The init-capture gives the lambda a plain reference, as C++17 does not let a lambda
            // capture a structured binding directly.
            const double waveform = cancel_latency(
                [&path = path](const std::atomic<bool>* keep_going) {
                    (void)WaveformDecoder::decode(path, WaveformDecoder::Reading::Automatic,
                                                  keep_going);
                },
                after, &total);
            // Printed before the next run, which overwrites total.
            std::printf("  %4d ms, %-14s waveform:  obeyed in %7.1f ms (ended after %7.1f ms)\n",
                        after, label, waveform, total);
            const double measuring = cancel_latency(
                [&path = path](const std::atomic<bool>* keep_going) {
                    (void)MediaLength::measure(path, keep_going);
                },
                after, &total);
            std::printf("  %4d ms, %-14s measuring: obeyed in %7.1f ms (ended after %7.1f ms)\n",
                        after, label, measuring, total);
        }
    }

    // The worker of the "Durée" column, stopped while it measures.
    DurationWorker worker;
    worker.measure({mp3, zeros});
    // A fixed wait, unlike the loop in cancel_latency(): work that ended sooner would not shorten
    // it.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    QElapsedTimer clock;
    clock.start();
    const bool ended = worker.stop(DurationWorker::CLOSE_WAIT_MS);
    std::printf("Duration worker stopped 1 s into its work: %s in %.1f ms\n",
                ended ? "ended" : "NOT ended", static_cast<double>(clock.nsecsElapsed()) / 1e6);
    // The exit code is 0 even after "failed" or "NOT ended", so the outcome has to be read from
    // the printed text.
    return 0;
}
