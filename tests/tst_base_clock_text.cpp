// The time texts of the player's position row, of the table's length column and of the
// copied time stamp.
#include "base/clock_text.h"

#include <QtTest>

#include <limits>

using namespace orvalis;

// Compares three ways of writing a number of seconds with tables of expected texts: a clock that
// shows hours only once there are some, a bracketed stamp that always has them, and a French
// phrase to be spoken. Each function under test takes a qint64 and returns a text, so the rows are
// independent of each other. In all three a negative length reads as zero.
class TestBaseClockText : public QObject {
    Q_OBJECT

private slots:
    void texts_data() {
        // The column type must match the values exactly, so each number is wrapped in qint64; a
        // plain int would stop the test.
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << QStringLiteral("00:00");
        QTest::newRow("59 s") << qint64(59) << QStringLiteral("00:59");
        QTest::newRow("61 s") << qint64(61) << QStringLiteral("01:01");
        QTest::newRow("just under an hour") << qint64(3599) << QStringLiteral("59:59");
        QTest::newRow("one hour") << qint64(3600) << QStringLiteral("01:00:00");
        QTest::newRow("one hour, one minute, one second")
            << qint64(3661) << QStringLiteral("01:01:01");
        // 12 × 3600 is 43200, which leaves 2096, or 34 × 60 + 56.
        QTest::newRow("12:34:56") << qint64(45296) << QStringLiteral("12:34:56");
        // Two digits are the least the hours take, not a limit.
        QTest::newRow("100 hours") << qint64(360000) << QStringLiteral("100:00:00");
        // Guards against a narrower type or an overflow on the way: the largest value is
        // 2562047788015215 whole hours and 1807 seconds, or 30 minutes and 7 seconds.
        QTest::newRow("largest") << std::numeric_limits<qint64>::max()
                                 << QStringLiteral("2562047788015215:30:07");
        QTest::newRow("negative") << qint64(-5) << QStringLiteral("00:00");
    }
    void texts() {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(clock_text(seconds), text);
    }

    // The copied time stamp always writes the hours.
    void time_stamps_data() {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << QStringLiteral("[00:00:00]");
        // 252 is 4 × 60 + 12, and the hours are written even though they are zero.
        QTest::newRow("4 min 12 s") << qint64(252) << QStringLiteral("[00:04:12]");
        QTest::newRow("just under an hour") << qint64(3599) << QStringLiteral("[00:59:59]");
        QTest::newRow("12:34:56") << qint64(45296) << QStringLiteral("[12:34:56]");
        QTest::newRow("100 hours") << qint64(360000) << QStringLiteral("[100:00:00]");
        QTest::newRow("largest") << std::numeric_limits<qint64>::max()
                                 << QStringLiteral("[2562047788015215:30:07]");
        QTest::newRow("negative") << qint64(-5) << QStringLiteral("[00:00:00]");
    }
    void time_stamps() {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(time_stamp_text(seconds), text);
    }

    // What a screen reader says of a length: French counts 0 and 1 in the singular, and the
    // seconds after the minutes go without their unit.
    void spoken_lengths_data() {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << QStringLiteral("0 seconde");
        QTest::newRow("one second") << qint64(1) << QStringLiteral("1 seconde");
        QTest::newRow("seconds") << qint64(45) << QStringLiteral("45 secondes");
        QTest::newRow("one minute") << qint64(60) << QStringLiteral("1 minute");
        QTest::newRow("1 min 20 s") << qint64(80) << QStringLiteral("1 minute 20");
        QTest::newRow("2 min 10 s") << qint64(130) << QStringLiteral("2 minutes 10");
        // Parts that are zero are left out, so no seconds follow here, while a length of zero
        // still says "0 seconde".
        QTest::newRow("4 min") << qint64(240) << QStringLiteral("4 minutes");
        QTest::newRow("one hour") << qint64(3600) << QStringLiteral("1 heure");
        // With no minutes before them the seconds keep their unit, unlike the 7 in the next row,
        // where 7507 is 2 × 3600 + 5 × 60 + 7.
        QTest::newRow("1 h 5 s") << qint64(3605) << QStringLiteral("1 heure 5 secondes");
        QTest::newRow("2 h 5 min 7 s") << qint64(7507) << QStringLiteral("2 heures 5 minutes 7");
        QTest::newRow("negative") << qint64(-5) << QStringLiteral("0 seconde");
    }
    void spoken_lengths() {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(spoken_length(seconds), text);
    }
};

QTEST_GUILESS_MAIN(TestBaseClockText)
#include "tst_base_clock_text.moc"
