// Opening folders, reading and saving their list files, adding files, the counts in the
// status bar and the tree, and the recent submenu, driven through the main window.
#include "app/app_info.h"
#include "app/main_window.h"
#include "appearance/palette.h"
#include "dictation/core/list_file.h"
#include "dictation/ui/dictation_table.h"
#include "dictation/ui/folder_tree.h"
#include "settings/app_settings.h"
#include "support/app_fixture.h"
#include "support/scripted_prompter.h"
#include "support/table_cells.h"
#include "support/window_parts.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QWindow>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <sys/resource.h>

using namespace orvalis;
using test::find_action;
using test::q;
using test::read_file;
using test::write_file;

namespace {

// The window's parts, found as a user's tools would find them: by name.
DictationTable* table(QWidget* window) {
    // findChild() searches the whole tree below the window and gives null when no object has both
    // this type and this name. Renaming the widget therefore breaks the tests that go through
    // here.
    return window->findChild<DictationTable*>(QStringLiteral("dictation_table"));
}
FolderTree* tree(QWidget* window) {
    return window->findChild<FolderTree*>(QStringLiteral("folder_tree"));
}
QLabel* label(QWidget* window, const char* name) {
    return window->findChild<QLabel*>(QString::fromLatin1(name));
}
QStringList recent_folders(const MainWindow& window) {
    return test::folder_session(window)->recent_folders();
}
// QVERIFY needs a function returning void. When it fails, it marks the running test as failed but
// returns from this helper only, so the caller goes on. Success here does not mean that a file was
// written: the tests that save without a folder, or with a failing write, pass through it too.
void save(const MainWindow& window) {
    QVERIFY(test::save_list(window));
}

// One entry with just a path, a date and a status, so fields such as the author are absent. Both
// values go into the text together, so a "%2" in the path would stay as it is. The path is not
// escaped for JSON: it must hold no quotation mark or backslash.
QString entry(const QString& path, const char* status = "TODO") {
    return q("{'path': '%1', 'created': '2025-03-14T09:26:53', 'status': '%2'}")
        .arg(path, QString::fromLatin1(status));
}

// An empty list gives "[]", which is a valid list file and not the same as having none.
QByteArray list_of(const QStringList& entries) {
    return (QLatin1Char('[') + entries.join(QLatin1Char(',')) + QLatin1Char(']')).toUtf8();
}

// The first top-level item of the tree holds one node for each status, in the order to do, in
// progress, done, suspended. The tests rely on that order when they pick a node by its index, such
// as 3 for the suspended ones.
QStringList count_nodes(const FolderTree* tree) {
    QStringList texts;
    const QTreeWidgetItem* dictations = tree->topLevelItem(0);
    for (int i = 0; i < dictations->childCount(); ++i)
        texts << dictations->child(i)->text(0);
    return texts;
}

// Suspended dictations have no figure of their own and show only in the total: counts_text(5, 2,
// 1, 1) describes five files of which the fifth is suspended.
QString counts_text(int total, int done, int prog, int todo) {
    return QStringLiteral("  %1 fichier(s)  |  ✅ %2 terminé(s)  |  🔵 %3 en cours  |  📥 %4 à faire")
        .arg(total)
        .arg(done)
        .arg(prog)
        .arg(todo);
}

} // namespace

// Each test makes folders on disk, opens them in a real main window and then checks what the
// window shows against what the files hold. Dialogs are answered by the scripted prompter, which
// also records them, so a test can prove that a message appeared or that none did.
class TestAppFolders : public QObject {
    Q_OBJECT

    std::unique_ptr<test::AppFixture> _fixture;
    // Made anew for each test, so the recorded boxes and choosers start empty. The windows are
    // given a plain pointer to it; they are local to the tests and so are gone before cleanup()
    // resets it.
    std::unique_ptr<test::ScriptedPrompter> _dialogs;

    // These helpers stand outside the slots section because QtTest runs the private slots of the
    // class as tests.
    QString folder(const QString& name) const { return _fixture->folder(name); }
    QString audio(const QString& path) const { return _fixture->audio(path); }
    // To be called before the window is made, as the tests below do, so that the settings are
    // there when it starts.
    void settings(const QByteArray& json) const { _fixture->settings(json); }

private slots:
    void init() {
        _fixture = std::make_unique<test::AppFixture>();
        QVERIFY(_fixture->valid());
        _dialogs = std::make_unique<test::ScriptedPrompter>();
    }
    void cleanup() {
        _dialogs.reset();
        _fixture.reset();
    }

    void scan_lists_audio_files_in_name_order() {
        // The author set here is expected on each scanned file, in column 3 below.
        settings(q("{'general': {'author': 'Claire Dubois'}}").toUtf8());
        const QString dir = folder(QStringLiteral("Dictées mars"));
        // Created out of order on purpose. A capital extension and a leading dot do not keep a
        // file from being listed.
        for (const char* name : {"b.wav", "A.MP3", ".notes.mp3"})
            audio(dir + QLatin1Char('/') + QLatin1String(name));
        write_file(dir + QStringLiteral("/c.txt"), "texte");
        QDir(dir).mkdir(QStringLiteral("dossier.wav")); // a folder is no dictation
        QDir(dir).mkdir(QStringLiteral("Brouillons"));

        MainWindow window(_dialogs.get());
        test::open_folder(window, dir);

        // Columns are given by number throughout: 1 is the name, 3 the author, 7 the status.
        QCOMPARE(test::column_texts(table(&window), 1),
                 QStringList({".notes.mp3", "A.MP3", "b.wav"}));
        QCOMPARE(test::column_texts(table(&window), 7),
                 QStringList({"À faire", "À faire", "À faire"}));
        QCOMPARE(test::column_texts(table(&window), 3),
                 QStringList({"Claire Dubois", "Claire Dubois", "Claire Dubois"}));
        QCOMPARE(table(&window)->list()->files()[1].path, dir + QStringLiteral("/A.MP3"));
        QCOMPARE(label(&window, "folder_label")->text(), QStringLiteral("  📂  ") + dir);
        QCOMPARE(window.windowTitle(), QStringLiteral("Orvalis  1.2.0 – Dictées mars"));
        QCOMPARE(window.windowTitle(),
                 APP_NAME + QStringLiteral("  ") + APP_VERSION + QStringLiteral(" – Dictées mars"));
        QCOMPARE(test::list_path(&window), dir + QStringLiteral("/.orvalis.json"));
        QCOMPARE(tree(&window)->folder_root()->child(0)->text(0),
                 QStringLiteral("📂  Dictées mars (racine)"));
        // Three nodes: the root entry and the two subfolders. "dossier.wav" is missing from the
        // table but present here, since it is a folder whatever its name says.
        QCOMPARE(tree(&window)->folder_root()->childCount(), 3); // Brouillons, dossier.wav
        QCOMPARE(label(&window, "file_counts")->text(), counts_text(3, 0, 0, 3));
        QCOMPARE(recent_folders(window), QStringList{dir});
        // Scanning writes nothing into the folder.
        QVERIFY(!QFile::exists(test::list_path(&window)));
        QVERIFY(_dialogs->boxes.isEmpty());

        // Ctrl+S writes the list in its exact form as it was asked (the lengths measured
        // meanwhile come with the next save); it reads back equal.
        const QByteArray asked = ListFile::encode(table(&window)->list()->snapshot());
        const DictationList shown = table(&window)->list()->snapshot();
        // The snapshot holds pointers, so the records themselves are copied. They are compared
        // after the folder has been opened again, when the table's list has been filled anew.
        std::vector<DictationFile> saved;
        for (const auto& file : shown)
            saved.push_back(*file);
        find_action(&window, QStringLiteral("💾  Enregistrer la liste"))->trigger();
        QVERIFY(test::list_settled(window));
        QCOMPARE(read_file(test::list_path(&window)), asked);
        QVERIFY(read_file(test::list_path(&window)).startsWith("[\n  {\n    \"path\": \""));
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("✅  Liste sauvegardée."));
        // The folder now has a list file, so this time the rows come from it and no longer from a
        // scan. They must match the records copied before the save.
        test::open_folder(window, dir);
        QCOMPARE(table(&window)->list()->files().size(), saved.size());
        for (std::size_t i = 0; i < saved.size(); ++i) {
            QVERIFY(table(&window)->list()->files()[i] == saved[i]);
        }
        QVERIFY(_dialogs->boxes.isEmpty());
    }

    void names_are_shown_as_written() {
        // Markup, an ampersand and the title's modified mark, all in a folder's name.
        const QString dir = folder(QStringLiteral("<img src=x.png> <b>gras & [*] notes"));
        audio(dir + QStringLiteral("/<b>note.wav"));
        MainWindow window(_dialogs.get());
        window.winId(); // the title reaches the system only once the window exists
        test::open_folder(window, dir);

        QCOMPARE(label(&window, "folder_label")->text(), QStringLiteral("  📂  ") + dir);
        // With the text format left to Qt to guess, a folder name holding tags would be drawn as
        // markup, so the label must be set to plain text.
        QCOMPARE(label(&window, "folder_label")->textFormat(), Qt::PlainText);
        QCOMPARE(test::format_label(window)->textFormat(), Qt::PlainText);
        // Qt treats "[*]" in a window title as the place for the modified mark and takes it out.
        // The title is therefore read from the native window handle, where the mark has been dealt
        // with, and the name must still be complete there.
        QCOMPARE(window.windowHandle()->title(),
                 QStringLiteral("Orvalis  1.2.0 – <img src=x.png> <b>gras & [*] notes"));

        QAction* recent = test::recent_menu(window)->actions().at(0);
        // The menu shows the text without its shortcut marks, as iconText() gives it.
        QVERIFY2(recent->iconText().endsWith(QStringLiteral("<b>gras & [*] notes")),
                 qPrintable(recent->iconText()));
        // A tooltip is shown as rich text when it looks like markup. The same test is applied
        // here, and the text turned back if needed, so what is compared is what a user would read,
        // whichever form the tooltip takes.
        const QString tip = recent->toolTip();
        const QString tip_shown =
            Qt::mightBeRichText(tip) ? QTextDocumentFragment::fromHtml(tip).toPlainText() : tip;
        QCOMPARE(tip_shown, dir);
    }

    void scan_leaves_out_names_that_are_not_utf8() {
        const QString dir = folder(QStringLiteral("encodages"));
        audio(dir + QStringLiteral("/b.wav"));
        // Latin-1 names, as copied from an old system: no text names these files.
        for (const QByteArray& name : {QByteArray("/caf\xe9.wav"), QByteArray("/r\xe9union.mp3"),
                                       QByteArray("/not\xe9s.txt")}) {
            // Built as bytes and created with fopen(), because a QString cannot carry such a name.
            // The byte E9 is "é" in Latin-1, but in UTF-8 it opens a sequence of three bytes, and
            // the "." or letter after it makes the name invalid.
            const QByteArray path = QFile::encodeName(dir) + name;
            FILE* file = fopen(path.constData(), "w");
            QVERIFY(file);
            fclose(file);
        }
        MainWindow window(_dialogs.get());
        test::open_folder(window, dir);
        QCOMPARE(test::column_texts(table(&window), 1), QStringList{"b.wav"});
        // A name that had been listed with replacement characters would point at no file, and this
        // would find it.
        for (const DictationFile& file : table(&window)->list()->files())
            QVERIFY(QFileInfo::exists(file.path));
        // Told, counting the audio files alone, beside the counts rather than over them.
        window.show();
        // isVisible() is true only when the window around a widget is shown too, so the checks on
        // the labels need the window on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(label(&window, "status_notice"));
        // Three names were made and two are told: the text file would not have been listed under a
        // readable name either.
        QCOMPARE(label(&window, "status_notice")->text(),
                 QStringLiteral("2 fichiers audio ignorés : noms illisibles (encodage invalide)."));
        QVERIFY(label(&window, "status_notice")->isVisible());
        // A temporary message hides the ordinary widgets of a status bar while it shows. The
        // notice must therefore be a label of its own if the counts are to stay in view.
        QVERIFY(window.statusBar()->currentMessage().isEmpty());
        QVERIFY(label(&window, "file_counts")->isVisible());

        // A list file is the whole account of the folder: nothing is told then.
        save(window);
        test::open_folder(window, dir);
        QCOMPARE(test::column_texts(table(&window), 1), QStringList{"b.wav"});
        QVERIFY(!label(&window, "status_notice")->isVisible());
        QVERIFY(_dialogs->boxes.isEmpty());
    }

    void counts_follow_every_change() {
        const QString dir = folder(QStringLiteral("compte"));
        QStringList entries;
        // Two done and one of each other status. No two neighbouring figures are mixed up
        // unnoticed when done changes, and the fifth file shows in the total alone.
        const char* statuses[] = {"DONE", "DONE", "IN_PROGRESS", "TODO", "SUSPENDED"};
        for (int i = 0; i < 5; ++i)
            entries << entry(audio(dir + QStringLiteral("/%1.wav").arg(i)), statuses[i]);
        write_file(dir + QStringLiteral("/.orvalis.json"), list_of(entries));

        MainWindow window(_dialogs.get());
        // Before a folder is opened, the counts are there and read zero.
        QCOMPARE(label(&window, "file_counts")->text(), counts_text(0, 0, 0, 0));
        QCOMPARE(count_nodes(tree(&window)),
                 QStringList({"📥  À faire (0)", "🔵  En cours (0)", "✅  Terminées (0)",
                              "⏸  Suspendues (0)"}));

        test::open_folder(window, dir);
        QCOMPARE(label(&window, "file_counts")->text(), counts_text(5, 2, 1, 1));
        QCOMPARE(count_nodes(tree(&window)),
                 QStringList({"📥  À faire (1)", "🔵  En cours (1)", "✅  Terminées (2)",
                              "⏸  Suspendues (1)"}));

        // A status set through the context menu shows at once.
        table(&window)->set_file_status(table(&window)->list()->path_at(3), DictationStatus::DONE);
        // The file at index 3 was the only one to do: done goes from 2 to 3 and to do from 1 to 0,
        // while the total stays at 5.
        QCOMPARE(label(&window, "file_counts")->text(), counts_text(5, 3, 1, 0));
        QCOMPARE(count_nodes(tree(&window)).value(0), QStringLiteral("📥  À faire (0)"));

        // So does a removal, which the suspended count enters through the total.
        table(&window)->remove_file(table(&window)->list()->path_at(4));
        // The file at index 4 was the suspended one, so only the total moves, from 5 to 4.
        QCOMPARE(label(&window, "file_counts")->text(), counts_text(4, 3, 1, 0));
        QCOMPARE(count_nodes(tree(&window)).value(3), QStringLiteral("⏸  Suspendues (0)"));

        // Picking a dictation marks it in progress.
        table(&window)->selectRow(0);
        // The pick has to be worked through before the counts are read. Row 0 was done, so its
        // change to in progress takes done from 3 to 2 and brings in progress from 1 to 2.
        QVERIFY(test::list_settled(window));
        QCOMPARE(label(&window, "file_counts")->text(), counts_text(4, 2, 2, 0));

        // Adding files, and cancelling the dialog, both update the counts.
        const QString extra = audio(folder(QStringLiteral("ailleurs")) + QStringLiteral("/x.wav"));
        // The prompter hands these paths back as the user's choice, so they have to be set before
        // the action is triggered. An empty list stands for a cancelled dialog.
        _dialogs->files = {extra};
        test::trigger(window, "add_files");
        // The added file comes in as to do, at the end of the list: the total returns to 5 and to
        // do goes from 0 to 1.
        QCOMPARE(label(&window, "file_counts")->text(), counts_text(5, 2, 2, 1));
        QCOMPARE(table(&window)->list()->files().back().path, extra);
        _dialogs->files.clear();
        // Not yet counted.
        table(&window)->list()->edit(
            extra, [](DictationFile& file) { file.status = DictationStatus::DONE; });
        test::trigger(window, "add_files");
        // The edit went to the list directly and left the label behind. The cancelled dialog added
        // nothing, yet the counts were taken again: to do falls from 1 to 0 and done rises from 2
        // to 3.
        QCOMPARE(label(&window, "file_counts")->text(), counts_text(5, 3, 2, 0));
        QVERIFY(_dialogs->boxes.isEmpty());
    }

    void add_files_dialog_and_save() {
        settings(q("{'general': {'author': 'Léa'}}").toUtf8());
        const QString dir = folder(QStringLiteral("liste"));
        audio(dir + QStringLiteral("/a.wav"));
        const QString other = folder(QStringLiteral("autre"));
        const QString b = audio(other + QStringLiteral("/b.mp3"));
        const QString c = audio(other + QStringLiteral("/c.ogg"));

        MainWindow window(_dialogs.get());
        test::open_folder(window, dir);
        _dialogs->files = {b, c};
        test::trigger(window, "add_files");
        QCOMPARE(_dialogs->choosers.size(), 1);
        QCOMPARE(_dialogs->choosers[0].title, QStringLiteral("Ajouter des fichiers audio"));
        // Two semicolons separate the filters in a Qt file dialog, so the split gives the audio
        // filter first and the one for any file second.
        QCOMPARE(_dialogs->choosers[0].filter.split(QStringLiteral(";;")),
                 QStringList({"Fichiers audio (*.wav *.mp3 *.mp4 *.m4a *.ogg *.flac *.dss *.ds2 "
                              "*.opus *.amr *.3gp *.aac *.aiff *.aif *.wma)",
                              "Tous (*)"}));
        QCOMPARE(table(&window)->list()->files().size(), std::size_t(3));
        // Added files follow those already there, in the order they were chosen, and keep their
        // own folder's path instead of being copied in.
        QCOMPARE(table(&window)->list()->files()[1].path, b);
        QCOMPARE(table(&window)->list()->files()[2].path, c);
        // The author from the settings goes to files added by hand as well as to scanned ones.
        QCOMPARE(table(&window)->list()->files()[2].author, QStringLiteral("Léa"));

        save(window);
        const auto back = ListFile::read(test::list_path(&window), dir);
        QVERIFY(back.ok);
        QCOMPARE(back.files.size(), std::size_t(3));
        // A file from another folder survives saving and reading with its full path.
        QCOMPARE(back.files[2]->path, c);
    }

    void open_folder_dialog() {
        const QString dir = folder(QStringLiteral("choisi"));
        audio(dir + QStringLiteral("/a.wav"));
        MainWindow window(_dialogs.get());
        _dialogs->folder = dir;
        test::trigger(window, "open_folder");
        QCOMPARE(_dialogs->choosers.size(), 1);
        QCOMPARE(_dialogs->choosers[0].title, QStringLiteral("Ouvrir un dossier de dictées"));
        QCOMPARE(test::list_path(&window), dir + QStringLiteral("/.orvalis.json"));
        QCOMPARE(table(&window)->rowCount(), 1);

        // Cancelling changes nothing.
        _dialogs->folder.clear();
        test::trigger(window, "open_folder");
        QCOMPARE(test::list_path(&window), dir + QStringLiteral("/.orvalis.json"));
    }

    void list_file_is_the_whole_account() {
        const QString dir = folder(QStringLiteral("compte"));
        const QString a = audio(dir + QStringLiteral("/a.wav"));
        const QString b = audio(dir + QStringLiteral("/b.wav"));
        const QString gone = audio(dir + QStringLiteral("/c.wav"));
        // The entry of the file about to vanish stands between the other two, so the test also
        // shows that the remaining rows keep their order.
        write_file(dir + QStringLiteral("/.orvalis.json"),
                   list_of({entry(a, "DONE"), entry(gone), entry(b)}));
        // Removed only now, so the entry holds the path of a file that did exist.
        QVERIFY(QFile::remove(gone));
        audio(dir + QStringLiteral("/nouveau.wav")); // copied in after the list was written

        MainWindow window(_dialogs.get());
        test::open_folder(window, dir);
        // "nouveau.wav" is not shown although it lies in the folder: once there is a list file,
        // the folder is not scanned for more.
        QCOMPARE(test::column_texts(table(&window), 1), QStringList({"a.wav", "b.wav"}));
        QCOMPARE(test::column_texts(table(&window), 7), QStringList({"Terminé", "À faire"}));
        save(window);
        // The entry of the missing file stays in the list, hidden, until its file is back.
        const ListFile::ReadResult saved = ListFile::read(test::list_path(&window), dir);
        // Reading sorts the entries into those whose file exists and those whose file does not.
        // Three entries were written, so two and one must come back; a save that dropped the
        // hidden one would lose its status for good.
        QCOMPARE(saved.files.size(), std::size_t(2));
        QCOMPARE(saved.missing.size(), std::size_t(1));
        QCOMPARE(saved.missing[0]->path, gone);
        QVERIFY(test::files_label(window)->text().endsWith(
            QStringLiteral("  |  1 dictée gardée, fichier absent")));
        QVERIFY(_dialogs->boxes.isEmpty());
    }

    void empty_list_file() {
        const QString dir = folder(QStringLiteral("vide"));
        audio(dir + QStringLiteral("/a.wav"));
        write_file(dir + QStringLiteral("/.orvalis.json"), "[]");
        MainWindow window(_dialogs.get());
        test::open_folder(window, dir);
        // The folder does hold an audio file, but an empty list is a readable list and is taken at
        // its word. Only a missing or unreadable list file leads to a scan.
        QCOMPARE(table(&window)->rowCount(), 0);
        QVERIFY(_dialogs->boxes.isEmpty());
        save(window);
        // An empty list is written back as these two characters, without the line breaks of a list
        // with entries.
        QCOMPARE(read_file(test::list_path(&window)), QByteArray("[]"));
    }

    void save_without_a_folder_does_nothing() {
        MainWindow window(_dialogs.get());
        // There is no list path to write to yet. The save must pass quietly, with neither a
        // success message nor an error box.
        save(window);
        QVERIFY(window.statusBar()->currentMessage().isEmpty());
        QVERIFY(_dialogs->boxes.isEmpty());
        QVERIFY(QDir(_fixture->data()).isEmpty());
    }

    void reopening_drops_unsaved_changes() {
        const QString dir = folder(QStringLiteral("encore"));
        audio(dir + QStringLiteral("/a.wav"));
        MainWindow window(_dialogs.get());
        test::open_folder(window, dir);
        save(window);
        // This change lives in memory only; the file saved just before still says to do.
        table(&window)->set_file_status(table(&window)->list()->path_at(0), DictationStatus::DONE);
        // The root entry of the tree opens the folder again.
        // As the view reports a click on it.
        emit tree(&window)->itemClicked(tree(&window)->folder_root()->child(0), 0);
        // Opening the same folder again reads the file and does not ask about the change. Closing
        // the window, in the next test, does save it.
        QCOMPARE(test::column_texts(table(&window), 7), QStringList{"À faire"});
    }

    void closing_saves_the_list() {
        const QString dir = folder(QStringLiteral("fermer"));
        audio(dir + QStringLiteral("/a.wav"));
        {
            // The inner scope destroys the window before the file is read and before a second
            // window starts, so the two do not overlap.
            MainWindow window(_dialogs.get());
            test::open_folder(window, dir);
            table(&window)->set_file_status(table(&window)->list()->path_at(0),
                                            DictationStatus::SUSPENDED);
            // The save comes from closing alone: save() is not called in this test.
            window.close();
        }
        const auto back = ListFile::read(dir + QStringLiteral("/.orvalis.json"), dir);
        QVERIFY(back.ok);
        QCOMPARE(back.files.at(0)->status, DictationStatus::SUSPENDED);
        // The next start reopens it.
        MainWindow again(_dialogs.get());
        // No folder is opened by hand here. The second window finds it in what the first one
        // stored.
        QCOMPARE(test::list_path(&again), dir + QStringLiteral("/.orvalis.json"));
        QCOMPARE(test::column_texts(table(&again), 7), QStringList{"Suspendu"});
    }

    // The first row does not parse at all. The other two are valid JSON whose top level is not an
    // array, and they must be refused in the same way.
    void unreadable_list_file_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("not JSON") << QByteArray("{ceci n'est pas du JSON");
        QTest::newRow("object at the top") << q("{'entries': []}").toUtf8();
        QTest::newRow("number at the top") << QByteArray("42");
    }
    void unreadable_list_file() {
        QFETCH(QByteArray, text);
        const QString first = folder(QStringLiteral("premier"));
        audio(first + QStringLiteral("/a.wav"));
        audio(first + QStringLiteral("/b.wav"));
        const QString second = folder(QStringLiteral("second"));
        audio(second + QStringLiteral("/c.wav"));
        const QString db = second + QStringLiteral("/.orvalis.json");
        write_file(db, text);

        MainWindow window(_dialogs.get());
        // Opened first so that there are two rows which would still show if the failed read left
        // the old list in place.
        test::open_folder(window, first);
        QCOMPARE(table(&window)->rowCount(), 2);
        test::open_folder(window, second);

        QCOMPARE(_dialogs->boxes.size(), 1);
        QCOMPARE(_dialogs->boxes[0].title, QStringLiteral("Erreur"));
        QCOMPARE(_dialogs->boxes[0].icon, Prompter::Icon::Warning);
        QVERIFY(
            _dialogs->boxes[0].text.startsWith(QStringLiteral("Impossible de lire la liste :\n")));
        // The opening words take 30 characters, line break included, so a longer text means that
        // something follows them.
        QVERIFY(_dialogs->boxes[0].text.size() > 30);
        // It says where the unreadable list will be kept.
        QVERIFY(_dialogs->boxes[0].text.endsWith(QStringLiteral("\n") + db +
                                                 QStringLiteral(".illisible")));
        // The other steps of opening still ran; the first folder's rows are gone, and the
        // second folder's audio files show as if it had no list file.
        QCOMPARE(window.windowTitle(), QStringLiteral("Orvalis  1.2.0 – second"));
        QCOMPARE(recent_folders(window).value(0), second);
        QCOMPARE(test::column_texts(table(&window), 1), QStringList{"c.wav"});
        QCOMPARE(table(&window)->list()->files()[0].path, second + QStringLiteral("/c.wav"));
        QCOMPARE(label(&window, "file_counts")->text(), counts_text(1, 0, 0, 1));
        // Opening must not touch the unreadable file: it is still in place, byte for byte, until
        // the first save.
        QCOMPARE(read_file(db), text);

        // The first save keeps the unreadable file beside the new one and says where.
        _dialogs->boxes.clear();
        save(window);
        // The old content must be kept under the new name, since the save puts a fresh list in its
        // place.
        QCOMPARE(read_file(db + QStringLiteral(".illisible")), text);
        const auto saved = ListFile::read(db, second);
        QVERIFY(saved.ok);
        QCOMPARE(saved.files.size(), std::size_t(1));
        QCOMPARE(saved.files[0]->path, second + QStringLiteral("/c.wav"));
        QCOMPARE(_dialogs->boxes.size(), 1);
        QCOMPARE(_dialogs->boxes[0].icon, Prompter::Icon::Information);
        QVERIFY(_dialogs->boxes[0].text.contains(db + QStringLiteral(".illisible")));

        // Later saves write the list alone.
        _dialogs->boxes.clear();
        save(window);
        QVERIFY(_dialogs->boxes.isEmpty());
        // The audio file, the new list and the one copy: a second save must not add another copy.
        // The Hidden filter is needed because two of these names begin with a dot.
        QCOMPARE(QDir(second).entryList(QDir::Files | QDir::Hidden).size(), 3);
    }

    void unreadable_list_file_is_kept_when_the_backup_fails() {
        const QString dir = folder(QStringLiteral("second"));
        const QString db = dir + QStringLiteral("/.orvalis.json");
        write_file(db, "pas du JSON");
        // A folder takes the plain backup name and an older backup takes the one ending in "-2",
        // so "-3" is the first name left.
        QDir(dir).mkdir(QStringLiteral(".orvalis.json.illisible"));
        write_file(dir + QStringLiteral("/.orvalis.json.illisible-2"), "plus ancien");
        MainWindow window(_dialogs.get());
        test::open_folder(window, dir);
        // Clears the box that opening the unreadable list has raised.
        _dialogs->boxes.clear();
        save(window);
        // Taken names are skipped: the first free one holds the copy.
        QCOMPARE(read_file(db + QStringLiteral(".illisible-3")), QByteArray("pas du JSON"));
        // A backup from before must not be overwritten by a newer one.
        QCOMPARE(read_file(db + QStringLiteral(".illisible-2")), QByteArray("plus ancien"));
    }

    void unreadable_folder_keeps_the_previous_one() {
        const QString first = folder(QStringLiteral("premier"));
        audio(first + QStringLiteral("/a.wav"));
        QDir(first).mkdir(QStringLiteral("sous"));
        const QString removed = folder(QStringLiteral("supprimé"));

        MainWindow window(_dialogs.get());
        test::open_folder(window, first);
        // What the window shows is noted while the first folder is open, to be compared after the
        // failed attempt.
        const QString shown = label(&window, "folder_label")->text();
        const QString title = window.windowTitle();
        const int tree_nodes = tree(&window)->folder_root()->childCount();
        // Deleted once the window is up, so the path is well formed but can no longer be read.
        QVERIFY(QDir(removed).removeRecursively());

        test::open_folder(window, removed);
        QCOMPARE(_dialogs->boxes.size(), 1);
        QCOMPARE(_dialogs->boxes[0].title, QStringLiteral("Erreur"));
        QVERIFY(_dialogs->boxes[0].text.startsWith(
            QStringLiteral("Impossible d'ouvrir le dossier :\n")));
        QVERIFY(_dialogs->boxes[0].text.contains(removed));
        QCOMPARE(label(&window, "folder_label")->text(), shown);
        QCOMPARE(window.windowTitle(), title);
        QCOMPARE(test::list_path(&window), first + QStringLiteral("/.orvalis.json"));
        QCOMPARE(tree(&window)->folder_root()->childCount(), tree_nodes);
        QCOMPARE(table(&window)->rowCount(), 1);
        // A folder that could not be opened does not enter the recent ones either.
        QCOMPARE(recent_folders(window), QStringList{first});
    }

    void moved_folder_keeps_its_statuses() {
        const QString dir = folder(QStringLiteral("renommé"));
        audio(dir + QStringLiteral("/a.wav"));
        audio(dir + QStringLiteral("/b.wav"));
        // The entries carry the folder's former path. Their files are found again by name in the
        // folder now open, so the first two keep their statuses; the third has no file of its name
        // there.
        write_file(dir + QStringLiteral("/.orvalis.json"),
                   list_of({entry(QStringLiteral("/ancien/nom/a.wav"), "DONE"),
                            entry(QStringLiteral("/ancien/nom/b.wav"), "SUSPENDED"),
                            entry(QStringLiteral("/ancien/nom/perdu.wav"), "DONE")}));
        MainWindow window(_dialogs.get());
        test::open_folder(window, dir);
        QCOMPARE(test::column_texts(table(&window), 7), QStringList({"Terminé", "Suspendu"}));
        save(window);
        const auto back = ListFile::read(test::list_path(&window), QString());
        QCOMPARE(back.files.size(), std::size_t(2));
        // Saving writes the present path in place of the former one, so the next reading does not
        // depend on finding the file by name.
        QCOMPARE(back.files[0]->path, dir + QStringLiteral("/a.wav"));
        QCOMPARE(back.files[1]->status, DictationStatus::SUSPENDED);
    }

    void failed_save_leaves_list_and_file_whole() {
        const QString dir = folder(QStringLiteral("plein"));
        // Ten entries are enough to push the list file past the 500 bytes allowed below.
        for (int i = 0; i < 10; ++i)
            audio(dir + QStringLiteral("/%1.wav").arg(i));
        MainWindow window(_dialogs.get());
        test::open_folder(window, dir);
        // The lengths measured, so that none changes the list between the two saves.
        QTRY_VERIFY(std::all_of(
            table(&window)->list()->files().begin(), table(&window)->list()->files().end(),
            [](const DictationFile& file) {
                // The length is a JSON value that need not be a number before it is measured, so
                // its type is checked before it is read as one.
                return file.duration_s.is_number() && file.duration_s.get<double>() > 0.0;
            }));
        // The window's own list file, so the failing save below has nothing to merge.
        save(window);
        // The successful save has left its message. It is cleared so that an empty status bar at
        // the end proves that the failing save did not claim success.
        window.statusBar()->clearMessage();
        const QByteArray stored = read_file(test::list_path(&window));
        // If the file fitted into the limit set below, the second save would succeed and the test
        // would prove nothing.
        QVERIFY(stored.size() > 500);
        const std::vector<DictationFile> before = table(&window)->list()->files();

        rlimit old_limit{};
        QVERIFY(getrlimit(RLIMIT_FSIZE, &old_limit) == 0);
        // Writing past the size limit raises SIGXFSZ, which ends the process by default. With the
        // signal ignored, the write fails with an error instead, much as on a full disk.
        const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_limit;
        // Only the soft limit is lowered. The hard one stays as it was, so the process may raise
        // the soft limit again without special rights.
        limit.rlim_cur = 500;
        QVERIFY(setrlimit(RLIMIT_FSIZE, &limit) == 0);
        save(window);
        // Both settings hold for the whole process, so they are put back before the first
        // comparison that could leave the test early. A failed check inside save() returns from
        // that helper only and does not skip these lines.
        setrlimit(RLIMIT_FSIZE, &old_limit);
        std::signal(SIGXFSZ, old_handler);

        QCOMPARE(_dialogs->boxes.size(), 1);
        QCOMPARE(_dialogs->boxes[0].title, QStringLiteral("Erreur"));
        QCOMPARE(_dialogs->boxes[0].icon, Prompter::Icon::Critical);
        QVERIFY(_dialogs->boxes[0].text.startsWith(QStringLiteral("Sauvegarde impossible :\n")));
        // The stored list is the same to the last byte, so the failed write did not cut it short
        // or leave it half replaced.
        QCOMPARE(read_file(test::list_path(&window)), stored);
        QVERIFY(table(&window)->list()->files() == before);
        QVERIFY(window.statusBar()->currentMessage().isEmpty());
    }

    void recent_submenu() {
        MainWindow window(_dialogs.get());
        // Reads the menu afresh on each call, because its entries are replaced when the recent
        // folders change and actions kept from an earlier call could be gone.
        auto entries = [&] {
            QStringList rows;
            for (QAction* action : test::recent_menu(window)->actions()) {
                rows << (action->isSeparator() ? QStringLiteral("---") : action->text());
            }
            return rows;
        };
        // With no recent folder, the menu holds a single disabled entry in place of folders,
        // without the separator and the clearing entry.
        QCOMPARE(entries(), QStringList{"(aucun)"});
        QVERIFY(!test::recent_menu(window)->actions().at(0)->isEnabled());

        // Paths of exactly 60 and 61 characters.
        const QString base = _fixture->data() + QStringLiteral("/");
        // The names are padded to reach the length wanted, whatever the length of the temporary
        // folder's own path. This needs a base shorter than 60 characters.
        const QString sixty = folder(QString(60 - base.size(), QLatin1Char('s')));
        const QString sixty_one = folder(QString(61 - base.size(), QLatin1Char('l')));
        QCOMPARE(sixty.size(), 60);
        QCOMPARE(sixty_one.size(), 61);
        test::open_folder(window, sixty);
        test::open_folder(window, sixty_one);
        // The latest folder comes first. A path of 60 characters is shown whole; one of 61 is cut
        // to its last 57 behind an ellipsis, which makes 58 characters and keeps the end, where
        // the folder's name stands.
        QCOMPARE(entries(),
                 QStringList({QStringLiteral("📁  …") + sixty_one.right(57),
                              QStringLiteral("📁  ") + sixty, "---", "🗑  Effacer l'historique"}));
        QCOMPARE((QStringLiteral("…") + sixty_one.right(57)).size(), 58);
        // The tooltip gives the full path, the only place in the menu where the shortened one can
        // be read in full.
        QCOMPARE(test::recent_menu(window)->actions().at(0)->toolTip(), sixty_one);
        QCOMPARE(test::recent_menu(window)->actions().at(1)->toolTip(), sixty);
        QVERIFY(test::recent_menu(window)->toolTipsVisible());

        // Choosing an entry opens that folder and moves it to the front.
        test::recent_menu(window)->actions().at(1)->trigger();
        QCOMPARE(test::list_path(&window), sixty + QStringLiteral("/.orvalis.json"));
        QCOMPARE(entries().value(0), QStringLiteral("📁  ") + sixty);
        QCoreApplication::processEvents(); // old entries are released from the event loop

        // A folder that no longer exists drops out of the menu when it is next filled, as
        // when a folder opens.
        QVERIFY(QDir(sixty_one).removeRecursively());
        // Entry 0 is the folder already open. Opening it again is what makes the menu fill anew
        // and notice the deletion.
        test::recent_menu(window)->actions().at(0)->trigger();
        // One folder, the separator and the clearing entry are left.
        QCOMPARE(entries().size(), 3);

        find_action(&window, QStringLiteral("🗑  Effacer l'historique"))->trigger();
        QCOMPARE(entries(), QStringList{"(aucun)"});
        QVERIFY(recent_folders(window).isEmpty());
        // Read by a new settings object from the file, so the clearing has reached the disk. A
        // missing key would give the null passed as default, so the comparison also proves that an
        // empty array was stored.
        QVERIFY(AppSettings(_fixture->settings_path()).get("recent", nullptr) == Json::array());
        const QByteArray stored = read_file(_fixture->settings_path());
        QVERIFY(stored.contains("\"recent\": []"));
        QVERIFY(_dialogs->boxes.isEmpty());
    }
};

QTEST_MAIN(TestAppFolders)
#include "tst_app_folders.moc"
