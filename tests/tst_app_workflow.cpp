// The typist's loop through the main window: the back-step when playback resumes after a
// pause (with a clock the test moves), the play pedal held to play, the copied time stamp,
// finishing a dictation and going on to the next one to do, and the completion time in the
// table and the list file. The pedal is the scripted stand-in, read by the real reader.
#include "app/main_window.h"
#include "dictation/core/dictation_file.h"
#include "dictation/core/list_file.h"
#include "pedal/core/hid_device.h"
#include "support/app_fixture.h"
#include "support/fake_hidapi.h"
#include "support/manual_clock.h"
#include "support/sound_server.h"
#include "support/table_cells.h"
#include "support/window_parts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QStatusBar>
#include <QTest>

#include <memory>
#include <utility>

using namespace orvalis;
using orvalis::test::named_child;
namespace fake = orvalis::fake_hid;

namespace {

constexpr int WAIT = 15000;
// How far playback may have gone on by the time the test sees a resume sent by the pedal
// reader's thread; the cases differ by a second at least.
constexpr qint64 PEDAL_SLACK_MS = 600;

// The pedal reports of the default binding: rewind 0x04, play 0x02 in byte 1.
const std::vector<std::uint8_t> PLAY_DOWN{0x00, 0x02};
const std::vector<std::uint8_t> REWIND_DOWN{0x00, 0x04};
const std::vector<std::uint8_t> ALL_UP{0x00, 0x00};

// A JSON value as text, for comparisons that print what they found.
QString dumped(const Json& value) {
    return QString::fromStdString(value.dump());
}

QByteArray json_text(const QString& text) {
    return QByteArray::fromStdString(Json(text.toStdString()).dump());
}

} // namespace

class TestAppWorkflow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Played through a PulseAudio daemon of the test's own, on a null sink.
        ORVALIS_SKIP_WITHOUT_SOUND_SERVER();
    }
    void init();
    void cleanup();

    void back_step_on_resume_data();
    void back_step_on_resume();
    void start_where_it_is_data();
    void start_where_it_is();
    void rewind_pedal_release_is_no_resume();
    void toggle_mode_toggles_on_press();
    void hold_mode_plays_while_held();

    void time_stamp_goes_to_the_clipboard_data();
    void time_stamp_goes_to_the_clipboard();

    void finish_picks_the_next_to_do_data();
    void finish_picks_the_next_to_do();
    void finish_needs_a_loaded_dictation();
    void finish_takes_both_enter_keys_data();
    void finish_takes_both_enter_keys();
    void chosen_status_sets_and_clears_the_completion_time_data();
    void chosen_status_sets_and_clears_the_completion_time();

private:
    // A window over a folder of these dictations (20 s tones), opened at start as the most
    // recent folder, with these general and pedal settings.
    void open(const QStringList& names, const QByteArray& general = "{}",
              const QByteArray& pedal = "{}");
    // Picks the row of that name and waits until its file can be played.
    void pick(const QString& name);
    // Moves the stopped or paused player to `ms`.
    void seek(qint64 ms);
    void play_pause();
    void wait_state(PlaybackEngine::State state);
    // The position just after a resume, before playback has moved it on much.
    qint64 position() const;
    // The player resumed at `expected`: a pedal's resume is seen a little later.
    void check_resumed_at(qint64 expected, qint64 slack = 100);
    void choose_status(const QString& name, const QString& status);
    // The record as the list has it now, and its key.
    const DictationFile* record(const QString& name) const;
    QString path(const QString& name) const;
    int row_of(const QString& name) const;
    // The list file's entry for a dictation.
    Json list_entry(const QString& name) const;

    PlayerPanel* player() const { return test::player_panel(*_window); }
    DictationTable* table() const { return test::dictation_table(*_window); }
    PlaybackEngine* media() const { return test::player_controller(*_window)->engine(); }

    std::unique_ptr<test::AppFixture> _fixture;
    std::unique_ptr<MainWindow> _window;
    QString _folder;
    QByteArray _pedal;
    // The player's clock: pauses last as long as the test says.
    test::ManualClock* _clock = nullptr;
};

void TestAppWorkflow::init() {
    _fixture = std::make_unique<test::AppFixture>();
    QVERIFY(_fixture->valid());
    fake::reset();
    QVERIFY(decide_hid_available());
    _pedal = fake::add_pedal(0x07b4, 0x0111, QStringLiteral("RS28"))[0];
    _folder = _fixture->folder(QStringLiteral("dictees"));
    QGuiApplication::clipboard()->clear();
}

void TestAppWorkflow::cleanup() {
    if (_window)
        _window->close();
    _window.reset();
    _fixture.reset();
}

void TestAppWorkflow::open(const QStringList& names, const QByteArray& general,
                           const QByteArray& pedal) {
    _fixture->audio_files(_folder, names, 20000);
    _fixture->settings("{\"general\": " + general + ", \"pedal\": " + pedal + ", \"recent\": [" +
                       json_text(_folder) + "]}");
    _window = std::make_unique<MainWindow>();
    QCOMPARE(table()->rowCount(), names.size());
    auto clock = std::make_unique<test::ManualClock>();
    _clock = clock.get();
    test::player_controller(*_window)->set_clock(std::move(clock));
    QTRY_VERIFY_WITH_TIMEOUT(player()->pedal_connected(), WAIT);
}

int TestAppWorkflow::row_of(const QString& name) const {
    for (int row = 0; row < table()->rowCount(); ++row) {
        if (test::shown_record(table(), row)->filename() == name)
            return row;
    }
    return -1;
}

const DictationFile* TestAppWorkflow::record(const QString& name) const {
    return test::shown_record(table(), row_of(name));
}

QString TestAppWorkflow::path(const QString& name) const {
    return table()->shown_path(row_of(name));
}

void TestAppWorkflow::pick(const QString& name) {
    table()->selectRow(row_of(name));
    QVERIFY(test::list_settled(*_window));
    QCOMPARE(QFileInfo(media()->source()).fileName(), name);
    QTRY_VERIFY_WITH_TIMEOUT(media()->duration() > 0, WAIT);
}

void TestAppWorkflow::seek(qint64 ms) {
    media()->seek(ms);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(media()->position() - ms) < 100, WAIT);
}

void TestAppWorkflow::play_pause() {
    test::trigger(*_window, "play_pause");
}

void TestAppWorkflow::wait_state(PlaybackEngine::State state) {
    QTRY_COMPARE_WITH_TIMEOUT(media()->state(), state, WAIT);
}

qint64 TestAppWorkflow::position() const {
    return media()->position();
}

void TestAppWorkflow::choose_status(const QString& name, const QString& status) {
    QMenu menu;
    table()->fill_context_menu(menu, path(name));
    for (QAction* entry : menu.actions()) {
        if (!entry->menu())
            continue;
        for (QAction* choice : entry->menu()->actions()) {
            if (choice->text() == status) {
                choice->trigger();
                return;
            }
        }
    }
    QFAIL("no such status entry");
}

Json TestAppWorkflow::list_entry(const QString& name) const {
    const Json list = Json::parse(test::read_file(test::list_path(_window.get())).toStdString());
    for (const Json& entry : list) {
        if (QString::fromStdString(entry["path"].get<std::string>()).endsWith(name))
            return entry;
    }
    return Json();
}

void TestAppWorkflow::back_step_on_resume_data() {
    QTest::addColumn<int>("step_ms");
    QTest::addColumn<bool>("grows");
    QTest::addColumn<int>("paused_s");
    QTest::addColumn<qint64>("expected");
    // Paused at 10 s.
    QTest::newRow("off") << 0 << false << 15 << qint64(10000);
    QTest::newRow("2 s, paused 0 s") << 2000 << false << 0 << qint64(8000);
    QTest::newRow("2 s, paused 15 s") << 2000 << false << 15 << qint64(8000);
    QTest::newRow("2 s, paused 90 s") << 2000 << false << 90 << qint64(8000);
    QTest::newRow("2 s growing, paused 0 s") << 2000 << true << 0 << qint64(8000);
    QTest::newRow("2 s growing, paused 15 s") << 2000 << true << 15 << qint64(7000);
    QTest::newRow("2 s growing, paused 90 s") << 2000 << true << 90 << qint64(3000);
    QTest::newRow("growth alone, paused 90 s") << 0 << true << 90 << qint64(5000);
}

// Paused and resumed through the play command, as the button and Space do.
void TestAppWorkflow::back_step_on_resume() {
    QFETCH(int, step_ms);
    QFETCH(bool, grows);
    QFETCH(int, paused_s);
    QFETCH(qint64, expected);
    open({"a.wav"}, QStringLiteral("{\"backstep_ms\": %1, \"backstep_grows\": %2}")
                        .arg(step_ms)
                        .arg(grows ? "true" : "false")
                        .toUtf8());
    pick("a.wav");
    seek(10000);
    play_pause();
    wait_state(PlaybackEngine::State::Playing);
    play_pause();
    wait_state(PlaybackEngine::State::Paused);
    seek(10000);
    _clock->advance(paused_s * 1000);
    play_pause();
    check_resumed_at(expected);
}

void TestAppWorkflow::check_resumed_at(qint64 expected, qint64 slack) {
    const qint64 at = position();
    QVERIFY2(at >= expected - 100 && at <= expected + slack,
             qPrintable(QStringLiteral("resumed at %1 ms, not %2 ms").arg(at).arg(expected)));
    wait_state(PlaybackEngine::State::Playing);
}

void TestAppWorkflow::start_where_it_is_data() {
    QTest::addColumn<QString>("before");
    QTest::newRow("first play of a dictation") << QStringLiteral("nothing");
    QTest::newRow("after a stop") << QStringLiteral("stop");
    QTest::newRow("after another dictation") << QStringLiteral("other");
}

// Only a resume after a pause steps back: not the first play, not a play after a stop.
void TestAppWorkflow::start_where_it_is() {
    QFETCH(QString, before);
    open({"a.wav", "b.wav"}, R"({"backstep_ms": 2000, "backstep_grows": true})");
    pick("a.wav");
    if (before != QLatin1String("nothing")) {
        play_pause();
        wait_state(PlaybackEngine::State::Playing);
        play_pause();
        wait_state(PlaybackEngine::State::Paused);
        _clock->advance(60000);
        if (before == QLatin1String("stop")) {
            test::trigger(*_window, "stop");
            wait_state(PlaybackEngine::State::Stopped);
        } else {
            pick("b.wav");
        }
    }
    seek(10000);
    play_pause();
    check_resumed_at(10000);
}

// The rewind pedal moves back itself and then plays: that is no resume, and the pause it
// ended is over.
void TestAppWorkflow::rewind_pedal_release_is_no_resume() {
    open({"a.wav"}, R"({"backstep_ms": 2000})");
    pick("a.wav");
    play_pause();
    wait_state(PlaybackEngine::State::Playing);
    play_pause();
    wait_state(PlaybackEngine::State::Paused);
    seek(10000);
    // Pressed and let go at once: the first rewind tick would come 100 ms after the press.
    fake::queue_report(_pedal, REWIND_DOWN);
    fake::queue_report(_pedal, ALL_UP);
    wait_state(PlaybackEngine::State::Playing);
    const qint64 at = position();
    QVERIFY2(at > 9000 && at < 10600, qPrintable(QString::number(at)));
    // Nothing winds on.
    QCOMPARE(_clock->active_timers(), 0);
    // A later pause and resume steps back as usual.
    play_pause();
    wait_state(PlaybackEngine::State::Paused);
    seek(10000);
    play_pause();
    check_resumed_at(8000);
}

// The default mode: a press toggles, a release does nothing, and the pedal's resume steps
// back like the play command's.
void TestAppWorkflow::toggle_mode_toggles_on_press() {
    open({"a.wav"}, R"({"backstep_ms": 2000})");
    QCOMPARE(test::player_controller(*_window)->pedal_play_mode(), PedalPlayMode::Toggle);
    pick("a.wav");
    seek(10000);
    fake::queue_report(_pedal, PLAY_DOWN);
    wait_state(PlaybackEngine::State::Playing);
    fake::queue_report(_pedal, ALL_UP);
    fake::queue_report(_pedal, PLAY_DOWN);
    wait_state(PlaybackEngine::State::Paused);
    fake::queue_report(_pedal, ALL_UP);
    QTRY_COMPARE(fake::pending_reports(_pedal), std::size_t(0));
    seek(10000);
    fake::queue_report(_pedal, PLAY_DOWN);
    wait_state(PlaybackEngine::State::Playing);
    check_resumed_at(8000, PEDAL_SLACK_MS);
    fake::queue_report(_pedal, ALL_UP);
    QTRY_COMPARE(fake::pending_reports(_pedal), std::size_t(0));
    // Still playing after the release: only the next press pauses.
    fake::queue_report(_pedal, PLAY_DOWN);
    wait_state(PlaybackEngine::State::Paused);
}

// Held to play: the press plays, the release pauses, and each press after a pause steps
// back, the more the longer the pause.
void TestAppWorkflow::hold_mode_plays_while_held() {
    open({"a.wav"}, R"({"backstep_ms": 2000, "backstep_grows": true})", R"({"play_mode": "hold"})");
    QCOMPARE(test::player_controller(*_window)->pedal_play_mode(), PedalPlayMode::Hold);
    pick("a.wav");
    seek(10000);
    fake::queue_report(_pedal, PLAY_DOWN);
    wait_state(PlaybackEngine::State::Playing);
    check_resumed_at(10000, PEDAL_SLACK_MS);
    fake::queue_report(_pedal, ALL_UP);
    wait_state(PlaybackEngine::State::Paused);

    for (const auto& [paused_s, expected] : {std::pair(0, 8000), std::pair(15, 7000)}) {
        seek(10000);
        _clock->advance(paused_s * 1000);
        fake::queue_report(_pedal, PLAY_DOWN);
        wait_state(PlaybackEngine::State::Playing);
        check_resumed_at(expected, PEDAL_SLACK_MS);
        fake::queue_report(_pedal, ALL_UP);
        wait_state(PlaybackEngine::State::Paused);
    }
}

void TestAppWorkflow::time_stamp_goes_to_the_clipboard_data() {
    QTest::addColumn<qint64>("position");
    QTest::addColumn<QString>("stamp");
    QTest::newRow("start") << qint64(0) << QStringLiteral("[00:00:00]");
    QTest::newRow("12.9 s") << qint64(12900) << QStringLiteral("[00:00:12]");
}

void TestAppWorkflow::time_stamp_goes_to_the_clipboard() {
    QFETCH(qint64, position);
    QFETCH(QString, stamp);
    open({"a.wav"});
    QAction* action = test::window_action(*_window, "copy_time_stamp");
    // Nothing loaded has no time to stamp.
    QVERIFY(!action->isEnabled());
    pick("a.wav");
    QVERIFY(action->isEnabled());
    seek(position);
    QCOMPARE(action->shortcut(), QKeySequence(QStringLiteral("Ctrl+T")));
    action->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), stamp);
    QStatusBar* bar = test::status_bar(*_window);
    QCOMPARE(bar->currentMessage(), QStringLiteral("Horodatage copié : ") + stamp);
    // A passing message, not one that stays.
    QTRY_VERIFY_WITH_TIMEOUT(bar->currentMessage().isEmpty(), WAIT);
}

void TestAppWorkflow::finish_picks_the_next_to_do_data() {
    QTest::addColumn<QStringList>("statuses"); // of a.wav to d.wav before the pick
    QTest::addColumn<bool>("descending");      // rows sorted by name, d.wav first
    QTest::addColumn<QString>("picked");
    QTest::addColumn<QString>("next");    // empty: none left
    QTest::addColumn<QString>("message"); // when none is left
    const QString todo = QStringLiteral("À faire");
    const QString done = QStringLiteral("Terminé");
    const QString held = QStringLiteral("Suspendu");
    const QString doing = QStringLiteral("En cours");
    const QString all_done = QStringLiteral("Toutes les dictées sont terminées.");
    const QString none_to_do = QStringLiteral("Plus aucune dictée à faire.");
    QTest::newRow("the row below") << QStringList{todo, todo, todo, todo} << false << "b.wav"
                                   << "c.wav" << QString();
    QTest::newRow("past rows not to do") << QStringList{todo, done, held, todo} << false << "a.wav"
                                         << "d.wav" << QString();
    QTest::newRow("below in the sorted order")
        << QStringList{todo, todo, todo, todo} << true << "c.wav"
        << "b.wav" << QString();
    QTest::newRow("from the top when none is below")
        << QStringList{todo, doing, done, todo} << false << "d.wav"
        << "a.wav" << QString();
    QTest::newRow("all finished") << QStringList{todo, done, done, done} << false << "a.wav"
                                  << QString() << all_done;
    QTest::newRow("none left, one suspended")
        << QStringList{todo, done, held, done} << false << "a.wav" << QString() << none_to_do;
    QTest::newRow("none left, one in progress")
        << QStringList{doing, todo, done, done} << false << "b.wav" << QString() << none_to_do;
}

void TestAppWorkflow::finish_picks_the_next_to_do() {
    QFETCH(QStringList, statuses);
    QFETCH(bool, descending);
    QFETCH(QString, picked);
    QFETCH(QString, next);
    QFETCH(QString, message);
    const QStringList names{"a.wav", "b.wav", "c.wav", "d.wav"};
    open(names);
    for (int i = 0; i < names.size(); ++i)
        choose_status(names[i], statuses[i]);
    if (descending)
        table()->sortByColumn(1, Qt::DescendingOrder);
    pick(picked);
    play_pause();
    wait_state(PlaybackEngine::State::Playing);

    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    QAction* finish = test::window_action(*_window, "finish_and_next");
    QCOMPARE(finish->shortcut(), QKeySequence(QStringLiteral("Ctrl+Enter")));
    QVERIFY(finish->isEnabled());
    finish->trigger();
    QVERIFY(test::list_settled(*_window));
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);

    QCOMPARE(record(picked)->status, DictationStatus::DONE);
    QVERIFY(record(picked)->completed);
    const IsoDateTime& at = *record(picked)->completed;
    const QDateTime completed(QDate(at.year, at.month, at.day),
                              QTime(at.hour, at.minute, at.second));
    QVERIFY2(completed >= before && completed <= after, qPrintable(at.to_iso()));
    QCOMPARE(test::cell_text(table(), row_of(picked), 7), QStringLiteral("Terminé"));
    QCOMPARE(test::cell_tooltip(table(), row_of(picked), 7),
             QStringLiteral("Terminé le ") + at.to_display());
    // Saved at once, in the list file's date form.
    const Json entry = list_entry(picked);
    QCOMPARE(dumped(entry["status"]), QStringLiteral("\"DONE\""));
    QCOMPARE(dumped(entry["completed"]), dumped(at.to_iso().toStdString()));

    if (next.isEmpty()) {
        wait_state(PlaybackEngine::State::Stopped);
        QStatusBar* bar = test::status_bar(*_window);
        QCOMPARE(bar->currentMessage(), message);
        QCOMPARE(QFileInfo(media()->source()).fileName(), picked);
        // Only the end of all the work stays said.
        if (message != QStringLiteral("Toutes les dictées sont terminées."))
            QTRY_VERIFY_WITH_TIMEOUT(bar->currentMessage().isEmpty(), WAIT);
    } else {
        QCOMPARE(QFileInfo(media()->source()).fileName(), next);
        QCOMPARE(table()->currentRow(), row_of(next));
        QCOMPARE(record(next)->status, DictationStatus::IN_PROGRESS);
    }
}

// Its tooltip says Ctrl+Entrée: the main Return key and the keypad's Enter both finish.
void TestAppWorkflow::finish_takes_both_enter_keys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::ControlModifier);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter)
                                  << int(Qt::ControlModifier | Qt::KeypadModifier);
}

void TestAppWorkflow::finish_takes_both_enter_keys() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    open({"a.wav", "b.wav"});
    _window->show();
    QVERIFY(QTest::qWaitForWindowActive(_window.get()));
    pick("a.wav");
    QTest::keyClick(_window.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY(test::list_settled(*_window));
    QCOMPARE(record("a.wav")->status, DictationStatus::DONE);
    QCOMPARE(QFileInfo(media()->source()).fileName(), QStringLiteral("b.wav"));
}

// Nothing to finish before a dictation is loaded, nor once it has left the list.
void TestAppWorkflow::finish_needs_a_loaded_dictation() {
    open({"a.wav", "b.wav"});
    QAction* finish = test::window_action(*_window, "finish_and_next");
    QPushButton* button = named_child<QPushButton>(*_window, "action_finish_and_next_button");
    QVERIFY(!finish->isEnabled());
    QVERIFY(!button->isEnabled());
    pick("a.wav");
    QVERIFY(finish->isEnabled());
    QVERIFY(button->isEnabled());

    QMenu menu;
    table()->fill_context_menu(menu, path("a.wav"));
    for (QAction* entry : menu.actions()) {
        if (entry->text() == QStringLiteral("🗑  Supprimer de la liste"))
            entry->trigger();
    }
    QCOMPARE(table()->rowCount(), 1);
    QVERIFY(!finish->isEnabled());
    QVERIFY(!button->isEnabled());
}

void TestAppWorkflow::chosen_status_sets_and_clears_the_completion_time_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("kept");
    QTest::newRow("À faire") << QStringLiteral("À faire") << false;
    QTest::newRow("En cours") << QStringLiteral("En cours") << false;
    QTest::newRow("Suspendu") << QStringLiteral("Suspendu") << false;
    QTest::newRow("Terminé again") << QStringLiteral("Terminé") << true;
}

// Through the table's context menu; the list file follows at the next save.
void TestAppWorkflow::chosen_status_sets_and_clears_the_completion_time() {
    QFETCH(QString, status);
    QFETCH(bool, kept);
    open({"a.wav"});
    QVERIFY(!record("a.wav")->completed);
    QVERIFY(test::cell_tooltip(table(), 0, 7).isEmpty());

    choose_status("a.wav", QStringLiteral("Terminé"));
    QVERIFY(record("a.wav")->completed);
    const IsoDateTime first = *record("a.wav")->completed;
    QCOMPARE(test::cell_tooltip(table(), 0, 7), QStringLiteral("Terminé le ") + first.to_display());
    QVERIFY(test::save_list(*_window));
    QCOMPARE(dumped(list_entry("a.wav")["completed"]), dumped(first.to_iso().toStdString()));

    choose_status("a.wav", status);
    QCOMPARE(record("a.wav")->completed.has_value(), kept);
    if (kept) {
        QCOMPARE(*record("a.wav")->completed, first);
    } else {
        QVERIFY(test::cell_tooltip(table(), 0, 7).isEmpty());
    }
    QVERIFY(test::save_list(*_window));
    QCOMPARE(dumped(list_entry("a.wav")["completed"]),
             kept ? dumped(first.to_iso().toStdString()) : QStringLiteral("null"));
}

QTEST_MAIN(TestAppWorkflow)
#include "tst_app_workflow.moc"
