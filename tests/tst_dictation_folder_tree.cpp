// The folder tree: its fixed nodes and counts, the folder listing order shared with the
// folder scan, and what a click on each kind of node does.
#include "dictation/core/folder_listing.h"
#include "dictation/ui/folder_tree.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

using namespace orvalis;

namespace {

// Labels come from column 0 of the direct children, in display order. Deeper descendants are not
// visited, so a test that cares about them has to check childCount() itself.
QStringList child_texts(const QTreeWidgetItem* node) {
    QStringList texts;
    for (int i = 0; i < node->childCount(); ++i)
        texts << node->child(i)->text(0);
    return texts;
}

QStringList names(const std::vector<FolderEntry>& entries) {
    QStringList result;
    for (const auto& entry : entries)
        result << entry.name;
    return result;
}

// The view's report of a click on the node.
void click(FolderTree* tree, QTreeWidgetItem* item) {
    // Emitting the view's own signal runs the connected handler before this returns, without a
    // shown window or a mouse position. The reopening test below needs the real mouse path and
    // does not use this helper.
    emit tree->itemClicked(item, 0);
}

// Leaves an empty file at the path. QVERIFY returns from this helper alone: a failed open marks
// the test as failed, but the caller's body still continues.
void touch(const QString& path) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

} // namespace

// Qt Test runs init() and cleanup() around each test function and around each data row, so no
// folder or tree carries over from one case to the next.
class TestDictationFolderTree : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;
    // Declared after _dir, so it is also destroyed first if cleanup() has not run.
    std::unique_ptr<FolderTree> _tree;

private slots:
    void init() {
        _dir = std::make_unique<QTemporaryDir>();
        QVERIFY(_dir->isValid());
        _tree = std::make_unique<FolderTree>();
    }
    void cleanup() {
        // The tree goes before the folder it lists, the reverse of the order in init().
        _tree.reset();
        _dir.reset();
    }

    // The platform is a column rather than the host's own, so the Windows order is checked on
    // Linux and the reverse. Expected lists follow code points: '.' (2E), 'A' (41), 'Z' (5A), '_'
    // (5F), 'a' (61), 'é' (E9). In the astral row U+1F3A4 is stored as the units D83C DFA4;
    // comparing units would put it before U+FF01, since D83C is less than FF01, while by code
    // point it comes after.
    void name_order_data() {
        QTest::addColumn<Platform>("platform");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("sorted");
        const QStringList mixed = {"b.wav", "A.MP3", ".notes.mp3", "a.wav", "_x", "Z", "é", "e"};
        QTest::newRow("linux") << Platform::Linux << mixed
                               << QStringList{".notes.mp3", "A.MP3", "Z", "_x",
                                              "a.wav",      "b.wav", "e", "é"};
        QTest::newRow("macos") << Platform::MacOS << mixed
                               << QStringList{".notes.mp3", "A.MP3", "Z", "_x",
                                              "a.wav",      "b.wav", "e", "é"};
        // The position of "_x" shows that case is folded downwards: '_' (5F) comes before 'a'
        // (61), but would follow 'A' (41) if names were raised to upper case. "A.MP3" precedes
        // "a.wav" because 'm' is less than 'w', and "é" stays last because accents are not folded
        // to their base letter.
        QTest::newRow("windows ignores case")
            << Platform::Windows << mixed
            << QStringList{".notes.mp3", "_x", "A.MP3", "a.wav", "b.wav", "e", "Z", "é"};
        // Past U+FFFF names sort by code point, not by UTF-16 unit.
        QTest::newRow("astral after private use")
            << Platform::Linux
            << QStringList{QString::fromUtf8("\xF0\x9F\x8E\xA4"), QString(QChar(0xFF01))}
            << QStringList{QString(QChar(0xFF01)), QString::fromUtf8("\xF0\x9F\x8E\xA4")};
        // When one name is the start of the other, the shorter one comes first.
        QTest::newRow("prefix first")
            << Platform::Linux << QStringList{"ab", "a"} << QStringList{"a", "ab"};
    }
    void name_order() {
        QFETCH(Platform, platform);
        QFETCH(QStringList, names);
        QFETCH(QStringList, sorted);
        std::vector<FolderEntry> entries;
        for (const QString& name : names)
            entries.push_back({name, false});
        sort_entries(entries, platform);
        // The fetched list called names hides the helper of the same name, hence the leading "::".
        QCOMPARE(::names(entries), sorted);
        // Neighbours are compared both ways, so name_less must be strict: true forwards, false
        // backwards. The eight mixed names give seven pairs. Writing the bound as i + 1 keeps the
        // last index inside the list.
        for (int i = 0; i + 1 < sorted.size(); ++i) {
            QVERIFY(name_less(sorted[i], sorted[i + 1], platform));
            QVERIFY(!name_less(sorted[i + 1], sorted[i], platform));
        }
    }

    // The two functions treat case differently: name_extension() returns the extension as written,
    // dot included, while is_audio_name() ignores case. "A.MP3" therefore gives ".MP3" and still
    // counts as audio.
    void extensions_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<bool>("audio");
        QTest::newRow("wav") << "b.wav"
                             << ".wav" << true;
        QTest::newRow("upper case") << "A.MP3"
                                    << ".MP3" << true;
        // A leading dot does not start an extension, but a later one does: ".notes.mp3" gives
        // ".mp3".
        QTest::newRow("hidden with extension") << ".notes.mp3"
                                               << ".mp3" << true;
        // Here the sole dot is the leading one, so the whole name is a stem and the file is not
        // taken for audio.
        QTest::newRow("dot first only") << ".wav"
                                        << "" << false;
        // A dot with nothing after it gives an empty extension, not ".".
        QTest::newRow("dot last") << "memo."
                                  << "" << false;
        QTest::newRow("none") << "memo"
                              << "" << false;
        // The last dot decides, so ".tar" belongs to the stem.
        QTest::newRow("two dots") << "x.tar.FLAC"
                                  << ".FLAC" << true;
        // Having an extension is not enough to be audio: the two columns are independent.
        QTest::newRow("text") << "c.txt"
                              << ".txt" << false;
        // The recorders' formats, then phone and messaging recordings.
        for (const char* ext : {"ds2", "dss", "m4a", "mp4", "ogg", "flac", "opus", "amr", "3gp",
                                "aac", "aiff", "aif", "wma"})
            QTest::newRow(ext) << QStringLiteral("a.%1").arg(QLatin1String(ext))
                               << QStringLiteral(".%1").arg(QLatin1String(ext)) << true;
        QTest::newRow("upper-case phone recording") << "Appel.AMR"
                                                    << ".AMR" << true;
        // The loop above accepts "mp4", so a container that can hold video is not refused as such;
        // what counts is whether the extension is among the accepted ones.
        QTest::newRow("video is not listed") << "a.webm"
                                             << ".webm" << false;
        QTest::newRow("playlist is not listed") << "a.m3u8"
                                                << ".m3u8" << false;
    }
    void extensions() {
        QFETCH(QString, name);
        QFETCH(QString, extension);
        QFETCH(bool, audio);
        QCOMPARE(name_extension(name), extension);
        QCOMPARE(is_audio_name(name), audio);
    }

    // The vector starts with a stale entry, so the check that it is empty proves that a failed
    // listing clears its output instead of leaving the previous folder's names in it.
    void listing_failures() {
        std::vector<FolderEntry> entries{{QStringLiteral("old"), false}};
        QString error;
        QVERIFY(!list_folder(_dir->filePath(QStringLiteral("absent")), entries, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(entries.empty());
        touch(_dir->filePath(QStringLiteral("file")));
        // Cleared so that the next check can be met only by a message from the second call. This
        // time the path exists but is a regular file.
        error.clear();
        QVERIFY(!list_folder(_dir->filePath(QStringLiteral("file")), entries, &error));
        QVERIFY(!error.isEmpty());
    }

    void names_that_are_not_utf8_are_left_out() {
#ifdef Q_OS_WIN
        QSKIP("Windows names are UTF-16 and always read back");
#else
        // "café.wav" written in Latin-1, and a folder named the same way.
        const QByteArray dir = QFile::encodeName(_dir->path());
        // The names are built as raw bytes and opened with fopen, because a QString path would be
        // encoded on its way to the system and could not produce a lone E9 byte. That byte
        // followed by '.' is not valid UTF-8. AutoCloseHandle makes the QFile close the C handle.
        for (const QByteArray& name : {QByteArray("caf\xe9.wav"), QByteArray("b.wav")}) {
            QFile file;
            QVERIFY(file.open(fopen((dir + '/' + name).constData(), "w"), QIODevice::WriteOnly,
                              QFileDevice::AutoCloseHandle));
        }
        QCOMPARE(::mkdir((dir + "/archiv\xe9").constData(), 0700), 0);
        // An accented folder name in valid UTF-8, to show that the test is on the encoding and not
        // on ASCII.
        QVERIFY(QDir().mkdir(_dir->filePath(QStringLiteral("été"))));

        std::vector<FolderEntry> entries;
        std::vector<FolderEntry> unnamed;
        // Undecodable names do not make the listing fail: it returns true and puts them in the
        // separate vector.
        QVERIFY(list_folder(_dir->path(), entries, nullptr, Platform::Linux, &unnamed));
        QCOMPARE(names(entries), QStringList({"b.wav", "été"}));
        QCOMPARE(unnamed.size(), std::size_t(2));
        // Decoding put U+FFFD in place of the bad byte, so the name no longer leads back to the
        // file on disk. That is why such entries cannot be offered for opening.
        for (const FolderEntry& entry : unnamed) {
            QVERIFY(entry.name.contains(QChar::ReplacementCharacter));
            QVERIFY(!QFileInfo::exists(_dir->filePath(entry.name)));
        }
        // Without a place for them they are left out all the same.
        QVERIFY(list_folder(_dir->path(), entries, nullptr));
        QCOMPARE(names(entries), QStringList({"b.wav", "été"}));
        // The tree offers no folder it could not open.
        QVERIFY(_tree->set_root_folder(_dir->path()));
        // Two children: the row for the root itself and "été". "b.wav" is no folder, and the badly
        // encoded folder is left out.
        QCOMPARE(_tree->folder_root()->childCount(), 2);
#endif
    }

    // Stored paths use forward slashes on all three platforms; the conversion concerns display on
    // Windows, where both leading slashes of a share become backslashes too.
    void native_paths_data() {
        QTest::addColumn<Platform>("platform");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("shown");
        QTest::newRow("linux") << Platform::Linux << "/home/claire/Dictées/a.wav"
                               << "/home/claire/Dictées/a.wav";
        QTest::newRow("macos") << Platform::MacOS << "/Users/claire/a.wav"
                               << "/Users/claire/a.wav";
        QTest::newRow("windows") << Platform::Windows << "C:/Users/Claire/Dictées/a.wav"
                                 << "C:\\Users\\Claire\\Dictées\\a.wav";
        QTest::newRow("windows share") << Platform::Windows << "//serveur/partage/a.wav"
                                       << "\\\\serveur\\partage\\a.wav";
    }
    void native_paths() {
        QFETCH(Platform, platform);
        QFETCH(QString, path);
        QFETCH(QString, shown);
        QCOMPARE(native_path(path, platform), shown);
    }

    void default_nodes() {
        QCOMPARE(_tree->headerItem()->text(0), QStringLiteral("Arbre de dictées"));
        QCOMPARE(_tree->columnCount(), 1);
        QCOMPARE(_tree->minimumWidth(), 200);
        QCOMPARE(_tree->maximumWidth(), 280);
        QCOMPARE(_tree->topLevelItemCount(), 3);

        QTreeWidgetItem* dictations = _tree->topLevelItem(0);
        QCOMPARE(dictations->text(0), QStringLiteral("📋  Dictées"));
        QVERIFY(dictations->isExpanded());
        QCOMPARE(child_texts(dictations), QStringList({"📥  À faire (0)", "🔵  En cours (0)",
                                                       "✅  Terminées (0)", "⏸  Suspendues (0)"}));
        const QStringList filters = {"filter:TODO", "filter:IN_PROGRESS", "filter:DONE",
                                     "filter:SUSPENDED"};
        // A filter node keeps its key in the same role where folder nodes keep their path, so a
        // click handler has to tell the two kinds apart.
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(dictations->child(i)->data(0, Qt::UserRole).toString(), filters[i]);
        }
        // The group heading carries no value at all, which differs from carrying an empty string.
        QVERIFY(!dictations->data(0, Qt::UserRole).isValid());

        // A blank row used as spacing; with no item flags it can be neither selected nor enabled.
        QTreeWidgetItem* gap = _tree->topLevelItem(1);
        QCOMPARE(gap->text(0), QString());
        QCOMPARE(gap->flags(), Qt::NoItemFlags);

        QCOMPARE(_tree->topLevelItem(2), _tree->folder_root());
        QCOMPARE(_tree->folder_root()->text(0), QStringLiteral("📨  Répertoires"));
        QVERIFY(_tree->folder_root()->isExpanded());
        QCOMPARE(_tree->folder_root()->childCount(), 0);
    }

    void counts() {
        // The statuses are given in another order than the nodes show them, and DONE has a count
        // of its own, so a label filled by position would show the wrong number.
        _tree->update_stats({{DictationStatus::TODO, 1},
                             {DictationStatus::IN_PROGRESS, 1},
                             {DictationStatus::SUSPENDED, 1},
                             {DictationStatus::DONE, 2}});
        QCOMPARE(child_texts(_tree->topLevelItem(0)),
                 QStringList({"📥  À faire (1)", "🔵  En cours (1)", "✅  Terminées (2)",
                              "⏸  Suspendues (1)"}));
        // A status the map lacks counts 0.
        _tree->update_stats({{DictationStatus::DONE, 7}});
        QCOMPARE(child_texts(_tree->topLevelItem(0)),
                 QStringList({"📥  À faire (0)", "🔵  En cours (0)", "✅  Terminées (7)",
                              "⏸  Suspendues (0)"}));
    }

    // The layout holds one case per rule: a grandchild ("2024"), a hidden folder, a plain file, a
    // link to a folder and a link to a file. "cible" lies beside the listed folder, so it can
    // appear only through its link.
    void shows_one_level_of_subfolders() {
        QDir base(_dir->path());
        QVERIFY(base.mkpath(QStringLiteral("Dictées mars/archives/2024")));
        QVERIFY(base.mkpath(QStringLiteral("Dictées mars/.cache")));
        QVERIFY(base.mkpath(QStringLiteral("Dictées mars/Brouillons")));
        QVERIFY(base.mkpath(QStringLiteral("cible")));
        const QString folder = base.filePath(QStringLiteral("Dictées mars"));
        touch(folder + QStringLiteral("/a.wav"));
        QVERIFY(
            QFile::link(base.filePath(QStringLiteral("cible")), folder + QStringLiteral("/lien")));
        QVERIFY(QFile::link(folder + QStringLiteral("/a.wav"),
                            folder + QStringLiteral("/lien-fichier")));

        QString error;
        QVERIFY(_tree->set_root_folder(folder, &error));
        // "Brouillons" precedes "archives" because 'B' (42) is less than 'a' (61) in the
        // case-sensitive order. The link to a folder is shown under its own name; the link to a
        // file is not shown.
        QCOMPARE(
            child_texts(_tree->folder_root()),
            QStringList({"📂  Dictées mars (racine)", "📁  Brouillons", "📁  archives", "📁  lien"}));
        QCOMPARE(_tree->folder_root()->child(0)->data(0, Qt::UserRole).toString(), folder);
        QCOMPARE(_tree->folder_root()->child(2)->data(0, Qt::UserRole).toString(),
                 folder + QStringLiteral("/archives"));
        // "archives" does contain "2024", yet its node has no child: deeper levels are reached by
        // opening the subfolder as the new root.
        for (int i = 0; i < _tree->folder_root()->childCount(); ++i)
            QCOMPARE(_tree->folder_root()->child(i)->childCount(), 0);
        QVERIFY(_tree->folder_root()->isExpanded());

        // Showing another folder replaces every node.
        QVERIFY(_tree->set_root_folder(folder + QStringLiteral("/archives")));
        QCOMPARE(child_texts(_tree->folder_root()),
                 QStringList({"📂  archives (racine)", "📁  2024"}));
    }

    // The new folder must be read successfully before the old nodes are discarded; clearing first
    // would leave an empty tree after a failure.
    void unreadable_folder_leaves_the_tree_as_it_was() {
        QVERIFY(QDir(_dir->path()).mkdir(QStringLiteral("sous")));
        QVERIFY(_tree->set_root_folder(_dir->path()));
        const QStringList before = child_texts(_tree->folder_root());
        QString error;
        QVERIFY(!_tree->set_root_folder(_dir->filePath(QStringLiteral("absent")), &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(child_texts(_tree->folder_root()), before);
    }

    void clicks() {
        QVERIFY(QDir(_dir->path()).mkdir(QStringLiteral("sous")));
        QVERIFY(_tree->set_root_folder(_dir->path()));
        QSignalSpy spy(_tree.get(), &FolderTree::folder_changed);

        // Nodes that name no folder do nothing, even when a relative folder of that name
        // exists in the working directory.
        QDir::setCurrent(_dir->path());
        // Made after the tree was filled, so it gets no node. It makes the filter key a valid
        // relative path: a handler that merely tested whether the folder exists would report it.
        QVERIFY(QDir().mkdir(QStringLiteral("filter:TODO")));
        click(_tree.get(), _tree->topLevelItem(0));
        click(_tree.get(), _tree->topLevelItem(0)->child(0));
        click(_tree.get(), _tree->topLevelItem(1));
        click(_tree.get(), _tree->folder_root());
        QCOMPARE(spy.count(), 0);

        click(_tree.get(), _tree->folder_root()->child(0));
        QCOMPARE(spy.count(), 1);
        // takeFirst() also removes the record, so later counts start again from zero.
        QCOMPARE(spy.takeFirst().at(0).toString(), _dir->path());

        // Looked up by label, which keeps the test independent of where the node is sorted.
        QTreeWidgetItem* sub = nullptr;
        for (int i = 0; i < _tree->folder_root()->childCount(); ++i) {
            if (_tree->folder_root()->child(i)->text(0) == QStringLiteral("📁  sous"))
                sub = _tree->folder_root()->child(i);
        }
        QVERIFY(sub);
        click(_tree.get(), sub);
        QCOMPARE(spy.takeFirst().at(0).toString(), _dir->filePath(QStringLiteral("sous")));

        // A folder removed since the tree was filled.
        QVERIFY(QDir(_dir->filePath(QStringLiteral("sous"))).removeRecursively());
        // The tree has not been refilled, so the node pointer is still valid although its folder
        // is gone. Silence here means that existence is tested at the time of the click.
        click(_tree.get(), sub);
        QCOMPARE(spy.count(), 0);
    }

    // A real mouse click is needed: the view's own event handling is still running when the signal
    // replaces the nodes, so the clicked one must not be deleted on the spot.
    void click_that_reopens_the_tree_from_its_handler() {
        QVERIFY(QDir(_dir->path()).mkpath(QStringLiteral("archives/2024")));
        QVERIFY(_tree->set_root_folder(_dir->path()));
        // As the main window does: the click's own handler replaces the clicked node.
        connect(_tree.get(), &FolderTree::folder_changed, _tree.get(),
                [this](const QString& folder) { _tree->set_root_folder(folder); });
        // The click needs the item's on-screen rectangle, which is meaningful once the window is
        // shown and laid out.
        _tree->show();
        QVERIFY(QTest::qWaitForWindowExposed(_tree.get()));
        // Child 0 is the row for the root itself, so the first subfolder is child 1.
        QTreeWidgetItem* archives = _tree->folder_root()->child(1);
        QCOMPARE(archives->text(0), QStringLiteral("📁  archives"));
        const QRect rect = _tree->visualItemRect(archives);
        QTest::mouseClick(_tree->viewport(), Qt::LeftButton, {}, rect.center());
        QCOMPARE(child_texts(_tree->folder_root()),
                 QStringList({"📂  archives (racine)", "📁  2024"}));
        QCoreApplication::processEvents(); // the discarded nodes go now
        // Freeing the old nodes must leave the new ones in place: the root row and "2024".
        QCOMPARE(_tree->folder_root()->childCount(), 2);
    }
};

// Widgets need a QApplication, which this macro creates before it runs the tests.
QTEST_MAIN(TestDictationFolderTree)
#include "tst_dictation_folder_tree.moc"
