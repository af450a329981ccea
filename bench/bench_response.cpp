// From the typist's action to what is heard, through the player panel and its engine on a
// PulseAudio null sink of the benchmark's own, against Qt Multimedia's QMediaPlayer (the
// earlier back end) on the same sink in the same run, interleaved. The sink's monitor is
// recorded with time stamps and each command's onset (or, for a pause, the start of the
// silence) is found in it. Then 1,000 waveform clicks while playing: a wedge is a second
// half of silence while playing goes on. Last, speed changes on a sweep (its frequency names
// the place in the file heard): when the new speed is heard, and how far the position told
// is from what is heard after a change between two stretched speeds.
//
//   bench_response [ROUNDS] [speed] [--engine-only]
//       (default 25 rounds; "speed": the speed changes alone; --engine-only: without
//       QMediaPlayer)

#include "playback/ui/player_panel.h"
#include "playback/ui/waveform_widget.h"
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
    std::function<void(double)> rate;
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

// The sweep: in each SWEEP_S seconds of its file the frequency rises by SWEEP_HZ_PER_S a
// second from SWEEP_FROM_HZ, so that the frequency heard names the place heard.
constexpr double SWEEP_FROM_HZ = 300.0;
constexpr double SWEEP_HZ_PER_S = 500.0;
constexpr int SWEEP_S = 6;
constexpr std::int64_t SWEEP_FILE_SECONDS = 120;

double sweep(std::int64_t frame) {
    const double t = std::fmod(static_cast<double>(frame) / RATE, SWEEP_S);
    return 0.5 * std::sin(2.0 * M_PI * (SWEEP_FROM_HZ * t + SWEEP_HZ_PER_S * t * t / 2.0));
}

// A place heard: when (recorder's clock), and where in its sweep (ms from its start).
struct Place {
    double ms;
    double place_ms;
};

// The places heard between the two times, every 2 ms, each from the rising zero crossings
// of 20 ms: their mean frequency is that of their middle.
std::vector<Place> places_heard(double from_ms, double until_ms) {
    double start = 0.0;
    const std::vector<float> s = recorder->samples(from_ms, until_ms, &start);
    constexpr std::size_t WIDTH = RATE / 50;
    constexpr std::size_t STEP = RATE / 500;
    std::vector<Place> out;
    for (std::size_t i = 0; i + WIDTH <= s.size(); i += STEP) {
        double first = -1.0;
        double last = -1.0;
        int crossings = 0;
        for (std::size_t k = i + 1; k < i + WIDTH; ++k) {
            if (s[k - 1] < 0.0F && s[k] >= 0.0F) {
                const double t = static_cast<double>(k - 1) + s[k - 1] / (s[k - 1] - s[k]);
                if (crossings++ == 0)
                    first = t;
                last = t;
            }
        }
        if (crossings < 3)
            continue;
        const double hz = (crossings - 1) * static_cast<double>(RATE) / (last - first);
        out.push_back({start + (first + last) / 2.0 * 1000.0 / RATE,
                       (hz - SWEEP_FROM_HZ) / SWEEP_HZ_PER_S * 1000.0});
    }
    return out;
}

// The place heard at `at`, from the places heard between `from` and `until` on a line of
// slope `speed`: their median, so that a window whose crossings a stretcher's smearing or
// the fade mislead does not move it; -1 when there were none.
double place_at(const std::vector<Place>& places, double from, double until, double speed,
                double at) {
    std::vector<double> on_line;
    for (const Place& p : places) {
        if (p.ms >= from && p.ms <= until)
            on_line.push_back(p.place_ms - speed * (p.ms - at));
    }
    if (on_line.empty())
        return -1.0;
    const auto middle = on_line.begin() + static_cast<std::ptrdiff_t>(on_line.size() / 2);
    std::nth_element(on_line.begin(), middle, on_line.end());
    return *middle;
}

// The position told, sampled while playing for `ms`: (recorder's clock, position in ms).
std::vector<std::pair<double, double>> positions_told(Player& p, int ms) {
    std::vector<std::pair<double, double>> told;
    const double until = MonitorRecorder::now_ms() + ms;
    while (MonitorRecorder::now_ms() < until) {
        QTest::qWait(10);
        const auto position = static_cast<double>(p.position());
        told.emplace_back(MonitorRecorder::now_ms(), position);
    }
    return told;
}

// How long after being asked a speed is heard, from a play at `from`; the position told
// less what is heard afterwards goes to `off` (the recorder's own lag at 1.0, `lag`, allowed
// for). On the sweep file.
double speed_change(Player& p, int round, double from, double to, double lag,
                    std::vector<double>* off) {
    const qint64 period = (round % (SWEEP_FILE_SECONDS / SWEEP_S)) * SWEEP_S * 1000;
    p.rate(from);
    p.seek(period + 1000);
    p.play();
    QTest::qWait(400);
    const double t0 = MonitorRecorder::now_ms();
    p.rate(to);
    QTest::qWait(500);
    const auto told = positions_told(p, 200);
    const double t1 = MonitorRecorder::now_ms();
    p.pause();
    QTest::qWait(300);
    const std::vector<Place> places = places_heard(t0 - 300.0, t1 + 50.0);
    const double s0 = place_at(places, t0 - 250.0, t0 - 10.0, from, t0);
    const double s1 = place_at(places, t1 - 300.0, t1, to, t1);
    p.rate(1.0);
    if (s0 < 0.0 || s1 < 0.0)
        return -1.0;
    if (off != nullptr) {
        for (const auto& [at, position] : told) {
            const double heard = place_at(places, at - 50.0, at + 50.0, to, at);
            if (heard >= 0.0)
                off->push_back(position - static_cast<double>(period) - heard - to * lag);
        }
    }
    // Heard before it was asked is measuring's noise: at once.
    return std::max(0.0, ((s1 - s0) - to * (t1 - t0)) / (from - to));
}

// How far the recorder hears behind the loudspeaker's place, measured at 1.0 (ms).
double recorder_lag(Player& p) {
    p.rate(1.0);
    p.seek(1000);
    p.play();
    QTest::qWait(400);
    const auto told = positions_told(p, 500);
    p.pause();
    QTest::qWait(300);
    const std::vector<Place> places = places_heard(told.front().first - 100.0, told.back().first);
    std::vector<double> lags;
    for (const auto& [at, position] : told) {
        const double heard = place_at(places, at - 50.0, at + 50.0, 1.0, at);
        if (heard >= 0.0)
            lags.push_back(position - heard);
    }
    if (lags.empty())
        return 0.0;
    std::sort(lags.begin(), lags.end());
    return lags[lags.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int rounds = 25;
    bool speed_only = false;
    // Where Qt Multimedia has no working back end (its GStreamer plug-ins missing), the
    // engine alone.
    bool with_old = true;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLatin1(argv[i]);
        if (arg == QStringLiteral("speed"))
            speed_only = true;
        else if (arg == QStringLiteral("--engine-only"))
            with_old = false;
        else
            rounds = std::max(1, arg.toInt());
    }
    SoundServer server;
    if (!start_or_say(server))
        return 1;
    MonitorRecorder monitor;
    if (!monitor.start(server)) {
        std::printf("parec does not start\n");
        return 1;
    }
    recorder = &monitor;
    const QString dir = QStringLiteral("/tmp/orvalis-bench-response");
    QDir().mkpath(dir);
    const QString file = dir + QStringLiteral("/marks.wav");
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
    engine.load = [&](const QString& f) { panel.controller()->load_file(f); };
    engine.play = [&] {
        if (panel.controller()->engine()->state() != PlaybackEngine::State::Playing)
            panel.controller()->toggle_play();
    };
    engine.pause = [&] {
        if (panel.controller()->engine()->state() == PlaybackEngine::State::Playing)
            panel.controller()->toggle_play();
    };
    engine.position = [&] { return panel.controller()->position(); };
    engine.seek = [&](qint64 ms) { panel.controller()->engine()->seek(ms); };
    engine.rewind_press = [&] {
        panel.controller()->press(PlayerController::InputSource::Pedal, PedalAction::Rewind);
    };
    engine.rewind_release = [&] {
        panel.controller()->release(PlayerController::InputSource::Pedal, PedalAction::Rewind);
    };
    engine.skip = [&] { panel.controller()->skip_forward(); };
    engine.click = [&](qint64 ms) {
        const int x = static_cast<int>(
            std::lround(static_cast<double>(ms) / (FILE_SECONDS * 1000.0) * view->width()));
        QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(x, view->height() / 2));
    };

    std::unique_ptr<QMediaPlayer> media;
    std::unique_ptr<QAudioOutput> audio;
    Player old;
    old.load = [&](const QString& f) {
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
    old.rewind_press = [&] { media->pause(); };
    old.rewind_release = [&] { media->play(); };
    old.skip = [&] { media->setPosition(media->position() + 3000); };
    old.click = [&](qint64 ms) { media->setPosition(ms); };
    old.renew = [&] {
        media->setSource(QUrl());
        media.reset();
        audio.reset();
        old.load(file);
        QTest::qWait(1500);
        media->pause();
        QTest::qWait(200);
    };
    engine.renew = [] {};
    engine.rate = [&](double r) { panel.controller()->engine()->set_rate(r); };
    old.rate = [&](double r) {
        // Its GStreamer back end takes a rate only through 1.0 once playing.
        media->setPlaybackRate(1.0);
        media->setPlaybackRate(r);
    };

    for (Player* p : {&engine, &old}) {
        if (p == &old && !with_old)
            continue;
        p->load(file);
        QTest::qWait(1500);
        p->pause();
    }
    QTest::qWait(2000); // the waveform of ten minutes

    const std::vector<std::pair<const char*, Row>> rows = {
        {"Play (Space)",
         [](Player& p, int r) {
             p.seek((r % 50) * 10000 + 1000);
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
             QTest::qWait(350);
             const double t0 = MonitorRecorder::now_ms();
             p.rewind_release();
             const double v = heard(t0, SOUND);
             p.pause();
             return v;
         }},
        {"Skip key (3 s) to the new place heard",
         [](Player& p, int r) {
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
             p.click(((r * 7 + 3) % 55) * 10000 + 5500);
             const double v = heard(t0, LOUD);
             p.pause();
             return v;
         }},
    };

    const auto cell = [](const Figures& f) {
        if (f.values.empty() && f.missed == 0)
            return std::string("not run");
        char text[64];
        std::snprintf(text, sizeof text, "%.1f / %.1f%s", f.quantile(0.5), f.quantile(0.9),
                      f.missed > 0 ? qPrintable(QStringLiteral(" (%1 missed)").arg(f.missed)) : "");
        return std::string(text);
    };
    if (!speed_only) {
        std::map<std::string, std::pair<Figures, Figures>> results;
        int renewed = 0;
        for (int r = 0; r < rounds; ++r) {
            for (const auto& [name, row] : rows) {
                results[name].first.add(row(engine, r));
                if (!with_old)
                    continue;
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
        for (int r = 0; r < std::max(1, rounds / 5); ++r) {
            for (auto [p, figures] :
                 {std::pair{&engine, &first_new}, std::pair{&old, &first_old}}) {
                if (p == &old && !with_old)
                    continue;
                p->pause();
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
        for (const auto& entry : rows) {
            const char* name = entry.first;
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
        for (auto [p, name, count] :
             {std::tuple{&engine, "engine", 1000}, std::tuple{&old, "QMediaPlayer", 200}}) {
            if (p == &old && !with_old)
                continue;
            p->renew();
            p->seek(1000);
            p->play();
            QTest::qWait(300);
            int wedges = 0;
            double longest = 0.0;
            double since = MonitorRecorder::now_ms();
            for (int i = 0; i < count; ++i) {
                p->click(QRandomGenerator::global()->bounded(
                    static_cast<int>(FILE_SECONDS * 1000 - 20000)));
                QTest::qWait(20 + QRandomGenerator::global()->bounded(40));
                if (i % 50 == 49) {
                    // Every file place sounds: a half second of silence is a wedge.
                    QTest::qWait(600);
                    const double now = MonitorRecorder::now_ms();
                    const double quiet = monitor.longest_quiet(since, now - 50, 0.02F);
                    longest = std::max(longest, quiet);
                    if (quiet >= 500.0) {
                        ++wedges;
                        p->pause();
                        p->play();
                        QTest::qWait(300);
                    }
                    since = MonitorRecorder::now_ms();
                }
            }
            p->pause();
            std::printf("  %-14s %d clicks: %d wedged stretches of 50, longest silence %.0f ms\n",
                        name, count, wedges, longest);
        }
    }

    // Speed changes, on the sweep.
    const QString swept = dir + QStringLiteral("/sweep.wav");
    if (!QFileInfo::exists(swept) &&
        !write_audio(swept, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, RATE, SWEEP_FILE_SECONDS * RATE,
                     [](std::int64_t f, int) { return sweep(f); })) {
        std::printf("cannot write %s\n", qPrintable(swept));
        return 1;
    }
    struct Change {
        double from;
        double to;
    };
    const std::vector<Change> changes = {{1.0, 0.75}, {0.75, 1.0}, {0.5, 2.0},
                                         {0.75, 1.5}, {1.5, 0.5},  {2.0, 1.25}};
    std::map<std::pair<double, double>, std::pair<Figures, Figures>> heard_after;
    std::map<std::pair<double, double>, std::pair<std::vector<double>, std::vector<double>>> offs;
    double lags[2] = {0.0, 0.0};
    const int players = with_old ? 2 : 1;
    for (int which = 0; which < players; ++which) {
        Player& p = which == 0 ? engine : old;
        p.renew();
        p.load(swept);
        QTest::qWait(1500);
        p.pause();
        lags[which] = recorder_lag(p);
    }
    for (int r = 0; r < rounds; ++r) {
        for (const Change& c : changes) {
            for (int which = 0; which < players; ++which) {
                Player& p = which == 0 ? engine : old;
                auto& figures = heard_after[{c.from, c.to}];
                auto& off = offs[{c.from, c.to}];
                const double v = speed_change(p, r, c.from, c.to, lags[which],
                                              which == 0 ? &off.first : &off.second);
                (which == 0 ? figures.first : figures.second).add(v);
            }
        }
    }
    std::printf("\nSpeed changes (%d rounds): when the new speed is heard after it is asked, ms "
                "(median / p90)\n\n",
                rounds);
    std::printf("| %-44s | %-22s | %-22s |\n", "", "engine (PulseAudio)", "QMediaPlayer");
    std::printf("|%s|%s|%s|\n", std::string(46, '-').c_str(), std::string(24, '-').c_str(),
                std::string(24, '-').c_str());
    for (const Change& c : changes) {
        const auto& [a, b] = heard_after[{c.from, c.to}];
        std::printf(
            "| %-44s | %-22s | %-22s |\n",
            qPrintable(
                QStringLiteral("Speed %1 to %2 heard").arg(c.from, 0, 'f', 2).arg(c.to, 0, 'f', 2)),
            cell(a).c_str(), cell(b).c_str());
    }
    std::printf("\nPosition told less what is heard after the change, ms (median, p10 .. p90; "
                "the recorder's lag measured at 1.0: engine %.1f, QMediaPlayer %.1f)\n\n",
                lags[0], lags[1]);
    const auto spread = [](std::vector<double> v) {
        if (v.empty())
            return std::string("not run");
        std::sort(v.begin(), v.end());
        char text[64];
        std::snprintf(text, sizeof text, "%+.1f (%+.1f .. %+.1f)", v[v.size() / 2],
                      v[v.size() / 10], v[v.size() * 9 / 10]);
        return std::string(text);
    };
    for (const Change& c : changes) {
        const auto& [a, b] = offs[{c.from, c.to}];
        std::printf(
            "| %-44s | %-22s | %-22s |\n",
            qPrintable(
                QStringLiteral("After %1 to %2").arg(c.from, 0, 'f', 2).arg(c.to, 0, 'f', 2)),
            spread(a).c_str(), spread(b).c_str());
    }
    return 0;
}
