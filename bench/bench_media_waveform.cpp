// Waveforms of one-hour dictations in every format read: the waveform's time beside one
// straight decode of the same file by the same decoder, and the peak memory added, each
// figure from a fresh process. Lossy formats also with the chunked decode on 2 threads
// and on 8, and through libsndfile where it reads them, to show which
// decoder is faster. The files are generated once and kept in the cache folder.
//
//   bench_media_waveform [CACHE_FOLDER]     (default /tmp/orvalis-bench-media)

#include "playback/core/audio_decoder.h"
#include "playback/core/ffmpeg_waveform.h"
#include "playback/core/waveform_decoder.h"
#include "support/audio_fixtures.h"
#include "support/peak_memory.h"
#include "support/test_audio.h"

extern "C" {
#include <libavutil/frame.h>
}
#include <sndfile.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <cstdio>
#include <thread>
#include <vector>

using namespace orvalis;
using namespace orvalis::test;

namespace {

// Together these give 44,100 × 3,600 = 158,760,000 frames, about 317.5 MB as 16-bit mono WAV. The
// DSS maker takes only SECONDS.
constexpr int RATE = 44100;
constexpr int SECONDS = 3600;

// Counts the frames libsndfile delivers and drops the samples, so its memory does not grow with
// the file. It gives -1 when the file cannot be opened and 0 when nothing is read; measure_one
// takes both as a failure.
std::int64_t sndfile_decode(const QString& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (file == nullptr)
        return -1;
    // sf_readf_double counts in frames, not samples, so the block needs room for 32,768 frames of
    // every channel. The hour of WAV takes 4,845 filled reads, the last of 31,808 frames, and one
    // more that gives 0 and ends the loop.
    std::vector<double> block(static_cast<std::size_t>(32768 * info.channels));
    std::int64_t total = 0;
    sf_count_t got;
    while ((got = sf_readf_double(file, block.data(), 32768)) > 0)
        total += got;
    sf_close(file);
    return total;
}

// The same count through AudioDecoder. One packet can yield several frames or none, hence the
// inner loop; nb_samples is per channel, so the total is in frames here too.
std::int64_t ffmpeg_decode(const QString& path) {
    AudioDecoder decoder;
    if (!decoder.open(path))
        return -1;
    std::int64_t total = 0;
    while (decoder.next_packet(true)) {
        for (int f = 0; f < decoder.frame_count(); ++f)
            total += decoder.frame(f).nb_samples;
    }
    return total;
}

// The child's whole work: one decode, its figures on stdout, and the exit status for main to
// return. A word that names no decoder is read as the thread count, so "8" runs the chunked decode
// on 8 threads. The decode's success travels in the status alone, as the figures are printed
// either way.
int measure_one(const QString& what, const QString& path) {
    bool ok = false;
    Measure m;
    if (what == QLatin1String("sndfile"))
        m = measure([&] { ok = sndfile_decode(path) > 0; });
    else if (what == QLatin1String("ffmpeg"))
        m = measure([&] { ok = ffmpeg_decode(path) > 0; });
    else if (what == QLatin1String("waveform"))
        m = measure([&] { ok = WaveformDecoder::decode(path).has_value(); });
    else
        m = measure([&] { ok = FfmpegWaveform::parallel(path, what.toInt()).has_value(); });
    orvalis::test::print_measure(m);
    return ok ? 0 : 1;
}

// With the program's own name these make the four arguments main looks for before it does anything
// else.
bool run_child(const QString& what, const QString& path, Measure& m) {
    return orvalis::test::measure_in_child({QStringLiteral("--one"), what, path}, m);
}

// A file already in the cache is taken as it is, without a look at its length or rate. After a
// change to RATE, SECONDS or a maker, the cache folder must be emptied, or the old files are
// measured.
bool ensure(const QString& path, const std::function<bool(const QString&)>& make) {
    if (QFileInfo::exists(path))
        return true;
    std::printf("generating %s ...\n", qPrintable(path));
    std::fflush(stdout);
    // The suffix is repeated at the end, hour.mp3 becoming hour.mp3.part.mp3, because the ffmpeg
    // tool picks the output format by it.
    const QString part = path + QStringLiteral(".part.") + QFileInfo(path).suffix();
    if (!make(part)) {
        QFile::remove(part);
        return false;
    }
    // Only a finished file gets the final name. A run interrupted while generating leaves a .part
    // file, which the next run does not mistake for a whole one.
    return QFile::rename(part, path);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // Comes before the check for ffmpeg and the making of files, so that a child does nothing but
    // its one measurement.
    if (args.size() == 4 && args[1] == QLatin1String("--one"))
        return measure_one(args[2], args[3]);
    if (!ffmpeg_available()) {
        std::printf("the ffmpeg tool is needed to make the lossy files\n");
        return 1;
    }
    const QString cache = args.size() > 1 ? args[1] : QStringLiteral("/tmp/orvalis-bench-media");
    QDir().mkpath(cache);
    // Each of these three takes a format or codec and returns a maker that fits Case::make. The
    // inner lambda captures by value, since ensure calls it long after the outer one has returned.
    const auto pcm = [](int format) {
        return [format](const QString& p) {
            return write_audio(p, format, 1, RATE, std::int64_t(RATE) * SECONDS,
                               [](std::int64_t f, int c) { return voice(f, c, RATE); });
        };
    };
    const auto lossy = [](Lossy codec) {
        return [codec](const QString& p) { return write_lossy(p, codec, SECONDS, 1, RATE); };
    };
    const auto dss = [](int codec) {
        return [codec](const QString& p) {
            DssFixture f;
            f.codec = codec;
            f.seconds = SECONDS;
            return write_dss(p, f);
        };
    };
    struct Case {
        const char* name;
        QString file;
        std::function<bool(const QString&)> make;
        bool by_sndfile; // the waveform reads it through libsndfile
        // Asks for the libsndfile column. Where by_sndfile is set too, the straight decode already
        // is that figure and is not run again.
        bool sndfile_reads;
    };
    const std::vector<Case> cases{
        {"WAV", cache + "/hour.wav", pcm(SF_FORMAT_WAV | SF_FORMAT_PCM_16), true, true},
        {"FLAC", cache + "/hour.flac", pcm(SF_FORMAT_FLAC | SF_FORMAT_PCM_16), true, true},
        {"MP3", cache + "/hour.mp3", lossy(Lossy::Mp3), false, true},
        {"Vorbis", cache + "/hour.ogg", lossy(Lossy::Vorbis), false, true},
        {"Opus", cache + "/hour.opus", lossy(Lossy::Opus), false, true},
        {"AAC", cache + "/hour.m4a", lossy(Lossy::Aac), false, false},
        {"DSS SP", cache + "/hour-sp.dss", dss(0), false, false},
        {"DSS LP", cache + "/hour-lp.dss", dss(2), false, false},
    };
    // Every file is made before the first measurement, so no encoding runs between the figures.
    for (const Case& c : cases) {
        if (!ensure(c.file, c.make)) {
            std::printf("cannot make %s\n", qPrintable(c.file));
            return 1;
        }
    }
    const int cores = QThread::idealThreadCount();
    std::printf("\none hour, mono (44.1 kHz; Opus 48 kHz; DSS 11025/8000 Hz), %d processors;\n"
                "each figure from a fresh process: ms (peak KB added)\n\n",
                cores);
    std::printf("%-7s %7s %17s %17s %17s %17s %17s\n", "file", "MB", "straight", "waveform",
                "2 threads", "8 threads", "libsndfile");
    for (const Case& c : cases) {
        Measure warm;
        run_child(c.by_sndfile ? QStringLiteral("sndfile") : QStringLiteral("ffmpeg"), c.file,
                  warm); // into the page cache
        Measure straight, waveform, two, all, sndfile;
        // The chain stops at the first failed child. Figures that do not apply are skipped and
        // keep their initial values: WAV runs two children here, AAC four, MP3 all five.
        const bool ok =
            run_child(c.by_sndfile ? QStringLiteral("sndfile") : QStringLiteral("ffmpeg"), c.file,
                      straight) &&
            run_child(QStringLiteral("waveform"), c.file, waveform) &&
            (c.by_sndfile || (run_child(QStringLiteral("2"), c.file, two) &&
                              run_child(QStringLiteral("8"), c.file, all))) &&
            (!c.sndfile_reads || c.by_sndfile ||
             run_child(QStringLiteral("sndfile"), c.file, sndfile));
        if (!ok) {
            std::printf("%s: a measurement failed\n", c.name);
            return 1;
        }
        // A Measure no child has filled shows as "-". Otherwise the ratio is to the straight
        // decode: 1000 ms against 4000 ms with 2048 KB added gives "1000 0.25x (2048)".
        const auto cell = [&](const Measure& m) {
            return m.added_kb < 0 && m.ms == 0.0 ? QStringLiteral("-")
                                                 : QStringLiteral("%1 %2x (%3)")
                                                       .arg(m.ms, 0, 'f', 0)
                                                       .arg(m.ms / straight.ms, 0, 'f', 2)
                                                       .arg(m.added_kb);
        };
        std::printf(
            "%-7s %7.1f %17s %17s %17s %17s %17s\n", c.name, QFileInfo(c.file).size() / 1e6,
            qPrintable(
                QStringLiteral("%1 (%2)").arg(straight.ms, 0, 'f', 0).arg(straight.added_kb)),
            qPrintable(cell(waveform)), qPrintable(cell(two)), qPrintable(cell(all)),
            qPrintable(cell(sndfile)));
    }
    // The targets are printed for the reader to compare; a missed one does not change the exit
    // status.
    std::printf("\ntargets: lossy waveform <= 0.25x the straight decode with 8 threads or more,\n"
                "<= 1x on 2; WAV and FLAC as before; memory added < 32768 KB\n");
    return 0;
}
