// The Lecture menu's channel and boost choices: they reach the player, are kept in the
// settings, and a new window starts with them checked.
#include "app/main_window.h"
#include "playback/ui/player_panel.h"
#include "support/app_fixture.h"
#include "support/window_parts.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QTest>

#include <memory>

using namespace orvalis;

// Triggers menu actions on a real window, found by their French text, and compares what the player
// controller and its engine then report. Keeping a choice takes two windows in turn on one
// fixture: the first must be destroyed at the end of its block before the settings file is read
// and the second window is built from it. The fixture is renewed around each test, so a choice
// saved by one does not become the default seen by the other.
class TestAppSoundOptions : public QObject {
    Q_OBJECT

    std::unique_ptr<test::AppFixture> _fixture;

private slots:
    void init() {
        _fixture = std::make_unique<test::AppFixture>();
        QVERIFY(_fixture->valid());
    }
    void cleanup() { _fixture.reset(); }

    void defaults_are_both_channels_and_no_boost() {
        MainWindow window;
        QAction* both = test::find_action(&window, QStringLiteral("Les deux canaux"));
        QAction* none = test::find_action(&window, QStringLiteral("Aucune"));
        QVERIFY(both != nullptr && none != nullptr);
        QVERIFY(both->isChecked() && none->isChecked());
        PlayerController* panel = test::player_controller(window);
        QCOMPARE(panel->channel_choice(), ChannelChoice::Both);
        QCOMPARE(panel->boost_db(), 0.0);
    }

    void choices_are_kept() {
        {
            MainWindow window;
            test::find_action(&window, QStringLiteral("Canal droit seul"))->trigger();
            test::find_action(&window, QStringLiteral("+9 dB"))->trigger();
            PlayerController* panel = test::player_controller(window);
            QCOMPARE(panel->channel_choice(), ChannelChoice::Right);
            QCOMPARE(panel->boost_db(), 9.0);
            QCOMPARE(panel->engine()->channels(), ChannelChoice::Right);
            QCOMPARE(panel->engine()->boost_db(), 9.0);
            // Choosing one channel must also uncheck the former choice: the channel actions
            // exclude each other.
            QVERIFY(!test::find_action(&window, QStringLiteral("Les deux canaux"))->isChecked());
        }
        QFile file(_fixture->settings_path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray saved = file.readAll();
        // Matched as raw text, so the space after each colon counts. A failure prints the whole
        // file, and the exact boost is settled by the second window below.
        QVERIFY2(saved.contains("\"channels\": \"right\"") && saved.contains("\"boost_db\": 9"),
                 saved.constData());
        MainWindow again;
        QVERIFY(test::find_action(&again, QStringLiteral("Canal droit seul"))->isChecked());
        QVERIFY(test::find_action(&again, QStringLiteral("+9 dB"))->isChecked());
        QCOMPARE(test::player_controller(again)->channel_choice(), ChannelChoice::Right);
        QCOMPARE(test::player_controller(again)->boost_db(), 9.0);
    }
};

QTEST_MAIN(TestAppSoundOptions)
#include "tst_app_sound_options.moc"
