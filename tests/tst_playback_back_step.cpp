// The back-step on resume, with a clock the test moves: how far back a resume goes after
// pauses of several lengths, and what forgets a pause.
#include "playback/core/back_step.h"

#include <QtTest>

using namespace orvalis;

// Checks how far BackStep moves a position back when a pause ends. Each test sets the step, opens
// a pause, moves _now forward by hand and compares what resume returns, so an hour's pause costs
// no waiting. The expected positions follow one rule: the set step, plus one second for each full
// ten seconds paused when growth is on, at most five more, and never below 0.
class TestPlaybackBackStep : public QObject {
    Q_OBJECT

private:
    qint64 _now = 0;
    BackStep _step;

private slots:
    void init() {
        _now = 100000;
        // The new object drops the last row's step and pause, and the clock with them, so the
        // clock has to be set after it.
        _step = BackStep();
        _step.set_clock([this] { return _now; });
    }

    void resume_position_data() {
        QTest::addColumn<int>("step_ms");
        QTest::addColumn<bool>("grows");
        QTest::addColumn<int>("paused_s");
        QTest::addColumn<qint64>("position");
        QTest::addColumn<qint64>("resumed");
        QTest::newRow("off") << 0 << false << 15 << qint64(10000) << qint64(10000);
        QTest::newRow("fixed, paused 0 s") << 2000 << false << 0 << qint64(10000) << qint64(8000);
        QTest::newRow("fixed, paused 15 s") << 2000 << false << 15 << qint64(10000) << qint64(8000);
        QTest::newRow("fixed, paused 90 s") << 2000 << false << 90 << qint64(10000) << qint64(8000);
        QTest::newRow("grows, paused 0 s") << 2000 << true << 0 << qint64(10000) << qint64(8000);
        QTest::newRow("grows, paused 9 s") << 2000 << true << 9 << qint64(10000) << qint64(8000);
        // Fifteen seconds hold one full ten: 10000 - 2000 - 1000 = 7000. The 9 s of the row above
        // hold none.
        QTest::newRow("grows, paused 15 s") << 2000 << true << 15 << qint64(10000) << qint64(7000);
        QTest::newRow("grows, paused 20 s") << 2000 << true << 20 << qint64(10000) << qint64(6000);
        QTest::newRow("grows, paused 90 s, at most 5 s more")
            << 2000 << true << 90 << qint64(10000) << qint64(3000);
        QTest::newRow("growth alone, paused 90 s")
            << 0 << true << 90 << qint64(10000) << qint64(5000);
        QTest::newRow("never before 0") << 2000 << false << 0 << qint64(1200) << qint64(0);
        // Growth stops at 5000 however long the pause: 60000 - 5000 - 5000 = 50000.
        QTest::newRow("longest") << 5000 << true << 3600 << qint64(60000) << qint64(50000);
    }
    void resume_position() {
        QFETCH(int, step_ms);
        QFETCH(bool, grows);
        QFETCH(int, paused_s);
        QFETCH(qint64, position);
        _step.set_step(step_ms, grows);
        _step.pause();
        QVERIFY(_step.is_paused());
        _now += paused_s * 1000;
        QTEST(_step.resume(position), "resumed");
        // The pause is over: playing on and resuming again without a pause goes nowhere.
        QVERIFY(!_step.is_paused());
        QCOMPARE(_step.resume(position), position);
    }

    void without_a_pause_nothing_moves() {
        _step.set_step(3000, true);
        QCOMPARE(_step.step_now(), qint64(0));
        QCOMPARE(_step.resume(10000), qint64(10000));
    }

    void reset_forgets_the_pause() {
        _step.set_step(3000, true);
        _step.pause();
        _now += 60000;
        // Were the pause kept, its 60 s would take back 3000 + 5000 and the resume would give
        // 2000.
        _step.reset();
        QCOMPARE(_step.resume(10000), qint64(10000));
    }

    // A second pause while paused (a held play pedal let go twice) keeps the first start.
    void pause_keeps_its_start() {
        _step.set_step(0, true);
        _step.pause();
        _now += 15000;
        _step.pause();
        _now += 10000;
        // 25 s from the first pause hold two full tens; counted from the second, 10 s would give
        // 1000.
        QCOMPARE(_step.step_now(), qint64(2000));
    }

    void negative_step_counts_as_none() {
        // Taken as it is, -500 would send the resume forward, to 4500.
        _step.set_step(-500, false);
        QCOMPARE(_step.step_ms(), 0);
        _step.pause();
        QCOMPARE(_step.resume(4000), qint64(4000));
    }

    // The default clock runs without a test's help.
    void default_clock_measures() {
        BackStep step;
        // Growth is on, but the pause ends well before ten seconds, so the result is exact.
        step.set_step(1000, true);
        step.pause();
        QCOMPARE(step.resume(5000), qint64(4000));
    }
};

QTEST_GUILESS_MAIN(TestPlaybackBackStep)
#include "tst_playback_back_step.moc"
