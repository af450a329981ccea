// From the typist's action to what is heard, through the player panel and its engine on a
// PulseAudio null sink of the benchmark's own, against Qt Multimedia's QMediaPlayer (the
// earlier back end) on the same sink in the same run, interleaved. The sink's monitor is
// recorded with time stamps and each command's onset (or, for a pause, the start of the
// silence) is found in it. Then 1,000 waveform clicks while playing: a wedge is a second
// half of silence while playing goes on.
//
//   bench_response [ROUNDS]        (default 25)

#include "playback/player_panel.h"
#include "playback/waveform_widget.h"
#include "support/monitor_recorder.h"
#include "support/panel_parts.h"
#include "support/sound_server.h"
#include "support/test_audio.h"

#include <sndfile.h>

#include <QApplication>
#include <QAudioOutput>
#include <QDir>
#include <QMediaPlayer>
#include <QRandomGenerator>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <vector>

using namespace orvalis;
using namespace orvalis::test;

namespace {

constexpr int RATE = 48000;
// Sixty stretches of ten seconds. The rows pick theirs with % 50 and % 55, so every place they go
// to lies well inside the file; a shorter file needs smaller divisors.
constexpr std::int64_t FILE_SECONDS = 600;
// Peak levels of the file's tone. The thresholds below depend on them: SOUND lies under LOW, so
// any place in the file passes it; LOUD lies between LOW and HIGH, so only the loud second does.
constexpr float LOW = 0.1F;
constexpr float HIGH = 0.8F;
constexpr float SOUND = 0.05F;
constexpr float LOUD = 0.45F;
// How long after a command its effect still counts; later than that is a miss.
constexpr double TIMEOUT_MS = 1500.0;

// A 1 kHz tone, quiet everywhere but loud in the second 5 to 6 of every ten.
double marks(std::int64_t frame) {
    // Frame 744000 is 15.5 s, second 5.5 of its ten, so it is loud; frame 528000 is 11 s, second
    // 1, so it is quiet.
    const double t = static_cast<double>(frame) / RATE;
    const double second = std::fmod(t, 10.0);
    const double level = second >= 5.0 && second < 6.0 ? HIGH : LOW;
    return level * std::sin(2.0 * M_PI * 1000.0 * t);
}

// What both back ends are asked.
struct Player {
    std::function<void()> play;
    std::function<void()> pause;
    std::function<qint64()> position;
    std::function<void(qint64)> seek;
    std::function<void()> rewind_press;   // the rewind pedal pressed: pause
    std::function<void()> rewind_release; // and released: play from there
    std::function<void()> skip;           // skip forward 3 s
    std::function<void(qint64)> click;    // a waveform click at that position
    std::function<void(const QString&)> load;
    // Makes a player that went silent for good play again (a new one), loaded and paused.
    std::function<void()> renew;
};

// A negative value stands for nothing heard: it is counted in missed and kept out of values, so
// the quantiles tell only of the commands that had an effect.
struct Figures {
    std::vector<double> values;
    int missed = 0;
    void add(double v) {
        if (v < 0.0)
            ++missed;
        else
            values.push_back(v);
    }
    // Nearest rank, with q above 0. With 25 values the median is the 13th smallest (12.5 rounded
    // up) and p90 the 23rd. With no values it is -1.
    double quantile(double q) const {
        if (values.empty())
            return -1.0;
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        const auto at = static_cast<std::size_t>(std::ceil(q * static_cast<double>(v.size()))) - 1;
        return v[std::min(at, v.size() - 1)];
    }
};

// Lets the rows, which capture nothing, reach the recorder through heard and silenced. main has to
// set it before the first row runs.
MonitorRecorder* recorder = nullptr;

// Milliseconds from t0 to the first sound of that level, or -1. It waits 500 ms, then looks again
// every 100 ms up to ten times. The onset comes from the recording's time stamps, so the polling
// step does not coarsen the result.
double heard(double t0, float level) {
    QTest::qWait(static_cast<int>(TIMEOUT_MS) / 3);
    double at = recorder->first_loud(t0, level, t0 + TIMEOUT_MS);
    for (int i = 0; i < 10 && at < 0.0; ++i) {
        QTest::qWait(100);
        at = recorder->first_loud(t0, level, t0 + TIMEOUT_MS);
    }
    return at < 0.0 ? -1.0 : at - t0;
}

// Looks once, 300 ms after the command. The level 0.02 is well under LOW, so the quiet parts of
// the file do not pass for silence.
double silenced(double t0) {
    QTest::qWait(300);
    const double at = recorder->first_quiet(t0, 0.02F, 5.0, t0 + TIMEOUT_MS);
    return at < 0.0 ? -1.0 : at - t0;
}

// Plays from a quiet place (second 1 of a ten) for a while.
void playing_quietly(Player& p, int ten) {
    // For ten = 3 this is 31000 ms. After the wait the player is near second 1.35, over 3 s before
    // the loud second, so a loud sound soon afterwards can only come from a jump.
    p.seek(ten * 10000 + 1000);
    p.play();
    QTest::qWait(350);
}

using Row = std::function<double(Player&, int round)>;

} // namespace

// Runs each command on both back ends in every round, then the first plays after a load, then the
// bursts of clicks. One recorder listens throughout. The figures do not affect the exit code; 1
// means the set-up failed.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QString::fromLatin1(argv[1]).toInt()) : 25;
    SoundServer server;
    if (!server.start()) {
        std::printf("no sound server: %s\n", qPrintable(server.error()));
        return 1;
    }
    MonitorRecorder monitor;
    if (!monitor.start(server)) {
        std::printf("parec does not start\n");
        return 1;
    }
    recorder = &monitor;
    const QString dir = QStringLiteral("/tmp/orvalis-bench-response");
    QDir().mkpath(dir);
    const QString file = dir + QStringLiteral("/marks.wav");
    // An existing file is used as it is. After a change to marks, RATE, FILE_SECONDS or the levels
    // it has to be deleted, or the old sound is measured.
    if (!QFileInfo::exists(file) &&
        !write_audio(file, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, RATE, FILE_SECONDS * RATE,
                     [](std::int64_t f, int) { return marks(f); })) {
        std::printf("cannot write %s\n", qPrintable(file));
        return 1;
    }

    PlayerPanel panel;
    panel.resize(1000, 200);
    panel.show();
    if (!QTest::qWaitForWindowExposed(&panel))
        return 1;
    WaveformWidget* view = waveform_view(panel);
    Player engine;
    engine.load = [&](const QString& f) { panel.load_file(f); };
    engine.play = [&] {
        if (panel.engine()->state() != PlaybackEngine::State::Playing)
            panel.toggle_play();
    };
    engine.pause = [&] {
        if (panel.engine()->state() == PlaybackEngine::State::Playing)
            panel.toggle_play();
    };
    engine.position = [&] { return panel.position(); };
    engine.seek = [&](qint64 ms) { panel.engine()->seek(ms); };
    engine.rewind_press = [&] { panel.pedal_pressed(PedalAction::Rewind); };
    engine.rewind_release = [&] { panel.pedal_released(PedalAction::Rewind); };
    engine.skip = [&] { panel.skip_forward(); };
    engine.click = [&](qint64 ms) {
        // A click can only hit whole pixels. At a width of 1000 one pixel is 600 ms, so a click is
        // up to 300 ms off, and one aimed at second 5.5 still lands in the loud second. Below
        // about 600 pixels it could miss it.
        const int x = static_cast<int>(
            std::lround(static_cast<double>(ms) / (FILE_SECONDS * 1000.0) * view->width()));
        QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(x, view->height() / 2));
    };

    std::unique_ptr<QMediaPlayer> media;
    std::unique_ptr<QAudioOutput> audio;
    Player old;
    old.load = [&](const QString& f) {
        // Null until the first load and again after renew resets it, so load has to come before
        // the other calls.
        if (!media) {
            media = std::make_unique<QMediaPlayer>();
            audio = std::make_unique<QAudioOutput>();
            media->setAudioOutput(audio.get());
        }
        media->setSource(QUrl::fromLocalFile(f));
    };
    old.play = [&] { media->play(); };
    old.pause = [&] { media->pause(); };
    old.position = [&] { return media->position(); };
    old.seek = [&](qint64 ms) { media->setPosition(ms); };
    // Stands in for the pedal with a plain pause and play, since QMediaPlayer knows no pedals.
    old.rewind_press = [&] { media->pause(); };
    old.rewind_release = [&] { media->play(); };
    old.skip = [&] { media->setPosition(media->position() + 3000); };
    old.click = [&](qint64 ms) { media->setPosition(ms); };
    old.renew = [&] {
        media->setSource(QUrl());
        // The player goes before the output because it was given a bare pointer to it. With media
        // null, the load below builds both anew.
        media.reset();
        audio.reset();
        old.load(file);
        QTest::qWait(1500);
        // A newly loaded player is stopped, not paused; this brings it to the state the rows start
        // from.
        media->pause();
        QTest::qWait(200);
    };
    engine.renew = [] {};

    for (Player* p : {&engine, &old}) {
        p->load(file);
        QTest::qWait(1500);
        p->pause();
    }
    QTest::qWait(2000); // the waveform of ten minutes

    // A row takes t0 right before its command and returns the delay, or -1. It has to leave its
    // player paused: both back ends play into one sink, and the recording cannot tell whose sound
    // it holds.
    const std::vector<std::pair<const char*, Row>> rows = {
        {"Play (Space)",
         [](Player& p, int r) {
             p.seek((r % 50) * 10000 + 1000);
             // Lets the seek finish, so that only the start of playing is timed.
             QTest::qWait(300);
             const double t0 = MonitorRecorder::now_ms();
             p.play();
             const double v = heard(t0, SOUND);
             p.pause();
             return v;
         }},
        {"Pause (Space)",
         [](Player& p, int r) {
             playing_quietly(p, r % 50);
             const double t0 = MonitorRecorder::now_ms();
             p.pause();
             return silenced(t0);
         }},
        {"Rewind pedal released, to sound",
         [](Player& p, int r) {
             playing_quietly(p, r % 50);
             p.rewind_press();
             // The sound has to die away before t0 is taken, or heard would find its rest and
             // report a delay near zero.
             QTest::qWait(350);
             const double t0 = MonitorRecorder::now_ms();
             p.rewind_release();
             const double v = heard(t0, SOUND);
             p.pause();
             return v;
         }},
        {"Skip key (3 s) to the new place heard",
         [](Player& p, int r) {
             // The skip has to start in second 2 to land in second 5. Without it, playing on would
             // only reach about second 4 within the time limit, so a skip that fails counts as
             // missed.
             p.seek((r % 50) * 10000 + 2200);
             p.play();
             QTest::qWait(350);
             const double t0 = MonitorRecorder::now_ms();
             p.skip(); // from second 2.5 or so, quiet, to 5.5, loud
             const double v = heard(t0, LOUD);
             p.pause();
             return v;
         }},
        {"Waveform click to the new place heard",
         [](Player& p, int r) {
             playing_quietly(p, r % 50);
             const double t0 = MonitorRecorder::now_ms();
             // Round 0 clicks at 35500 ms, round 1 at 105500, round 8 at 45500. As 7 and 55 share
             // no factor, 55 rounds reach 55 different places, each in the middle of a loud
             // second.
             p.click(((r * 7 + 3) % 55) * 10000 + 5500);
             const double v = heard(t0, LOUD);
             p.pause();
             return v;
         }},
    };

    // By row name, the engine's figures first and the old back end's second. The map sorts by
    // name, so the table is printed by going through rows instead.
    std::map<std::string, std::pair<Figures, Figures>> results;
    int renewed = 0;
    for (int r = 0; r < rounds; ++r) {
        for (const auto& [name, row] : rows) {
            // Both back ends do the same row one after the other, so a change in the machine's
            // load touches both alike.
            results[name].first.add(row(engine, r));
            const double v = row(old, r);
            results[name].second.add(v);
            if (v < 0.0) {
                // Silent for good, as it often goes after a seek: a new one for what follows.
                old.renew();
                ++renewed;
            }
        }
    }
    // The first play after the file sat loaded W seconds.
    const int wait_s = 5;
    Figures first_new;
    Figures first_old;
    // A fifth of the rounds, at least one, since each back end sits loaded for 5 s every time: 25
    // rounds give 5.
    for (int r = 0; r < std::max(1, rounds / 5); ++r) {
        for (auto [p, figures] : {std::pair{&engine, &first_new}, std::pair{&old, &first_old}}) {
            p->pause();
            // The old back end starts from a new player each time; the engine keeps its own and
            // only loads the file again.
            if (p == &old)
                old.renew();
            p->load(file);
            QTest::qWait(wait_s * 1000);
            const double t0 = MonitorRecorder::now_ms();
            p->play();
            figures->add(heard(t0, SOUND));
            p->pause();
        }
    }

    std::printf("From the typist's action to what is heard, ms (%d rounds; median / p90; "
                "missed = nothing heard within %.0f ms)\n\n",
                rounds, TIMEOUT_MS);
    std::printf("| %-44s | %-22s | %-22s |\n", "", "engine (PulseAudio)", "QMediaPlayer");
    std::printf("|%s|%s|%s|\n", std::string(46, '-').c_str(), std::string(24, '-').c_str(),
                std::string(24, '-').c_str());
    const auto cell = [](const Figures& f) {
        char text[64];
        // Gives for example "12.3 / 20.1 (2 missed)", or -1.0 twice when nothing was heard. The
        // text from qPrintable lives until this call ends, so it must not be kept in a variable.
        std::snprintf(text, sizeof text, "%.1f / %.1f%s", f.quantile(0.5), f.quantile(0.9),
                      f.missed > 0 ? qPrintable(QStringLiteral(" (%1 missed)").arg(f.missed)) : "");
        return std::string(text);
    };
    for (const auto& [name, row] : rows) {
        (void)row;
        const auto& [a, b] = results[name];
        std::printf("| %-44s | %-22s | %-22s |\n", name, cell(a).c_str(), cell(b).c_str());
    }
    std::printf("| %-44s | %-22s | %-22s |\n",
                qPrintable(QStringLiteral("First play after %1 s loaded").arg(wait_s)),
                cell(first_new).c_str(), cell(first_old).c_str());
    std::printf("\nQMediaPlayer went silent for good %d times and was made anew each time.\n",
                renewed);

    // Waveform clicks as fast as a typist's, while playing.
    std::printf("\nWaveform clicks while playing, 20 to 60 ms apart:\n");
    // Silence is checked after every 50th click, so a count has to be a multiple of 50 or the last
    // clicks go unchecked: 1000 gives 20 checks, 200 gives 4.
    for (auto [p, name, count] :
         {std::tuple{&engine, "engine", 1000}, std::tuple{&old, "QMediaPlayer", 200}}) {
        p->renew();
        p->seek(1000);
        p->play();
        QTest::qWait(300);
        int wedges = 0;
        double longest = 0.0;
        double since = MonitorRecorder::now_ms();
        for (int i = 0; i < count; ++i) {
            // Stays 20 s clear of the end, so that playing on between clicks and during the check
            // does not run out of file, which would look like a wedge.
            p->click(
                QRandomGenerator::global()->bounded(static_cast<int>(FILE_SECONDS * 1000 - 20000)));
            QTest::qWait(20 + QRandomGenerator::global()->bounded(40));
            if (i % 50 == 49) {
                // Every file place sounds: a half second of silence is a wedge.
                QTest::qWait(600);
                // The 600 ms wait less the 50 ms margin leaves 550 ms after the last click, enough
                // for a wedge it caused to reach the 500 ms limit.
                const double now = MonitorRecorder::now_ms();
                const double quiet = monitor.longest_quiet(since, now - 50, 0.02F);
                longest = std::max(longest, quiet);
                if (quiet >= 500.0) {
                    ++wedges;
                    // Tries to get the sound going again, so that one wedge does not have to spoil
                    // the stretches that follow.
                    p->pause();
                    p->play();
                    QTest::qWait(300);
                }
                // Starts the next stretch after the restart, so the silence just counted is not
                // counted twice.
                since = MonitorRecorder::now_ms();
            }
        }
        p->pause();
        std::printf("  %-14s %d clicks: %d wedged stretches of 50, longest silence %.0f ms\n", name,
                    count, wedges, longest);
    }
    return 0;
}
