// Picking a dictation in the table and stepping through the rows: the player loads it,
// the status bar names it, it becomes "En cours", auto-play, a deleted file, wrapping.

#include "app/elided_label.h"
#include "app/main_window.h"
#include "dictation/core/dictation_file.h"
#include "dictation/core/folder_listing.h"
#include "dictation/ui/dictation_table.h"
#include "dictation/ui/status_color.h"
#include "playback/ui/player_panel.h"
#include "playback/ui/waveform_widget.h"
#include "support/app_fixture.h"
#include "support/scripted_prompter.h"
#include "support/sound_server.h"
#include "support/table_cells.h"
#include "support/test_audio.h"
#include "support/window_parts.h"

#include <sndfile.h>

#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QAction>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <memory>

using namespace orvalis;

namespace {
// Upper bound in milliseconds for the waits on playback and loading. The QTRY macros return as
// soon as their condition holds, so only a failing check takes the full 15 seconds.
constexpr int WAIT = 15000;
} // namespace

// Each test drives a real MainWindow through its table, menus or buttons, then compares what the
// format label, the records, the counts and the playback engine say. init() builds a new fixture,
// folder and window for every test function and data row, so no test relies on another. A pick
// finishes in the background: a test has to let the list settle, through pick() or loaded_name(),
// before it reads what the pick changed.
class TestAppSelection : public QObject {
    Q_OBJECT

private:
    // Members are destroyed in reverse order, so the window goes before the prompter it points to
    // and before the fixture.
    std::unique_ptr<test::AppFixture> _fixture;
    // Kept for the whole run, as init() does not replace it: boxes recorded by an earlier test
    // stay in it until a test clears them.
    test::ScriptedPrompter _prompter;
    std::unique_ptr<MainWindow> _window;
    QString _folder;
    // Counts the model's layoutChanged signals. It means something only after the test that
    // connects it has set it back to 0.
    int _rows_rebuilt = 0;

    // Looked up on each call and not kept, because restart_with_settings() replaces the window and
    // a stored pointer would dangle.
    DictationTable* table() const {
        return _window->findChild<DictationTable*>(QStringLiteral("dictation_table"));
    }
    QLabel* format_label() const {
        return _window->findChild<QLabel*>(QStringLiteral("format_label"));
    }
    QLabel* file_counts() const {
        return _window->findChild<QLabel*>(QStringLiteral("file_counts"));
    }
    PlayerPanel* player() const { return test::player_panel(*_window); }
    PlayerController* controller() const { return test::player_controller(*_window); }
    QStatusBar* status_bar() const { return test::status_bar(*_window); }
    void next_file() const { test::trigger(*_window, "next_file"); }
    void prev_file() const { test::trigger(*_window, "previous_file"); }
    // The window of the next start, reading these settings.
    void restart_with_settings(const QByteArray& json) {
        // Reset first: assigning the new window directly would construct it while the old one
        // still lives. The settings have to be written before the constructor runs.
        _window.reset();
        _fixture->settings(json);
        _window = std::make_unique<MainWindow>(&_prompter);
    }

    // The folder holds a.wav, b.wav, c.wav and d.wav, opened in the window.
    void open_folder() {
        // The 2000 is the length in milliseconds that picking_loads_marks_and_names() expects the
        // engine to report.
        _fixture->audio_files(_folder, {"a.wav", "b.wav", "c.wav", "d.wav"}, 2000);
        test::open_folder(*_window, _folder);
        // A failed check in a helper returns from the helper only. The test is marked as failed,
        // but its next lines still run.
        QCOMPARE(table()->rowCount(), 4);
    }

    // Compares the record's file name and not the cell text, so it also finds names that the table
    // displays differently. The row holds only until the table is sorted or changed, so tests ask
    // again after a pick. Gives -1 when no row has the name.
    int row_of(const QString& name) const {
        for (int row = 0; row < table()->rowCount(); ++row) {
            if (test::shown_record(table(), row) &&
                test::shown_record(table(), row)->filename() == name)
                return row;
        }
        return -1;
    }

    // Once the pick's look is done.
    QString loaded_name() const {
        // The placeholder matches no file name used here, so a comparison fails with a message
        // that tells the cause.
        if (!test::list_settled(*_window))
            return QStringLiteral("(list thread busy)");
        return QFileInfo(controller()->engine()->source()).fileName();
    }

    // Reads the table's current row, where loaded_name() reads the engine. Stepping has to keep
    // the two in agreement.
    QString picked_name() const {
        const int row = table()->currentRow();
        return row < 0 ? QString() : test::shown_record(table(), row)->filename();
    }

    // Pick by selecting the row, as a click does.
    void pick(const QString& name) {
        // Checks that the row exists, selects it, waits for the background look, then requires the
        // engine to have the file as its source. Tests that expect a pick to be refused therefore
        // call selectRow() themselves.
        const int row = row_of(name);
        QVERIFY(row >= 0);
        table()->selectRow(row);
        QVERIFY(test::list_settled(*_window));
        QCOMPARE(loaded_name(), name);
    }

    // The menu title goes through shown_text() before it is compared, but the entry's text is
    // compared as it is, so callers must give its symbol and its two spaces exactly. Gives null
    // when nothing matches.
    QAction* lecture_action(const QString& text) const {
        for (QAction* menu : _window->menuBar()->actions()) {
            if (menu->menu() && test::shown_text(menu->text()) == QStringLiteral("Lecture")) {
                for (QAction* action : menu->menu()->actions()) {
                    if (action->text() == text)
                        return action;
                }
            }
        }
        return nullptr;
    }

private slots:
    // Checked here and not in each test, because Qt Test runs none of the test functions when
    // initTestCase() skips.
    void initTestCase() {
        // Played through a PulseAudio daemon of the test's own, on a null sink.
        ORVALIS_SKIP_WITHOUT_SOUND_SERVER();
    }
    void init() {
        // The fixture has to exist before the window, which is built on the folder and settings it
        // provides. The folder's accented name takes every test through a path that is not ASCII.
        _fixture = std::make_unique<test::AppFixture>();
        QVERIFY(_fixture->valid());
        _folder = _fixture->folder(QStringLiteral("dictées"));
        _window = std::make_unique<MainWindow>(&_prompter);
    }
    void cleanup() {
        // The reverse of init(): the window is destroyed while the fixture it ran on still exists.
        _window.reset();
        _fixture.reset();
    }

    void picking_loads_marks_and_names() {
        open_folder();
        // Connected after the folder is open, so that filling the table is not counted. The
        // connection ends with the model when the window is destroyed.
        connect(table()->model(), &QAbstractItemModel::layoutChanged, this,
                [this] { ++_rows_rebuilt; });
        _rows_rebuilt = 0;
        QVERIFY(format_label()->text().isEmpty());
        pick(QStringLiteral("b.wav"));
        QCOMPARE(format_label()->text(), QStringLiteral("  WAV  |  b.wav"));
        QCOMPARE(test::shown_record(table(), row_of(QStringLiteral("b.wav")))->status,
                 DictationStatus::IN_PROGRESS);
        // Asked for again after the pick, so the checks below hold wherever the row now stands.
        const int row = row_of(QStringLiteral("b.wav"));
        // Column 7 holds the status text, and column 1 the name.
        QCOMPARE(test::cell_text(table(), row, 7), QStringLiteral("En cours"));
        QVERIFY(file_counts()->text().contains(QStringLiteral("🔵 1 en cours")));
        // The rebuilt table keeps the picked row selected and current.
        QCOMPARE(table()->currentRow(), row);
        QCOMPARE(table()->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(_rows_rebuilt, 0); // the pick changed its own row only
        QCOMPARE(table()->selectionModel()->selectedRows().first().row(), row);
        // The player loads it and its waveform, and stays stopped.
        QTRY_COMPARE_WITH_TIMEOUT(controller()->engine()->duration(), qint64(2000), WAIT);
        QTRY_VERIFY_WITH_TIMEOUT(test::waveform_view(*player())->samples().has_value(), WAIT);
        QCOMPARE(controller()->engine()->state(), PlaybackEngine::State::Stopped);
    }

    // The label is two spaces, the extension in capitals, two spaces, a bar and the name. Only
    // what follows the last dot counts: "Dictée.v2.Flac" gives FLAC. "memo" and ".wav" have no
    // extension, which leaves the four spaces before the bar.
    void format_item_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::newRow("mp3") << QStringLiteral("Réunion.mp3")
                             << QStringLiteral("  MP3  |  Réunion.mp3");
        QTest::newRow("no extension") << QStringLiteral("memo") << QStringLiteral("    |  memo");
        QTest::newRow("leading dot only")
            << QStringLiteral(".wav") << QStringLiteral("    |  .wav");
        QTest::newRow("two dots") << QStringLiteral("Dictée.v2.Flac")
                                  << QStringLiteral("  FLAC  |  Dictée.v2.Flac");
        // A name may itself hold %1 and %2. They must come out unchanged and not be taken for
        // places to fill in when the label is put together.
        QTest::newRow("placeholders")
            << QStringLiteral("%1 et %2.wav") << QStringLiteral("  WAV  |  %1 et %2.wav");
    }
    void format_item() {
        QFETCH(QString, name);
        QFETCH(QString, text);
        const QString path = QDir(_folder).filePath(name);
        // The content is a short mono WAV whatever the name says, so "MP3" in the label can only
        // come from the name.
        QVERIFY(test::write_audio(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, 800,
                                  [](std::int64_t, int) { return 0.1; }));
        // Added to the list directly, without opening the folder, so the table holds this one row.
        QVERIFY(table()->list()->add(DictationFile(path)));
        pick(name);
        QCOMPARE(format_label()->text(), text);
    }

    // A name of 255 bytes is cut in its middle and leaves the pedal status in view; the
    // tooltip has it whole.
    void a_long_name_gives_way_to_the_pedal_status() {
        // 1 + 247 + 7 characters, all ASCII, make 255 bytes, the longest file name that common
        // file systems accept.
        const QString name =
            QStringLiteral("R") + QString(247, QLatin1Char('x')) + QStringLiteral("FIN.wav");
        QCOMPARE(name.toUtf8().size(), 255);
        const QString path = QDir(_folder).filePath(name);
        QVERIFY(test::write_audio(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, 800,
                                  [](std::int64_t, int) { return 0.1; }));
        QVERIFY(table()->list()->add(DictationFile(path)));
        _window->show();
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
        // Measured once the window is on screen and before the pick. A label that asked for room
        // for its whole text would widen the window, which the later comparison would catch.
        const int width = _window->width();
        auto* pedal = _window->findChild<QLabel*>(QStringLiteral("status_pedal_label"));
        QVERIFY(pedal);
        // Set by hand, so that the test needs no pedal and the text has a known length.
        pedal->setText(QStringLiteral("🦶 Pédalier: Pédalier connecté"));
        pick(name);
        QCOMPARE(format_label()->toolTip(), name);
        // text() keeps the whole name. The cut is made for display only, and shown_text() below
        // gives it.
        QCOMPARE(format_label()->text(), QStringLiteral("  WAV  |  ") + name);
        QTRY_VERIFY(pedal->isVisible());
        // Lets the layout take in the new text before positions and sizes are read.
        QCoreApplication::processEvents();
        QCOMPARE(_window->width(), width);
        const QRect bar = status_bar()->rect();
        // The label's rectangle in the status bar's own coordinates. It has to lie wholly inside
        // the bar, as a partly hidden status would not count as in view.
        const QRect shown(pedal->mapTo(status_bar(), QPoint(0, 0)), pedal->size());
        QVERIFY2(bar.contains(shown), qPrintable(QStringLiteral("pedal status at %1..%2 of %3")
                                                     .arg(shown.left())
                                                     .arg(shown.right())
                                                     .arg(bar.width())));
        // Being inside the bar is not enough: a label squeezed below its size hint would have its
        // own text cut.
        QVERIFY(pedal->width() >= pedal->sizeHint().width());
        // The cast is unchecked and relies on the window creating this label as an ElidedLabel, as
        // format_label() looks it up as a plain QLabel.
        const QString shown_text = static_cast<ElidedLabel*>(format_label())->shown_text();
        QVERIFY2(shown_text.startsWith(QStringLiteral("  WAV  |  Rxx")) &&
                     shown_text.endsWith(QStringLiteral("xxFIN.wav")) &&
                     shown_text.contains(QStringLiteral("…")),
                 qPrintable(shown_text));
    }

    // The last row starts with the status a pick gives, which must then simply stay.
    void a_done_dictation_is_in_progress_again_data() {
        QTest::addColumn<DictationStatus>("before");
        QTest::newRow("Terminé") << DictationStatus::DONE;
        QTest::newRow("Suspendu") << DictationStatus::SUSPENDED;
        QTest::newRow("En cours") << DictationStatus::IN_PROGRESS;
    }
    void a_done_dictation_is_in_progress_again() {
        QFETCH(DictationStatus, before);
        open_folder();
        // The path identifies the record through the whole test, whereas its row number may change
        // once its status does.
        const QString record = table()->shown_path(row_of(QStringLiteral("c.wav")));
        // As the table's menu sets it.
        table()->set_file_status(record, before);
        pick(QStringLiteral("c.wav"));
        QCOMPARE(test::listed(table(), record)->status, DictationStatus::IN_PROGRESS);
        const int row = row_of(QStringLiteral("c.wav"));
        QCOMPARE(test::cell_text(table(), row, 7), QStringLiteral("En cours"));
        QCOMPARE(test::cell_background(table(), row, 0),
                 QColor(status_color(test::listed(table(), record)->status)));
        // With "Terminé" as the starting status, this shows that the count went back from 1 to 0
        // and that the file is not counted under both.
        QVERIFY(file_counts()->text().contains(QStringLiteral("✅ 0 terminé(s)")));
        QVERIFY(file_counts()->text().contains(QStringLiteral("🔵 1 en cours")));
    }

    // The view selects a removed row's neighbour: that is no pick, with auto-play or not.
    void removing_the_picked_row_picks_nothing() {
        // With auto-play on, a neighbour taken for a pick would start to play, which makes the
        // mistake visible in the engine's state.
        restart_with_settings(R"({"general": {"auto_play": true}})");
        open_folder();
        const QString a = table()->shown_path(row_of(QStringLiteral("a.wav")));
        // Marked as done because a pick would turn it back to "En cours". A wrong pick of a.wav
        // thus shows in its status, and one of c.wav in the counts.
        table()->set_file_status(a, DictationStatus::DONE);
        pick(QStringLiteral("b.wav"));
        // The pick has started b.wav by auto-play. It is stopped here so that "Stopped" at the end
        // means that the removal started nothing.
        controller()->stop_playback();
        const QString counts = file_counts()->text();
        QMenu menu;
        // The menu is filled but not shown, and its entry is triggered by its text. If no entry
        // had that text, b.wav would stay and the next comparison would fail.
        table()->fill_context_menu(menu, table()->shown_path(row_of(QStringLiteral("b.wav"))));
        for (QAction* action : menu.actions()) {
            if (action->text() == QStringLiteral("🗑  Supprimer de la liste"))
                action->trigger();
        }
        QCOMPARE(row_of(QStringLiteral("b.wav")), -1);
        // Gives a wrong pick the time to take effect. Without the wait, the checks below could
        // pass too early.
        QVERIFY(test::list_settled(*_window));
        QCOMPARE(test::cell_text(table(), row_of(QStringLiteral("a.wav")), 7),
                 QStringLiteral("Terminé"));
        QCOMPARE(test::listed(table(), a)->status, DictationStatus::DONE);
        // Leaving the list does not unload the dictation: the engine keeps b.wav as its source.
        QCOMPARE(loaded_name(), QStringLiteral("b.wav"));
        QCOMPARE(controller()->engine()->state(), PlaybackEngine::State::Stopped);
        // One "En cours" fewer, as b.wav left the list; nothing else changed.
        QCOMPARE(file_counts()->text(),
                 QString(counts)
                     .replace(QStringLiteral("4 fichier"), QStringLiteral("3 fichier"))
                     .replace(QStringLiteral("1 en cours"), QStringLiteral("0 en cours")));
    }

    // Names show as they are: markup stays text, a direction mark shows as its code.
    void picked_names_show_as_they_are_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("markup") << QStringLiteral("<b>gras<font color=red size=6>ROUGE.wav")
                                << QStringLiteral("<b>gras<font color=red size=6>ROUGE.wav");
        // U+202E makes the text after it display from right to left, so this name would read as
        // "zzVAW.exe.wav" on screen.
        QTest::newRow("direction mark")
            << QString::fromUtf8("zz\u202Evaw.exe.WAV") << QStringLiteral("zz[U+202E]vaw.exe.WAV");
    }
    void picked_names_show_as_they_are() {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        _fixture->audio_files(_folder, {name}, 500);
        test::open_folder(*_window, _folder);
        QCOMPARE(test::cell_text(table(), 0, 1), shown);
        // Picked by its real name, as row_of() compares file names and not the text shown.
        pick(name);
        QCOMPARE(format_label()->text(), QStringLiteral("  WAV  |  ") + shown);
        // The tooltip as the toolkit renders it.
        QString tip = format_label()->toolTip();
        // Qt's tooltips make this same guess between plain and rich text. An escaped name comes
        // back whole from the conversion, while raw markup would lose its tags and fail the
        // comparison.
        if (Qt::mightBeRichText(tip)) {
            QTextDocument document;
            document.setHtml(tip);
            tip = document.toPlainText();
        }
        QCOMPARE(tip, shown);
    }

    // A list may name any file: the system's are not dictations and are never opened.
    void listed_system_file_is_not_opened() {
        const QString a = _fixture->audio(QDir(_folder).filePath(QStringLiteral("a.wav")), 500);
        // The folder's own list, written before the folder is opened. Its second entry lies
        // outside the folder, which the table shows with an arrow and the entry's directory.
        test::write_file(QDir(_folder).filePath(QStringLiteral(".orvalis.json")),
                         QStringLiteral("[{\"path\": \"%1\", \"created\": \"2025-03-14T09:26:53\"},"
                                        " {\"path\": \"/proc/self/status\", \"created\": "
                                        "\"2025-03-14T09:26:53\"}]")
                             .arg(a)
                             .toUtf8());
        test::open_folder(*_window, _folder);
        QCOMPARE(test::column_texts(table(), 1),
                 QStringList({"a.wav", QString::fromUtf8("↗ status  (/proc/self)")}));
        // Selected directly, because pick() would require the file to be loaded. The player is to
        // show its failure text while the engine's source stays empty.
        table()->selectRow(1);
        QVERIFY(test::list_settled(*_window));
        QTRY_COMPARE(test::error_label(*player())->text(), PlayerPanel::NOT_A_FILE_FAILURE);
        QVERIFY(controller()->engine()->source().isEmpty());
    }

    void a_deleted_file_is_reported_and_changes_nothing() {
        open_folder();
        pick(QStringLiteral("a.wav"));
        // The label and the counts are noted before the file is removed, to be compared after the
        // failed pick.
        const QString format = format_label()->text();
        const QString counts = file_counts()->text();
        const QString gone = QDir(_folder).filePath(QStringLiteral("c.wav"));
        const QString record = table()->shown_path(row_of(QStringLiteral("c.wav")));
        QCOMPARE(test::listed(table(), record)->status, DictationStatus::TODO);
        QVERIFY(QFile::remove(gone));

        // Drops the boxes of earlier steps, so that the count of 1 below is about this pick alone.
        _prompter.boxes.clear();
        // Not pick(), which would demand that c.wav be loaded. Here a.wav has to stay the loaded
        // one.
        table()->selectRow(row_of(QStringLiteral("c.wav")));
        // The file is looked for beside the window.
        QTRY_COMPARE(_prompter.boxes.size(), 1);
        QCOMPARE(_prompter.boxes[0].title, QStringLiteral("Fichier introuvable"));
        // As the system writes paths: backslashes on Windows, as in the folder label.
        QCOMPARE(_prompter.boxes[0].text,
                 QStringLiteral("Le fichier n'existe plus :\n") + native_path(gone));
        QCOMPARE(test::listed(table(), record)->status, DictationStatus::TODO);
        QCOMPARE(loaded_name(), QStringLiteral("a.wav"));
        QCOMPARE(format_label()->text(), format);
        QCOMPARE(file_counts()->text(), counts);
        QCOMPARE(table()->rowCount(), 4);
    }

    void a_failed_playback_shows_in_the_status_bar() {
        open_folder();
        const QString damaged = QDir(_folder).filePath(QStringLiteral("damaged.wav"));
        QFile out(damaged);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // 4096 equal bytes hold no WAV header, though the name ends in .wav. The file is closed
        // before it is added, so that all of it is on disk.
        out.write(QByteArray(4096, '\x42'));
        out.close();
        QVERIFY(table()->list()->add(DictationFile(damaged)));
        pick(QStringLiteral("damaged.wav"));
        // pick() has passed by now: the engine takes the damaged file as its source, and the test
        // looks for the failure only once playback is asked for.
        controller()->toggle_play();
        QTRY_VERIFY_WITH_TIMEOUT(controller()->failure().has_value(), WAIT);
        const QString shown = test::error_label(*player())->text();
        QVERIFY(shown.startsWith(QStringLiteral("Lecture impossible : ")));
        // One text in three places: the controller's failure, the panel's error label and the
        // status bar.
        QCOMPARE(shown, controller()->failure()->text());
        QCOMPARE(status_bar()->currentMessage(), shown);
        // Picking the next dictation clears it, and leaves other messages alone.
        pick(QStringLiteral("a.wav"));
        QVERIFY(!controller()->failure());
        QVERIFY(test::error_label(*player())->text().isEmpty());
        QVERIFY(status_bar()->currentMessage().isEmpty());
        // With no failure left to clear, the next pick must not touch the status bar, so this
        // message has to outlast it.
        status_bar()->showMessage(QStringLiteral("autre message"));
        pick(QStringLiteral("b.wav"));
        QCOMPARE(status_bar()->currentMessage(), QStringLiteral("autre message"));
    }

    void auto_play_starts_a_picked_dictation() {
        restart_with_settings(R"({"general": {"auto_play": true}})");
        open_folder();
        pick(QStringLiteral("d.wav"));
        QTRY_COMPARE_WITH_TIMEOUT(controller()->engine()->state(), PlaybackEngine::State::Playing,
                                  WAIT);
        // Waits until playback really moves, so that the next pick interrupts a dictation under
        // way.
        QTRY_VERIFY_WITH_TIMEOUT(controller()->engine()->position() > 0, WAIT);
        // Picking another while playing starts that one from the beginning.
        pick(QStringLiteral("a.wav"));
        QTRY_COMPARE_WITH_TIMEOUT(controller()->engine()->state(), PlaybackEngine::State::Playing,
                                  WAIT);
        // The limit is below the 2000 ms of the file but not 0, as a.wav has been running since
        // its pick.
        QVERIFY(controller()->engine()->position() < 1500);
    }

    // A command given right after a click, while the pick still looks at the folder beside
    // the window, is for the picked dictation: the one picked before never plays.
    void a_command_right_after_a_pick_acts_on_it() {
        open_folder();
        pick(QStringLiteral("a.wav"));
        // Collects the source's name at each change to Playing. Had a.wav started first, the list
        // would be a.wav, c.wav and not c.wav alone.
        QStringList played;
        PlaybackEngine* engine = controller()->engine();
        connect(engine, &PlaybackEngine::state_changed, this,
                [&played, engine](PlaybackEngine::State state) {
                    if (state == PlaybackEngine::State::Playing)
                        played << QFileInfo(engine->source()).fileName();
                });
        // Selected without pick(), which would wait for the look to finish and so miss the very
        // moment this test is about.
        table()->selectRow(row_of(QStringLiteral("c.wav")));
        test::window_action(*_window, "play_pause")->trigger();
        QVERIFY(test::list_settled(*_window));
        QCOMPARE(loaded_name(), QStringLiteral("c.wav"));
        QTRY_COMPARE_WITH_TIMEOUT(engine->state(), PlaybackEngine::State::Playing, WAIT);
        QCOMPARE(played, QStringList{QStringLiteral("c.wav")});
    }

    // The toolbar's play button shows what the panel's shows: pause while playing.
    void toolbar_play_button_follows_playback() {
        open_folder();
        pick(QStringLiteral("a.wav"));
        QPushButton* toolbar_play =
            _window->findChild<QPushButton*>(QStringLiteral("action_play_pause_button"));
        QVERIFY(toolbar_play);
        // The toolbar's texts end in the emoji variation selector and the panel's do not, so the
        // two pause literals below differ although they look alike.
        QCOMPARE(toolbar_play->text(), QStringLiteral("▶️"));
        QTest::mouseClick(toolbar_play, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(controller()->engine()->state(), PlaybackEngine::State::Playing,
                                  5000);
        // These checks and the click that follows have to fall within the 2000 ms of a.wav, as the
        // click pauses only what is still playing.
        QCOMPARE(test::play_button(*player())->text(), QStringLiteral("⏸"));
        QCOMPARE(toolbar_play->text(), QStringLiteral("⏸️"));
        // Paused from the panel.
        QTest::mouseClick(test::play_button(*player()), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(controller()->engine()->state(), PlaybackEngine::State::Paused,
                                  5000);
        QCOMPARE(toolbar_play->text(), QStringLiteral("▶️"));
    }

    void auto_play_needs_true() {
        // The string "true" is not the JSON boolean, and must leave auto-play off.
        restart_with_settings(R"({"general": {"auto_play": "true"}})");
        open_folder();
        // Automatic playback starts as the pick is taken: it would be playing by now.
        pick(QStringLiteral("d.wav"));
        QCOMPARE(controller()->engine()->state(), PlaybackEngine::State::Stopped);
    }

    void stepping_on_an_empty_table_does_nothing() {
        // No folder is opened here, so the table has no rows and both commands have nowhere to go.
        QSignalSpy picked(table(), &DictationTable::file_selected);
        next_file();
        prev_file();
        QCOMPARE(picked.count(), 0);
        QCOMPARE(table()->currentRow(), -1);
    }

    void stepping_without_a_current_row() {
        open_folder();
        // Opening a folder makes no row current. From there, forward takes the first row and back
        // takes the last.
        next_file();
        QCOMPARE(picked_name(), QStringLiteral("a.wav"));
        QCOMPARE(loaded_name(), QStringLiteral("a.wav"));
        // Both calls are needed: clearSelection() leaves the current index where it is, and
        // stepping would go on from it.
        table()->clearSelection();
        table()->setCurrentIndex(QModelIndex());
        prev_file();
        QCOMPARE(picked_name(), QStringLiteral("d.wav"));
        QCOMPARE(loaded_name(), QStringLiteral("d.wav"));
    }

    void stepping_moves_on_from_the_row_picked_last() {
        open_folder();
        pick(QStringLiteral("b.wav"));
        next_file();
        // loaded_name() waits for the list to settle, so each step is complete before the next one
        // is given.
        QCOMPARE(loaded_name(), QStringLiteral("c.wav"));
        next_file();
        QCOMPARE(loaded_name(), QStringLiteral("d.wav"));
        // Forward from the last row wraps to the first.
        next_file();
        QCOMPARE(loaded_name(), QStringLiteral("a.wav"));
        QCOMPARE(table()->currentRow(), 0);
        // Back from the first row wraps to the last.
        prev_file();
        QCOMPARE(loaded_name(), QStringLiteral("d.wav"));
        prev_file();
        QCOMPARE(loaded_name(), QStringLiteral("c.wav"));
        QCOMPARE(format_label()->text(), QStringLiteral("  WAV  |  c.wav"));
        // The walk has been through b, c, d and a, so all four were picked. Moving on does not
        // take "En cours" away from the ones left behind.
        for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav"})
            QCOMPARE(test::shown_record(table(), row_of(QString::fromLatin1(name)))->status,
                     DictationStatus::IN_PROGRESS);
    }

    // A selection that leaves no current row, as an assistive technology makes one.
    void stepping_from_a_row_picked_without_a_current_row_data() {
        QTest::addColumn<bool>("accessible");
        QTest::newRow("selection model") << false;
        QTest::newRow("accessibility") << true;
    }
    void stepping_from_a_row_picked_without_a_current_row() {
        QFETCH(bool, accessible);
        open_folder();
        const int row = row_of(QStringLiteral("b.wav"));
        // The starting point this test needs: the selection made below must be what gives the
        // table a current row.
        QCOMPARE(table()->currentRow(), -1);
        if (accessible) {
            QAccessibleInterface* view = QAccessible::queryAccessibleInterface(table());
            QVERIFY(view && view->tableInterface());
            QVERIFY(view->tableInterface()->selectRow(row));
        } else {
            // select() on the selection model does not move the current index, unlike selectRow()
            // on the table. The Rows flag widens the one cell to its whole row.
            table()->selectionModel()->select(table()->model()->index(row, 1),
                                              QItemSelectionModel::ClearAndSelect |
                                                  QItemSelectionModel::Rows);
        }
        QCOMPARE(loaded_name(), QStringLiteral("b.wav"));
        // The table has made the selected row current, which is what lets the next step go to
        // c.wav and not start again from the first row.
        QCOMPARE(table()->currentRow(), row);
        next_file();
        QCOMPARE(loaded_name(), QStringLiteral("c.wav"));
        // The second step back counts from the row the first one made current, without waiting for
        // its load: c, then b, then a.
        prev_file();
        prev_file();
        QCOMPARE(loaded_name(), QStringLiteral("a.wav"));
    }

    void stepping_follows_the_rows_as_shown() {
        open_folder();
        // Column 1 is the name, so the rows now run d, c, b, a. Forward from no current row takes
        // d.wav at the top, whereas the order of the names would give a.wav.
        table()->sortByColumn(1, Qt::DescendingOrder);
        QCOMPARE(test::shown_record(table(), 0)->filename(), QStringLiteral("d.wav"));
        next_file();
        QCOMPARE(loaded_name(), QStringLiteral("d.wav"));
        next_file();
        QCOMPARE(loaded_name(), QStringLiteral("c.wav"));
        prev_file();
        QCOMPARE(loaded_name(), QStringLiteral("d.wav"));
    }

    void menu_commands_step() {
        open_folder();
        QAction* next = lecture_action(QStringLiteral("⬇  Fichier suivant"));
        QAction* prev = lecture_action(QStringLiteral("⬆  Fichier précédent"));
        QVERIFY(next && prev);
        pick(QStringLiteral("c.wav"));
        // From c.wav, one step forward gives d.wav, and two steps back give c.wav and then b.wav.
        next->trigger();
        QCOMPARE(loaded_name(), QStringLiteral("d.wav"));
        prev->trigger();
        prev->trigger();
        QCOMPARE(loaded_name(), QStringLiteral("b.wav"));
    }

    void the_only_row_is_not_picked_again() {
        QVERIFY(test::write_tone_wav(QDir(_folder).filePath(QStringLiteral("seule.wav")), 1000));
        test::open_folder(*_window, _folder);
        QCOMPARE(table()->rowCount(), 1);
        next_file();
        QCOMPARE(loaded_name(), QStringLiteral("seule.wav"));
        // Attached after the first step, whose pick is wanted. With one row, both directions wrap
        // onto that row, and no further signal may come.
        QSignalSpy picked(table(), &DictationTable::file_selected);
        next_file();
        prev_file();
        QCOMPARE(picked.count(), 0);
    }

    void the_table_scrolls_to_the_target() {
        // The numbers are padded to two digits, n00.wav to n59.wav, so that sorting by name keeps
        // them in numeric order.
        for (int i = 0; i < 60; ++i)
            QVERIFY(test::write_tone_wav(
                QDir(_folder).filePath(QStringLiteral("n%1.wav").arg(i, 2, 10, QLatin1Char('0'))),
                200));
        test::open_folder(*_window, _folder);
        // Shown and exposed first, as the viewport has its real size, and scrolling its meaning,
        // only once the window is laid out on screen.
        _window->show();
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
        prev_file(); // wraps to the last row, far below
        const int last = table()->rowCount() - 1;
        QCOMPARE(table()->currentRow(), last);
        const QRect cell = test::cell_rect(table(), last, 1);
        // Intersecting is enough: the target row may be cut by the viewport's edge, but may not be
        // out of view.
        QVERIFY(table()->viewport()->rect().intersects(cell));
    }
};

QTEST_MAIN(TestAppSelection)
#include "tst_app_selection.moc"
