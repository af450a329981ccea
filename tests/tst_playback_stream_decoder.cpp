// The decoder on its own, in the files whose container cannot seek by itself (DSS), whose
// header's byte rate is wrong (ADPCM WAV written by FFmpeg) or whose time stamps start
// again (chained Ogg): a seek anywhere, forward or back, lands on the sample asked for,
// and what follows is what a reading from the start gives there.
#include "playback/core/stream_decoder.h"
#include "support/audio_fixtures.h"
#include "support/test_audio.h"

#include <sndfile.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <vector>

using namespace orvalis;

namespace {

// Mono samples from the decoder's place on, `count` of them (fewer at the end).
std::vector<float> read_samples(StreamDecoder& decoder, std::size_t count) {
    std::vector<float> out;
    std::vector<float> planes[2];
    while (out.size() < count) {
        planes[0].clear();
        planes[1].clear();
        if (decoder.read(planes) <= 0)
            break;
        out.insert(out.end(), planes[0].begin(), planes[0].end());
    }
    out.resize(std::min(out.size(), count));
    return out;
}

// How alike `got` is to `want` from `at` + `lag` on: the correlation of the two, 1 when
// they are the same.
double likeness(const std::vector<float>& got, const std::vector<float>& want, std::int64_t at,
                int lag) {
    double gw = 0.0;
    double gg = 0.0;
    double ww = 0.0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        const std::int64_t j = at + lag + static_cast<std::int64_t>(i);
        const double w = j >= 0 && j < static_cast<std::int64_t>(want.size())
                             ? want[static_cast<std::size_t>(j)]
                             : 0.0;
        gw += got[i] * w;
        gg += static_cast<double>(got[i]) * got[i];
        ww += w * w;
    }
    return gg > 0.0 && ww > 0.0 ? gw / std::sqrt(gg * ww) : 0.0;
}

// A rising tone, so that every stretch of the file sounds unlike every other.
double sweep(std::int64_t frame, int rate) {
    const double t = static_cast<double>(frame) / rate;
    return 0.5 * std::sin(2.0 * M_PI * (200.0 * t + 25.0 * t * t));
}

} // namespace

class TestPlaybackStreamDecoder : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;

private slots:
    void seek_lands_on_its_sample_data() {
        QTest::addColumn<int>("codec");
        QTest::newRow("standard play") << 0;
        QTest::newRow("long play") << 2;
    }
    void seek_lands_on_its_sample() {
        QFETCH(int, codec);
        const QString file = _dir.filePath(QStringLiteral("long-%1.dss").arg(codec));
        test::DssFixture dss;
        dss.codec = codec;
        dss.seconds = 300.0;
        QVERIFY(test::write_dss(file, dss));
        const std::int64_t frames = test::dss_frames(dss) * test::dss_frame_samples(codec);

        StreamDecoder decoder;
        QVERIFY(!decoder.open(file));
        const int rate = decoder.rate();
        QCOMPARE(rate, test::dss_rate(codec));
        // The last block's padding plays as a few frames more.
        const std::vector<float> whole =
            read_samples(decoder, static_cast<std::size_t>(frames + rate));
        QVERIFY(static_cast<std::int64_t>(whole.size()) >= frames);
        QVERIFY(decoder.ended());
        const auto end = static_cast<std::int64_t>(whole.size());

        // Deep in, back, forward, between marks and on them again, near the start.
        const double seconds[] = {250.0, 10.0, 290.0, 123.4567, 250.0, 251.5, 0.2, 61.0, 299.0};
        for (const double s : seconds) {
            const auto target = static_cast<std::int64_t>(std::llround(s * rate));
            QElapsedTimer clock;
            clock.start();
            QVERIFY(decoder.seek(target));
            QCOMPARE(decoder.next_sample(), target);
            const auto count = static_cast<std::size_t>(std::min<std::int64_t>(rate, end - target));
            const std::vector<float> got = read_samples(decoder, count);
            QVERIFY2(got.size() == count,
                     qPrintable(QStringLiteral("%1 s: %2 samples").arg(s).arg(got.size())));
            // The same sound as from the start there, and nowhere else near: in the stretch
            // of the second most alike, since noise payloads make the codec's filters slow
            // to forget where the reading started, at times for longer than that stretch.
            const std::size_t window = std::min<std::size_t>(2000, count);
            std::vector<float> best;
            std::int64_t at = target;
            double here = -1.0;
            for (std::size_t from = 0; from + window <= count; from += window) {
                const std::vector<float> part(got.begin() + static_cast<std::ptrdiff_t>(from),
                                              got.begin() +
                                                  static_cast<std::ptrdiff_t>(from + window));
                const std::int64_t part_at = target + static_cast<std::int64_t>(from);
                const double alike = likeness(part, whole, part_at, 0);
                if (alike > here) {
                    here = alike;
                    best = part;
                    at = part_at;
                }
            }
            QVERIFY2(here > 0.99, qPrintable(QStringLiteral("%1 s: %2").arg(s).arg(here)));
            for (int lag = -300; lag <= 300; ++lag) {
                const double there = lag == 0 ? 0.0 : likeness(best, whole, at, lag);
                QVERIFY2(there < here, qPrintable(QStringLiteral("%1 s: %2 at %3, %4 at the target")
                                                      .arg(s)
                                                      .arg(there)
                                                      .arg(lag)
                                                      .arg(here)));
            }
        }
        // Played to the end after a seek, it ends where the stream does.
        QVERIFY(decoder.seek(end - rate));
        const std::size_t last = read_samples(decoder, rate * 2).size();
        QCOMPARE(static_cast<std::int64_t>(last), rate);
        QVERIFY(decoder.ended());
    }

    // ADPCM WAV files as FFmpeg writes them, whose header gives a wrong average byte rate,
    // and chained Ogg files (two recordings one after the other, at two rates for Vorbis).
    void seek_lands_on_its_sample_in_any_file_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("first");  // ffmpeg's options for the file, or its
        QTest::addColumn<QStringList>("second"); // first link and then its second
        QTest::addColumn<double>("alike");       // at least, at the target
        QTest::newRow("MS ADPCM") << QStringLiteral("ms.wav") << QStringList{"-c:a", "adpcm_ms"}
                                  << QStringList() << 0.999;
        QTest::newRow("IMA ADPCM")
            << QStringLiteral("ima.wav") << QStringList{"-c:a", "adpcm_ima_wav"} << QStringList()
            << 0.999;
        QTest::newRow("chained Opus")
            << QStringLiteral("chained.opus") << QStringList{"-c:a", "libopus"}
            << QStringList{"-c:a", "libopus", "-ar", "16000"} << 0.99;
        QTest::newRow("chained Vorbis of two rates")
            << QStringLiteral("chained.ogg") << QStringList{"-c:a", "libvorbis"}
            << QStringList{"-c:a", "libvorbis", "-ar", "22050"} << 0.99;
    }
    void seek_lands_on_its_sample_in_any_file() {
        QFETCH(QString, name);
        QFETCH(QStringList, first);
        QFETCH(QStringList, second);
        QFETCH(double, alike);
        if (!test::ffmpeg_available())
            QSKIP("the ffmpeg tool makes these files");
        const QString source = _dir.filePath(QStringLiteral("sweep.wav"));
        QVERIFY(test::write_audio(source, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 44100 * 10,
                                  [](std::int64_t f, int) { return sweep(f, 44100); }));
        const QString file = _dir.filePath(name);
        if (second.isEmpty()) {
            QVERIFY(test::run_ffmpeg(QStringList{"-i", source} + first + QStringList{file}));
        } else {
            // The second link goes on where the first ends.
            const QString later = _dir.filePath(QStringLiteral("later.wav"));
            QVERIFY(test::write_audio(
                later, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 44100 * 10,
                [](std::int64_t f, int) { return sweep(f + 44100 * 10, 44100); }));
            const QString one = _dir.filePath(QStringLiteral("one.ogg"));
            const QString two = _dir.filePath(QStringLiteral("two.ogg"));
            QVERIFY(test::run_ffmpeg(QStringList{"-i", source} + first + QStringList{one}));
            QVERIFY(test::run_ffmpeg(QStringList{"-i", later} + second + QStringList{two}));
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            for (const QString& part : {one, two}) {
                QFile in(part);
                QVERIFY(in.open(QIODevice::ReadOnly));
                out.write(in.readAll());
            }
        }

        StreamDecoder decoder;
        QVERIFY(!decoder.open(file));
        const int rate = decoder.rate();
        const std::vector<float> whole = read_samples(decoder, static_cast<std::size_t>(rate) * 30);
        QVERIFY(decoder.ended());
        const auto end = static_cast<std::int64_t>(whole.size());
        const double length = static_cast<double>(end) / rate;
        QVERIFY2(length > (second.isEmpty() ? 9.9 : 19.9), qPrintable(QString::number(length)));

        // 90 % in, back, into the second link and back into the first, near the start.
        for (const double fraction : {0.9, 0.2, 0.75, 0.3, 0.55, 0.01, 0.98}) {
            const auto target = static_cast<std::int64_t>(fraction * static_cast<double>(end));
            QVERIFY(decoder.seek(target));
            QCOMPARE(decoder.next_sample(), target);
            const auto count =
                static_cast<std::size_t>(std::min<std::int64_t>(rate / 4, end - target));
            const std::vector<float> got = read_samples(decoder, count);
            QVERIFY2(got.size() == count,
                     qPrintable(QStringLiteral("%1: %2 samples").arg(fraction).arg(got.size())));
            const double here = likeness(got, whole, target, 0);
            QVERIFY2(here >= alike, qPrintable(QStringLiteral("%1: %2").arg(fraction).arg(here)));
            for (const int lag : {-441, -44, 44, 441}) {
                const double there = likeness(got, whole, target, lag);
                QVERIFY2(there < here, qPrintable(QStringLiteral("%1: %2 at %3, %4 at the target")
                                                      .arg(fraction)
                                                      .arg(there)
                                                      .arg(lag)
                                                      .arg(here)));
            }
        }
        // Played on from 90 %, it goes to the end of the file, across the links.
        QVERIFY(decoder.seek(end * 9 / 10));
        const auto rest = static_cast<std::int64_t>(read_samples(decoder, whole.size()).size());
        QVERIFY2(std::abs(rest - (end - end * 9 / 10)) <= 1,
                 qPrintable(QStringLiteral("%1 of %2").arg(rest).arg(end - end * 9 / 10)));
        QVERIFY(decoder.ended());
    }
};

QTEST_GUILESS_MAIN(TestPlaybackStreamDecoder)
#include "tst_playback_stream_decoder.moc"
