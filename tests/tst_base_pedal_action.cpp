// The pedal actions and the names saved profiles keep them under.
#include "base/device_key.h"
#include "base/pedal_action.h"

#include <QtTest>

#include <atomic>

using namespace orvalis;

// Checks that action names convert both ways, that an action can be sent to another thread, and
// that device numbers give a fixed key text. The name and key tests compare plain return values;
// the delivery test runs a real thread with its own event loop.
class TestBasePedalAction : public QObject {
    Q_OBJECT

signals:
    void action_sent(orvalis::PedalAction action);

private slots:
    void names_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("action"); // -1: not an action
        QTest::newRow("rewind") << QStringLiteral("rewind") << int(PedalAction::Rewind);
        QTest::newRow("play") << QStringLiteral("play") << int(PedalAction::Play);
        QTest::newRow("forward") << QStringLiteral("forward") << int(PedalAction::Forward);
        // Names are matched with their case, so "Rewind" isn't an action.
        QTest::newRow("capital") << QStringLiteral("Rewind") << -1;
        QTest::newRow("other") << QStringLiteral("stop") << -1;
        QTest::newRow("empty") << QString() << -1;
    }
    void names() {
        QFETCH(QString, name);
        QFETCH(int, action);
        const auto parsed = pedal_action_from_name(name);
        QCOMPARE(parsed ? int(*parsed) : -1, action);
        // An accepted name must come back unchanged, or a saved profile would alter when written
        // again.
        if (parsed)
            QCOMPARE(pedal_action_name(*parsed), name);
    }

    // Crosses threads in a queued connection as a value of its own type.
    void queued_delivery() {
        register_pedal_action_metatype();
        QVERIFY(QMetaType::fromType<PedalAction>().isValid());
        QThread thread;
        QObject receiver;
        receiver.moveToThread(&thread);
        thread.start();
        // Written in the receiver's thread and read in the test's, hence atomic.
        std::atomic<int> got{-1};
        // The receiver is the connection's context, so the lambda runs in the thread the receiver
        // lives in.
        connect(
            this, &TestBasePedalAction::action_sent, &receiver,
            [&got](PedalAction a) { got = int(a); }, Qt::QueuedConnection);
        emit action_sent(PedalAction::Forward);
        QTRY_COMPARE(got.load(), int(PedalAction::Forward));
        // The thread must have ended before its QThread object is destroyed at the end of the
        // function.
        thread.quit();
        QVERIFY(thread.wait(2000));
    }

    void device_keys_data() {
        QTest::addColumn<int>("vid");
        QTest::addColumn<int>("pid");
        QTest::addColumn<QString>("key");
        // Four lower-case hexadecimal digits for each number: 0x07B4 becomes "07b4".
        QTest::newRow("RS28H/N") << 0x07B4 << 0x0111 << QStringLiteral("07b4:0111");
        QTest::newRow("OM") << 0x33A2 << 0x0293 << QStringLiteral("33a2:0293");
        QTest::newRow("leading zeros") << 0x0001 << 0xABCD << QStringLiteral("0001:abcd");
    }
    void device_keys() {
        QFETCH(int, vid);
        QFETCH(int, pid);
        QFETCH(QString, key);
        QCOMPARE(device_key(vid, pid), key);
    }
};

QTEST_GUILESS_MAIN(TestBasePedalAction)
#include "tst_base_pedal_action.moc"
