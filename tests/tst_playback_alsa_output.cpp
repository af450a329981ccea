// Playing where no sound server answers: the panel plays through ALSA's default device,
// here one that writes what it is given to a file, so the test reads back what the device
// took. No PulseAudio is reachable from this program: its server names a missing socket,
// its runtime folder is empty and it may not start one.

#include "playback/ui/player_panel.h"
#include "support/panel_parts.h"
#include "support/sound_server.h"
#include "support/test_audio.h"

#include <sndfile.h>

#include <QDir>
#include <QFile>
#include <QMultiHash>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

using namespace orvalis;

namespace {

constexpr int WAIT = 15000;
constexpr int RATE = 48000;
constexpr std::int64_t FRAMES = 6 * RATE;
// Where the paced device's playing is sent by a seek.
constexpr qint64 SEEK_MS = 4500;
// A sample read back from the device differs from the file's by rounding alone.
constexpr float SAME = 1e-4F;

// A different value at every frame and channel, so that a frame out of place shows.
double noise(std::int64_t frame, int channel) {
    auto x = static_cast<std::uint32_t>(frame * 2 + channel) * 2654435761U;
    x ^= x >> 15;
    x *= 2246822519U;
    x ^= x >> 13;
    return (static_cast<double>(x % 60001U) - 30000.0) / 65536.0;
}

bool same_frame(const std::vector<float>& a, std::int64_t i, const std::vector<float>& b,
                std::int64_t j) {
    return std::abs(a[static_cast<std::size_t>(2 * i)] - b[static_cast<std::size_t>(2 * j)]) <
               SAME &&
           std::abs(a[static_cast<std::size_t>(2 * i + 1)] -
                    b[static_cast<std::size_t>(2 * j + 1)]) < SAME;
}

// A stretch of what the device took that is the file's frames in order, from `from` on.
struct Run {
    std::int64_t from;
    std::int64_t frames;
    bool operator==(const Run& other) const { return from == other.from && frames == other.frames; }
};

// The 16-bit values of a frame, which tell it among the file's.
quint32 frame_key(const std::vector<float>& samples, std::int64_t frame) {
    const auto value = [&](std::int64_t at) {
        return static_cast<quint16>(std::lround(samples[static_cast<std::size_t>(at)] * 32768.0F));
    };
    return quint32(value(2 * frame)) << 16U | value(2 * frame + 1);
}

// What the device took as runs of the file's frames; empty when a frame is none of them.
std::vector<Run> runs_of(const std::vector<float>& got, const std::vector<float>& expected) {
    const auto frames = static_cast<std::int64_t>(got.size() / 2);
    const auto length = static_cast<std::int64_t>(expected.size() / 2);
    QMultiHash<quint32, std::int64_t> where;
    for (std::int64_t i = 0; i < length; ++i)
        where.insert(frame_key(expected, i), i);
    std::vector<Run> runs;
    for (std::int64_t i = 0; i < frames; ++i) {
        if (!runs.empty()) {
            const std::int64_t next = runs.back().from + runs.back().frames;
            if (next < length && same_frame(got, i, expected, next)) {
                ++runs.back().frames;
                continue;
            }
        }
        // A new stretch starts here: where its first two frames follow each other.
        std::int64_t from = -1;
        for (const std::int64_t at : where.values(frame_key(got, i))) {
            if (same_frame(got, i, expected, at) &&
                (i + 1 == frames || (at + 1 < length && same_frame(got, i + 1, expected, at + 1))))
                from = at;
        }
        if (from < 0)
            return {};
        runs.push_back({from, 1});
    }
    return runs;
}

QString runs_text(const std::vector<Run>& runs) {
    QStringList texts;
    for (const Run& run : runs)
        texts << QStringLiteral("%1 frames from %2").arg(run.frames).arg(run.from);
    return texts.isEmpty() ? QStringLiteral("frames none of the file's") : texts.join(u", ");
}

// ALSA's plug-in that hands the frames to a PulseAudio server, where it is installed.
bool pulse_plugin_installed() {
    for (const QString& root : {QStringLiteral("/usr/lib"), QStringLiteral("/usr/lib64")}) {
        QDir dir(root);
        for (const QString& sub : dir.entryList({QStringLiteral("*")}, QDir::Dirs)) {
            if (QFile::exists(dir.filePath(sub + QStringLiteral("/alsa-lib/"
                                                                "libasound_module_pcm_pulse.so"))))
                return true;
        }
        if (QFile::exists(dir.filePath(QStringLiteral("alsa-lib/libasound_module_pcm_pulse.so"))))
            return true;
    }
    return false;
}

} // namespace

class TestAlsaOutput : public QObject {
    Q_OBJECT

private:
    QTemporaryDir _dir;
    // A server of the test's own, reached by ALSA's plug-in only: it plays in real time,
    // as a sound card does.
    test::SoundServer _server;
    QString _source;
    std::vector<float> _expected;

    // Makes ALSA's default device the one `pcm` defines, for the next open.
    void use_alsa_config(const QString& name, const QString& pcm) {
        const QString path = _dir.filePath(name + QStringLiteral(".conf"));
        QFile config(path);
        QVERIFY(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
        config.write(QStringLiteral("pcm.!default %1\n").arg(pcm).toUtf8());
        config.close();
        qputenv("ALSA_CONFIG_PATH", QFile::encodeName(path));
    }

    // The samples a device wrote, as floats from 16-bit integers or floats themselves.
    static std::vector<float> read_raw(const QString& path, bool integers) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QByteArray bytes = file.readAll();
        if (!integers) {
            std::vector<float> samples(static_cast<std::size_t>(bytes.size()) / sizeof(float));
            std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
            return samples;
        }
        std::vector<std::int16_t> values(static_cast<std::size_t>(bytes.size()) /
                                         sizeof(std::int16_t));
        std::memcpy(values.data(), bytes.constData(), values.size() * sizeof(std::int16_t));
        std::vector<float> samples(values.size());
        std::transform(values.begin(), values.end(), samples.begin(),
                       [](std::int16_t value) { return static_cast<float>(value) / 32768.0F; });
        return samples;
    }

private slots:
    void initTestCase() {
#ifndef ORVALIS_HAVE_ALSA
        QSKIP("the program plays through ALSA on Linux only");
#endif
        QVERIFY(_dir.isValid());
        qputenv("HOME", QFile::encodeName(_dir.path()));
        // Started first: it names itself to this program, which is then told otherwise.
        const bool paced =
            !QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty() &&
            pulse_plugin_installed() && _server.start(RATE);
        if (!paced)
            qInfo("no paced device: %s", qPrintable(_server.error()));
        const QString run = _dir.filePath(QStringLiteral("run"));
        QVERIFY(QDir().mkpath(run));
        qputenv("PULSE_SERVER", QFile::encodeName(QStringLiteral("unix:") +
                                                  _dir.filePath(QStringLiteral("absent/native"))));
        qputenv("PULSE_RUNTIME_PATH", QFile::encodeName(run));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(run));
        const QString client = _dir.filePath(QStringLiteral("client.conf"));
        QFile client_config(client);
        QVERIFY(client_config.open(QIODevice::WriteOnly));
        client_config.write("autospawn = no\n");
        client_config.close();
        qputenv("PULSE_CLIENTCONFIG", QFile::encodeName(client));

        _source = _dir.filePath(QStringLiteral("noise.wav"));
        QVERIFY(
            test::write_audio(_source, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, RATE, FRAMES, noise));
        SF_INFO info{};
        SNDFILE* file = sf_open(QFile::encodeName(_source).constData(), SFM_READ, &info);
        QVERIFY(file != nullptr);
        _expected.resize(static_cast<std::size_t>(FRAMES) * 2);
        QCOMPARE(sf_readf_float(file, _expected.data(), FRAMES), FRAMES);
        sf_close(file);
    }

    // The whole file reaches the device, each frame once and in order, and the panel plays
    // it to its end without a word of failure. Where the device plays in real time, a pause
    // and a resume lose nothing: the position at the pause is the first frame not heard
    // (what the device took less what it held), and the resume goes on from there; a seek
    // is heard at once.
    void plays_on_alsa_without_a_sound_server_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("device");
        QTest::addColumn<bool>("paced");
        QTest::addColumn<bool>("integers");
        // %1 is where the device writes what it takes.
        const QString file = QStringLiteral("type file file \"%1\" format \"raw\"");
        QTest::newRow("device that takes everything at once")
            << QStringLiteral("taking")
            << QStringLiteral("{ %1 slave.pcm { type null } }").arg(file) << false << false;
        QTest::newRow("device that takes integers only")
            << QStringLiteral("integers")
            << QStringLiteral("{ type linear slave { pcm { %1 slave.pcm { type null } } "
                              "format S16_LE } }")
                   .arg(file)
            << false << true;
        QTest::newRow("device that plays in real time")
            << QStringLiteral("paced")
            << QStringLiteral("{ %1 slave.pcm { type pulse server \"%2\" } }")
                   .arg(file, _server.address())
            << true << false;
    }
    void plays_on_alsa_without_a_sound_server() {
        QFETCH(QString, name);
        QFETCH(QString, device);
        QFETCH(bool, paced);
        QFETCH(bool, integers);
        if (paced && !_server.running())
            QSKIP("pulseaudio or ALSA's pulse plug-in is not installed");
        const QString raw = _dir.filePath(name + QStringLiteral(".raw"));
        use_alsa_config(name, device.arg(raw));
        qint64 paused_ms = -1;
        {
            PlayerPanel panel;
            QSignalSpy failed(panel.controller(), &PlayerController::failed);
            panel.controller()->load_file(_source);
            QTRY_COMPARE_WITH_TIMEOUT(panel.controller()->duration(), qint64(6000), WAIT);
            PlaybackEngine* engine = panel.controller()->engine();
            panel.controller()->play();
            QCOMPARE(failed.count(), 0);
            if (paced) {
                QTRY_VERIFY_WITH_TIMEOUT(engine->position() >= 1000, WAIT);
                engine->pause();
                paused_ms = engine->position();
                QVERIFY(paused_ms < 3000);
                engine->play();
                QTRY_VERIFY_WITH_TIMEOUT(engine->position() >= paused_ms + 300, WAIT);
                QVERIFY(engine->position() < SEEK_MS);
                panel.controller()->set_position(SEEK_MS);
            }
            QTRY_COMPARE_WITH_TIMEOUT(engine->state(), PlaybackEngine::State::Stopped, WAIT);
            QVERIFY(engine->reached_end());
            QCOMPARE(engine->position(), qint64(6000));
            QCOMPARE(failed.count(), 0);
            QVERIFY(!panel.controller()->failure());
            QVERIFY(test::error_label(panel)->text().isEmpty());
        }
        // The panel gone, its device is closed and the file complete.
        const std::vector<float> got = read_raw(raw, integers);
        const std::vector<Run> runs = runs_of(got, _expected);
        if (!paced) {
            QCOMPARE(runs_text(runs), runs_text({{0, FRAMES}}));
            return;
        }
        // Up to the pause the device took the file as it is; what it held then and had not
        // played comes again, first, at the resume; the seek drops what it held then, and
        // the file goes on from the place sought.
        QVERIFY2(runs.size() == 3, qPrintable(runs_text(runs)));
        QCOMPARE(runs[0].from, std::int64_t(0));
        const std::int64_t resumed = runs[1].from;
        QVERIFY2(resumed < runs[0].frames, qPrintable(runs_text(runs)));
        constexpr std::int64_t sought = std::int64_t(SEEK_MS) * RATE / 1000;
        QCOMPARE(runs_text({runs[2]}), runs_text({{sought, FRAMES - sought}}));
        const double resumed_ms = static_cast<double>(resumed) * 1000.0 / RATE;
        QVERIFY2(std::abs(static_cast<double>(paused_ms) - resumed_ms) <= 5.0,
                 qPrintable(QStringLiteral("paused at %1 ms; the device had taken %2 ms and "
                                           "played %3 ms")
                                .arg(paused_ms)
                                .arg(static_cast<double>(runs[0].frames) * 1000.0 / RATE)
                                .arg(resumed_ms)));
    }

    // A speed change on the device that plays in real time is heard at once: what the
    // device held at the old speed is dropped, and the new one starts from the place heard,
    // not from the end of what the device held (at 2.0 its buffer holds 40 ms of the file).
    // Back at 1.0 the file's own frames come again, after the fade from the old speed.
    void speed_change_drops_what_the_device_held() {
        if (!_server.running())
            QSKIP("pulseaudio or ALSA's pulse plug-in is not installed");
        const QString raw = _dir.filePath(QStringLiteral("speed.raw"));
        use_alsa_config(QStringLiteral("speed"),
                        QStringLiteral("{ type file file \"%1\" format \"raw\" slave.pcm { type "
                                       "pulse server \"%2\" } }")
                            .arg(raw, _server.address()));
        qint64 asked_ms = -1;
        {
            PlayerPanel panel;
            panel.controller()->load_file(_source);
            QTRY_COMPARE_WITH_TIMEOUT(panel.controller()->duration(), qint64(6000), WAIT);
            PlaybackEngine* engine = panel.controller()->engine();
            engine->set_rate(2.0);
            panel.controller()->play();
            QTRY_VERIFY_WITH_TIMEOUT(engine->position() >= 1000, WAIT);
            asked_ms = engine->position();
            engine->set_rate(1.0);
            QTRY_COMPARE_WITH_TIMEOUT(engine->state(), PlaybackEngine::State::Stopped, WAIT);
            QVERIFY(engine->reached_end());
        }
        // The file's frames in order up to its end, back from the last one the device took.
        const std::vector<float> got = read_raw(raw, false);
        auto i = static_cast<std::int64_t>(got.size() / 2) - 1;
        std::int64_t j = FRAMES - 1;
        QVERIFY(i > 0 && same_frame(got, i, _expected, j));
        while (i > 0 && j > 0 && same_frame(got, i - 1, _expected, j - 1)) {
            --i;
            --j;
        }
        // The fade's frames are the old speed's and the new one's together.
        constexpr std::int64_t FADE = RATE / 200;
        const double from_ms = static_cast<double>(j - FADE) * 1000.0 / RATE;
        QVERIFY2(from_ms >= static_cast<double>(asked_ms) - 5.0 &&
                     from_ms <= static_cast<double>(asked_ms) + 20.0,
                 qPrintable(
                     QStringLiteral("asked at %1 ms, 1.0 from %2 ms").arg(asked_ms).arg(from_ms)));
    }

    // The device goes away while it plays (here the server behind ALSA's plug-in ends):
    // the panel tells it as it tells a sound server gone, and nothing else plays then.
    void device_gone_while_playing_says_so() {
        if (!_server.running())
            QSKIP("pulseaudio or ALSA's pulse plug-in is not installed");
        const QByteArray absent = qgetenv("PULSE_SERVER");
        auto server = std::make_unique<test::SoundServer>();
        QVERIFY2(server->start(RATE), qPrintable(server->error()));
        // It named itself to this program, which has no server still.
        qputenv("PULSE_SERVER", absent);
        use_alsa_config(QStringLiteral("going"),
                        QStringLiteral("{ type pulse server \"%1\" }").arg(server->address()));
        PlayerPanel panel;
        QSignalSpy failed(panel.controller(), &PlayerController::failed);
        panel.controller()->load_file(_source);
        QTRY_COMPARE_WITH_TIMEOUT(panel.controller()->duration(), qint64(6000), WAIT);
        panel.controller()->play();
        QTRY_VERIFY_WITH_TIMEOUT(panel.controller()->position() >= 500, WAIT);
        QCOMPARE(failed.count(), 0);
        server.reset();
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, WAIT);
        const QString text = QStringLiteral("Lecture impossible : aucune sortie audio disponible.");
        QCOMPARE(failed.at(0).at(0).value<PlaybackFailure>().text(), text);
        QCOMPARE(test::error_label(panel)->text(), text);
        QCOMPARE(panel.controller()->playback_state(), PlaybackState::Stopped);
        QCOMPARE(test::play_button(panel)->text(), QStringLiteral("▶"));
    }

    // Neither a server nor an ALSA device: the panel says so, as before.
    void no_device_says_so() {
        use_alsa_config(QStringLiteral("missing"), QStringLiteral("{ type hw card 99 }"));
        PlayerPanel panel;
        QSignalSpy failed(panel.controller(), &PlayerController::failed);
        panel.controller()->load_file(_source);
        QTRY_COMPARE_WITH_TIMEOUT(panel.controller()->duration(), qint64(6000), WAIT);
        panel.controller()->play();
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, WAIT);
        const QString text = QStringLiteral("Lecture impossible : aucune sortie audio disponible.");
        QCOMPARE(failed.at(0).at(0).value<PlaybackFailure>().text(), text);
        QCOMPARE(test::error_label(panel)->text(), text);
        QCOMPARE(panel.controller()->playback_state(), PlaybackState::Stopped);
    }
};

QTEST_MAIN(TestAlsaOutput)
#include "tst_playback_alsa_output.moc"
