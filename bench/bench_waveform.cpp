// Waveform load of one-hour dictations (44.1 kHz stereo 16-bit WAV, FLAC, Ogg Vorbis):
// load time and peak memory added, beside a plain full decode of the same file through
// libsndfile. The files are generated once and kept in the cache folder.
//
//   bench_waveform [CACHE_FOLDER]     (default /tmp/orvalis-bench-waveform)

#include "playback/ui/waveform_widget.h"
#include "support/audio_fixtures.h"
#include "support/peak_memory.h"
#include "support/test_audio.h"

#include <sndfile.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace orvalis;
using orvalis::test::Measure;
using orvalis::test::measure;

namespace {

constexpr int RATE = 44100;
constexpr int CHANNELS = 2;
constexpr std::int64_t FRAMES = std::int64_t(RATE) * 3600;
constexpr int RUNS = 3;

double voice(std::int64_t frame, int channel) {
    return orvalis::test::voice(frame, channel, RATE);
}

// Every frame through libsndfile, block by block, as the program would without the
// waveform's shortcuts.
std::int64_t full_decode(const QString& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (file == nullptr)
        return -1;
    std::vector<double> block(static_cast<std::size_t>(32768 * info.channels));
    std::int64_t total = 0;
    double sink = 0.0;
    sf_count_t got;
    while ((got = sf_readf_double(file, block.data(), 32768)) > 0) {
        total += got;
        sink += block[0];
    }
    sf_close(file);
    if (sink == 12345.678) // keeps the reads from being optimised away
        std::puts("");
    return total;
}

bool ensure_file(const QString& path, int format) {
    if (QFileInfo::exists(path))
        return true;
    std::printf("generating %s ...\n", qPrintable(path));
    std::fflush(stdout);
    QElapsedTimer timer;
    timer.start();
    const QString part = path + QStringLiteral(".part");
    if (!orvalis::test::write_audio(part, format, CHANNELS, RATE, FRAMES, voice)) {
        QFile::remove(part);
        return false;
    }
    std::printf("  done in %.1f s\n", timer.elapsed() / 1000.0);
    return QFile::rename(part, path);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One measurement in this fresh process, so that its peak memory is its own: prints the
// time in milliseconds and the kilobytes added to the resident size at its peak.
int measure_one(const QString& what, const QString& path) {
    Measure m;
    bool ok = false;
    if (what == QLatin1String("full")) {
        m = measure([&] { ok = full_decode(path) == FRAMES; });
    } else {
        WaveformWidget widget;
        m = measure([&] { ok = widget.load_file_sync(path) && widget.samples()->size() == 2000; });
    }
    orvalis::test::print_measure(m);
    return ok ? 0 : 1;
}

bool run_child(const QString& what, const QString& path, Measure& m) {
    return orvalis::test::measure_in_child({QStringLiteral("--one"), what, path}, m);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--one"))
        return measure_one(args[2], args[3]);

    const QString cache = args.size() > 1 ? args[1] : QStringLiteral("/tmp/orvalis-bench-waveform");
    QDir().mkpath(cache);

    struct Case {
        const char* name;
        QString file;
        int format;
    };
    const std::vector<Case> cases{
        {"WAV 16-bit", cache + QStringLiteral("/hour.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"FLAC 16-bit", cache + QStringLiteral("/hour.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {"Ogg Vorbis", cache + QStringLiteral("/hour.ogg"), SF_FORMAT_OGG | SF_FORMAT_VORBIS},
    };
    for (const Case& c : cases) {
        if (!ensure_file(c.file, c.format)) {
            std::printf("cannot write %s\n", qPrintable(c.file));
            return 1;
        }
    }

    std::printf("\none hour, 44.1 kHz stereo; each figure from a fresh process, %d runs,\n"
                "median time, largest peak memory added\n",
                RUNS);
    std::printf("(held whole as doubles, the file would take %.0f MB)\n\n",
                double(FRAMES) * CHANNELS * sizeof(double) / 1e6);
    std::printf("%-12s %8s %16s %10s %18s %10s\n", "file", "size MB", "full decode ms", "added KB",
                "waveform load ms", "added KB");
    for (const Case& c : cases) {
        full_decode(c.file); // from the page cache from now on, for both
        std::vector<double> full_ms, load_ms;
        long full_kb = 0, load_kb = 0;
        for (int run = 0; run < RUNS; ++run) {
            Measure full, load;
            if (!run_child(QStringLiteral("full"), c.file, full) ||
                !run_child(QStringLiteral("load"), c.file, load)) {
                std::printf("%s: a measurement failed\n", c.name);
                return 1;
            }
            full_ms.push_back(full.ms);
            load_ms.push_back(load.ms);
            full_kb = std::max(full_kb, full.added_kb);
            load_kb = std::max(load_kb, load.added_kb);
        }
        const double f = median(full_ms);
        const double l = median(load_ms);
        std::printf("%-12s %8.0f %16.1f %10ld %12.1f %4.2fx %10ld\n", c.name,
                    QFileInfo(c.file).size() / 1e6, f, full_kb, l, l / f, load_kb);
    }
    std::printf("\ntargets: WAV < 20 ms, FLAC < 400 ms, Ogg <= 1.1x its full decode, "
                "memory added < 8192 KB\n");
    return 0;
}
