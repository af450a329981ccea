// The waveform view: painting geometry and colours, clicks, and decoding on a worker
// thread (results applied later, stale ones dropped, the view destroyed mid-decode).

#include "appearance/palette.h"
#include "playback/core/waveform_decoder.h"
#include "playback/ui/waveform_widget.h"
#include "support/test_audio.h"

#include <sndfile.h>

#include <QEvent>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

using namespace orvalis;
using orvalis::test::write_audio;

namespace {

constexpr int W = 800;
constexpr int H = 70;

// `colour` at `alpha` over `under`, as the painter blends it.
QColor over(const QColor& colour, double alpha, const QColor& under) {
    const auto mix = [alpha](int a, int b) {
        return int(std::lround(alpha * a + (1 - alpha) * b));
    };
    return QColor(mix(colour.red(), under.red()), mix(colour.green(), under.green()),
                  mix(colour.blue(), under.blue()));
}

bool near(const QColor& a, const QColor& b, int tolerance = 2) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

QString text(const QColor& c) {
    return c.name();
}

QColor key(QString Palette::*colour) {
    return QColor(COLORS.*colour);
}

// A decoder standing in for a slow share: each decode holds until the test opens the gate
// (or, when it heeds stops, until asked to stop), and counts how many run at once. "n.wav"
// decodes to n values. Shared, since a decode stuck past the view's close outlives it.
struct SlowDecoder {
    std::atomic<bool> heeds_stop{true};
    std::atomic<bool> open{false};
    std::atomic<int> started{0};
    std::atomic<int> running{0};
    std::atomic<int> most_at_once{0};
    std::atomic<int> stopped{0};

    static WaveformLoader::DecodeFunction function(const std::shared_ptr<SlowDecoder>& self) {
        return [self](const QString& path, const std::atomic<bool>* keep_going) {
            return self->decode(path, keep_going);
        };
    }

    std::optional<QVector<float>> decode(const QString& path, const std::atomic<bool>* keep_going) {
        ++started;
        const int now = ++running;
        int most = most_at_once;
        while (now > most && !most_at_once.compare_exchange_weak(most, now)) {
        }
        while (!open) {
            if (heeds_stop && keep_going != nullptr && !*keep_going) {
                ++stopped;
                --running;
                return std::nullopt;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        --running;
        return QVector<float>(QFileInfo(path).baseName().toInt(), 0.5f);
    }
};

// Runs `step` once, as the next queued call reaches `target` and before it is handled: the
// view's decodes come back that way, so the step comes after a result was sent and before
// the view has it.
class BeforeQueuedCall : public QObject {
public:
    BeforeQueuedCall(QObject* target, std::function<void()> step) : _step(std::move(step)) {
        target->installEventFilter(this);
    }
    bool done() const { return _done; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MetaCall && !_done) {
            _done = true;
            _step();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> _step;
    bool _done = false;
};

} // namespace

class TestWaveformWidget : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<WaveformWidget> _view;

    QString path(const QString& name) const { return _dir->filePath(name); }

    // A float mono file whose frames are all `value` (normalised to 1.0 unless silent).
    QString constant_file(const QString& name, int frames, double value) {
        const QString file = path(name);
        if (!write_audio(file, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 8000, frames,
                         [value](std::int64_t, int) { return value; }))
            return QString();
        return file;
    }

    QImage paint() {
        _view->resize(W, H);
        return _view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // The background at row y: the gap column between the first two of 100 bars.
    static QColor background(const QImage& image, int y) { return image.pixelColor(7, y); }

private slots:
    void init() {
        set_theme(QStringLiteral("light"));
        _dir = std::make_unique<QTemporaryDir>();
        QVERIFY(_dir->isValid());
        _view = std::make_unique<WaveformWidget>();
    }
    void cleanup() {
        _view.reset();
        _dir.reset();
    }

    void starts_empty() {
        QVERIFY(!_view->samples());
        QCOMPARE(_view->position(), 0.0);
        QCOMPARE(_view->minimumHeight(), 70);
        QCOMPARE(_view->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(_view->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(_view->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(WaveformWidget::INVITATION,
                 QStringLiteral("Chargez un fichier audio pour afficher la forme d'onde"));
    }

    void position_is_clamped_data() {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<double>("position");
        QTest::newRow("above one") << 1.7 << 1.0;
        QTest::newRow("below zero") << -0.2 << 0.0;
        QTest::newRow("inside") << 0.375 << 0.375;
        QTest::newRow("not a number") << std::nan("") << 0.0;
    }
    void position_is_clamped() {
        QFETCH(double, fraction);
        QFETCH(double, position);
        _view->set_position(fraction);
        QCOMPARE(_view->position(), position);
    }

    void empty_view_shows_the_invitation_only() {
        const QImage image = paint();
        // Gradient from surface at the top to bg at the bottom, no frame or middle line.
        QVERIFY2(near(image.pixelColor(5, 1), key(&Palette::surface)),
                 qPrintable(text(image.pixelColor(5, 1))));
        QVERIFY(near(image.pixelColor(5, H - 1), key(&Palette::bg), 3));
        QCOMPARE(image.pixelColor(5, 0), image.pixelColor(5, 1));
        QCOMPARE(image.pixelColor(5, H / 2), image.pixelColor(700, H / 2));
        // The text sits in the middle, in text_dim.
        bool text_seen = false;
        for (int x = 200; x < 600 && !text_seen; ++x) {
            for (int y = 25; y < 45 && !text_seen; ++y)
                text_seen = near(image.pixelColor(x, y), key(&Palette::text_dim), 40);
        }
        QVERIFY(text_seen);
    }

    void full_bars_of_a_hundred_values() {
        // h = 70: magnitude 1.0 gives bar_h 29.75, a rectangle from y = 5, 60 px high;
        // w = 800 with 100 values: bars at x = 0, 8, 16, ... and 7 px wide.
        QVERIFY(_view->load_file_sync(constant_file(QStringLiteral("full.wav"), 100, 0.5)));
        QCOMPARE(_view->samples()->size(), 100);
        const QImage image = paint();
        for (int bar : {0, 1, 50, 99}) {
            const int x0 = bar * 8;
            for (int x : {x0, x0 + 3, x0 + 6}) {
                if (x < 2)
                    continue; // under the position line

                for (int y : {5, 20, 50, 64}) {
                    const QColor expected =
                        over(key(&Palette::waveform), 0.5, background(image, y));
                    QVERIFY2(near(image.pixelColor(x, y), expected),
                             qPrintable(QStringLiteral("bar %1 at %2,%3: %4, expected %5")
                                            .arg(bar)
                                            .arg(x)
                                            .arg(y)
                                            .arg(text(image.pixelColor(x, y)), text(expected))));
                }
                QCOMPARE(image.pixelColor(x, 4), background(image, 4));
                QCOMPARE(image.pixelColor(x, 65), background(image, 65));
            }
            if (bar < 99)
                QCOMPARE(image.pixelColor(x0 + 7, 20), image.pixelColor(7, 20));
        }
        // Frame lines along the top and bottom rows in `border`, the gradient between.
        const QColor top = image.pixelColor(7, 0);
        QVERIFY(top != image.pixelColor(7, 2));
        QVERIFY(near(over(key(&Palette::border), 0.5, key(&Palette::surface)), top, 40));
        QVERIFY(image.pixelColor(7, H - 1) != image.pixelColor(7, H - 3));
        // The white position line at x = 0.
        QVERIFY(near(image.pixelColor(0, 2), Qt::white, 3));
    }

    void colours_split_at_the_position() {
        QVERIFY(_view->load_file_sync(constant_file(QStringLiteral("full.wav"), 100, -0.5)));
        _view->set_position(0.5);
        const QImage image = paint();
        const int y = 20;
        const QColor played = over(key(&Palette::waveform_pos), 0.8, background(image, y));
        const QColor ahead = over(key(&Palette::waveform), 0.5, background(image, y));
        QVERIFY2(near(image.pixelColor(392, y), played),
                 qPrintable(text(image.pixelColor(392, y))));
        QVERIFY(near(image.pixelColor(397, y), played));
        QVERIFY(near(image.pixelColor(0, y), played));
        QVERIFY(near(image.pixelColor(402, y), ahead));
        QVERIFY(near(image.pixelColor(792, y), ahead));
        // A 2 px white line centred on x = 400.
        QVERIFY(near(image.pixelColor(399, y), Qt::white, 3));
        QVERIFY(near(image.pixelColor(400, y), Qt::white, 3));
        QVERIFY(near(image.pixelColor(399, 1), Qt::white, 3));
        QVERIFY(near(image.pixelColor(400, H - 5), Qt::white, 3));
        QVERIFY(!near(image.pixelColor(401, y), Qt::white, 20));
    }

    void silence_is_a_row_of_thin_bars() {
        QVERIFY(_view->load_file_sync(constant_file(QStringLiteral("silent.wav"), 100, 0.0)));
        QCOMPARE(_view->samples()->size(), 100);
        for (float v : *_view->samples())
            QCOMPARE(v, 0.0f);
        _view->set_position(0.5);
        const QImage image = paint();
        // Only the middle rows (bars of 1 px on row 35, the dotted line across 34 and 35),
        // the frame rows and the position line differ from the gradient.
        for (int y = 2; y < H - 2; ++y) {
            if (y == 34 || y == 35)
                continue;
            for (int x = 0; x < W; x += 3) {
                if (x >= 398 && x <= 401)
                    continue;
                QCOMPARE(image.pixelColor(x, y), image.pixelColor(7, y));
            }
        }
        // Row 35 carries the 1 px bars: the first pixels of a bar are tinted alike
        // whether or not a dot of the middle line falls there.
        const QColor bar = image.pixelColor(402, 35);
        QVERIFY(bar != image.pixelColor(402, 37));
        QVERIFY(image.pixelColor(0, 35) != image.pixelColor(0, 37));
    }

    void many_values_share_pixels() {
        // 2000 values on 800 px: every bar 1 px wide, two or three on each x, the
        // translucent bars building up where three meet.
        QVERIFY(_view->load_file_sync(constant_file(QStringLiteral("dense.wav"), 4000, 0.5)));
        QCOMPARE(_view->samples()->size(), 2000);
        _view->set_position(1.0);
        const QImage image = paint();
        const int y = 20;
        const QColor bg = image.pixelColor(0, 3);
        const QColor three = image.pixelColor(0, y); // i = 0, 1, 2
        const QColor two = image.pixelColor(1, y);   // i = 3, 4
        const QColor pos = key(&Palette::waveform_pos);
        const QColor once = over(pos, 0.8, bg);
        QVERIFY(near(over(pos, 0.8, over(pos, 0.8, once)), three, 3));
        QVERIFY(near(over(pos, 0.8, once), two, 3));
        for (int x = 0; x < W - 1; ++x)
            QVERIFY2(image.pixelColor(x, y) != bg, qPrintable(QString::number(x)));
    }

    void clicks_ask_for_a_seek() {
        QSignalSpy spy(_view.get(), &WaveformWidget::seek_requested);
        _view->resize(W, H);
        QTest::mouseClick(_view.get(), Qt::LeftButton, {}, QPoint(200, 35));
        QCOMPARE(spy.count(), 0); // empty view
        QVERIFY(_view->load_file_sync(constant_file(QStringLiteral("a.wav"), 100, 0.5)));
        _view->resize(W, H);
        QTest::mouseClick(_view.get(), Qt::RightButton, {}, QPoint(200, 35));
        QTest::mouseClick(_view.get(), Qt::MiddleButton, {}, QPoint(200, 35));
        QCOMPARE(spy.count(), 0);
        QTest::mouseClick(_view.get(), Qt::LeftButton, {}, QPoint(200, 35));
        QTest::mouseClick(_view.get(), Qt::LeftButton, {}, QPoint(0, 10));
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(0).at(0).toDouble(), 0.25);
        QCOMPARE(spy.at(1).at(0).toDouble(), 0.0);
        _view->clear();
        QTest::mouseClick(_view.get(), Qt::LeftButton, {}, QPoint(200, 35));
        QCOMPARE(spy.count(), 2);
    }

    void clear_empties_and_rewinds() {
        QVERIFY(_view->load_file_sync(constant_file(QStringLiteral("a.wav"), 100, 0.5)));
        _view->set_position(0.6);
        _view->clear();
        QVERIFY(!_view->samples());
        QCOMPARE(_view->position(), 0.0);
    }

    void loading_keeps_the_position() {
        _view->set_position(0.6);
        QVERIFY(_view->load_file_sync(constant_file(QStringLiteral("a.wav"), 100, 0.5)));
        QCOMPARE(_view->position(), 0.6);
    }

    void decodes_on_a_worker_thread() {
        const QString file = constant_file(QStringLiteral("a.wav"), 5000, 0.5);
        QSignalSpy finished(_view.get(), &WaveformWidget::load_finished);
        _view->load_file(file);
        // Until the result is in, the invitation shows.
        QVERIFY(_view->is_loading());
        QVERIFY(!_view->samples());
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.count(), 1);
        QVERIFY(!_view->is_loading());
        QVERIFY(_view->samples());
        QCOMPARE(*_view->samples(), *WaveformDecoder::decode(file));
    }

    void failed_decode_leaves_the_view_empty() {
        QVERIFY(_view->load_file_sync(constant_file(QStringLiteral("a.wav"), 100, 0.5)));
        QSignalSpy finished(_view.get(), &WaveformWidget::load_finished);
        _view->load_file(path(QStringLiteral("missing.mp3")));
        QVERIFY(!_view->samples());
        QVERIFY(finished.wait(10000));
        QVERIFY(!_view->samples());
    }

    void only_the_last_file_counts() {
        const QString first = constant_file(QStringLiteral("first.wav"), 100, 0.5);
        const QString second = path(QStringLiteral("second.wav"));
        QVERIFY(write_audio(second, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 8000, 300,
                            [](std::int64_t i, int) { return i % 7 / 7.0; }));
        QSignalSpy finished(_view.get(), &WaveformWidget::load_finished);
        // The first file's samples arrive once the second is chosen: they are dropped.
        const BeforeQueuedCall second_chosen(_view.get(), [&] { _view->load_file(second); });
        _view->load_file(first);
        QVERIFY(finished.wait(10000));
        QVERIFY(second_chosen.done());
        QCOMPARE(finished.count(), 1);
        QCOMPARE(_view->samples()->size(), 300);
        QCOMPARE(*_view->samples(), *WaveformDecoder::decode(second));
    }

    void clearing_drops_a_pending_result() {
        QSignalSpy finished(_view.get(), &WaveformWidget::load_finished);
        // Its samples arrive once the view is cleared.
        const BeforeQueuedCall cleared(_view.get(), [this] { _view->clear(); });
        _view->load_file(constant_file(QStringLiteral("a.wav"), 100, 0.5));
        QTRY_VERIFY(cleared.done());
        QCOMPARE(finished.count(), 0);
        QVERIFY(!_view->samples());
        QVERIFY(!_view->is_loading());
    }

    void synchronous_load_overrides_a_pending_one() {
        const QString slow = constant_file(QStringLiteral("slow.wav"), 100, 0.5);
        const QString now = constant_file(QStringLiteral("now.wav"), 300, 0.5);
        QSignalSpy finished(_view.get(), &WaveformWidget::load_finished);
        _view->load_file(slow);
        QVERIFY(_view->load_file_sync(now));
        QCOMPARE(_view->samples()->size(), 300);
        // Decodes run one after the other and come back in order: once a file loaded later
        // has come, nothing more of the first can.
        _view->load_file(constant_file(QStringLiteral("later.wav"), 200, 0.5));
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(_view->samples()->size(), 200);
    }

    void destroyed_while_decoding() {
        // A lossy file is read through, long enough to still be decoding when the view goes.
        const QString file = path(QStringLiteral("long.ogg"));
        QVERIFY(write_audio(file, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 44100, 44100 * 40,
                            [](std::int64_t i, int c) { return 0.3 * std::sin(i * 0.01 + c); }));
        for (int round = 0; round < 3; ++round) {
            auto view = std::make_unique<WaveformWidget>();
            view->load_file(file);
            view->load_file(file);
            QVERIFY(view->is_loading());
            view.reset();
        }
        _view->load_file(file);
        QSignalSpy finished(_view.get(), &WaveformWidget::load_finished);
        QVERIFY(finished.wait(60000));
        QVERIFY(_view->samples());
    }

    void one_decode_at_a_time_and_the_newest_shows() {
        auto slow = std::make_shared<SlowDecoder>();
        slow->heeds_stop = false; // a read that does not come back soon
        _view->set_decode_function(SlowDecoder::function(slow));
        QSignalSpy finished(_view.get(), &WaveformWidget::load_finished);
        _view->load_file(path(QStringLiteral("1.wav")));
        QTRY_COMPARE(slow->started.load(), 1);
        for (const char* name : {"2.wav", "3.wav", "4.wav"})
            _view->load_file(path(QString::fromLatin1(name)));
        slow->open = true;
        QVERIFY(finished.wait(10000));
        // The first ran to its end alone; of the three others only the newest ran. Results
        // come back in the order the decodes ran, so nothing of the first can follow.
        QCOMPARE(slow->most_at_once.load(), 1);
        QCOMPARE(slow->started.load(), 2);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(_view->samples()->size(), 4);
    }

    void a_newer_file_stops_the_running_decode() {
        auto slow = std::make_shared<SlowDecoder>();
        _view->set_decode_function(SlowDecoder::function(slow));
        QSignalSpy finished(_view.get(), &WaveformWidget::load_finished);
        _view->load_file(path(QStringLiteral("1.wav")));
        QTRY_COMPARE(slow->started.load(), 1);
        _view->load_file(path(QStringLiteral("2.wav")));
        QTRY_COMPARE(slow->stopped.load(), 1);
        QTRY_COMPARE(slow->started.load(), 2);
        QCOMPARE(slow->most_at_once.load(), 1);
        slow->open = true;
        QVERIFY(finished.wait(10000));
        QCOMPARE(_view->samples()->size(), 2);
        // Clearing stops one too, and nothing arrives for it.
        slow->open = false;
        _view->load_file(path(QStringLiteral("3.wav")));
        QTRY_COMPARE(slow->started.load(), 3);
        _view->clear();
        QTRY_COMPARE(slow->stopped.load(), 2);
        QCOMPARE(finished.count(), 1);
        QVERIFY(!_view->samples());
        // Nothing comes for it: the next to come is a file loaded after it.
        slow->open = true;
        _view->load_file(path(QStringLiteral("5.wav")));
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.count(), 2);
        QCOMPARE(_view->samples()->size(), 5);
    }

    void close_waits_once_for_a_stuck_read() {
        auto slow = std::make_shared<SlowDecoder>();
        slow->heeds_stop = false;
        auto view = std::make_unique<WaveformWidget>();
        view->set_decode_function(SlowDecoder::function(slow));
        for (const char* name : {"1.wav", "2.wav", "3.wav"}) {
            view->load_file(path(QString::fromLatin1(name)));
            QTRY_VERIFY(slow->started.load() >= 1);
        }
        view.reset();
        // One bounded wait for the one running decode, not one for each file picked: the
        // view gave the stuck read up, which runs on alone, and the files picked after it
        // never started.
        QCOMPARE(slow->running.load(), 1);
        QCOMPARE(slow->started.load(), 1);
        slow->open = true;
        QTRY_COMPARE(slow->running.load(), 0);
        QCOMPARE(slow->started.load(), 1);
        // The loader deletes itself once the read has ended, its decode function with it.
        QTRY_COMPARE(slow.use_count(), 1L);
    }

    void nothing_without_libsndfile() {
        QVERIFY(_view->load_file_sync(constant_file(QStringLiteral("a.wav"), 100, 0.5)));
        const QString other = constant_file(QStringLiteral("b.wav"), 300, 0.5);
        WAVEFORM_AVAILABLE = false;
        _view->load_file(other);
        const bool loading = _view->is_loading();
        const bool sync = _view->load_file_sync(other);
        WAVEFORM_AVAILABLE = true;
        QVERIFY(!loading);
        QVERIFY(!sync);
        QCOMPARE(_view->samples()->size(), 100);
    }
};

QTEST_MAIN(TestWaveformWidget)
#include "tst_playback_waveform_widget.moc"
