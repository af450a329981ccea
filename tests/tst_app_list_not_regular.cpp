// Whoever can write to a shared folder can put a link, a folder or a pipe where the list
// file goes. Opening that folder must not read, copy or write through it: the window says
// so once, shows the folder's audio files, and neither a save nor the close touches the
// link's target or leaves a copy of it in the folder.
#include "app/main_window.h"
#include "dictation/core/list_file.h"
#include "dictation/core/shared_list_store.h"
#include "dictation/ui/dictation_table.h"
#include "support/app_fixture.h"
#include "support/scripted_prompter.h"
#include "support/window_parts.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTest>

#include <memory>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace orvalis;
using test::files_in;
using test::read_file;

class TestListNotRegular : public QObject {
    Q_OBJECT

    std::unique_ptr<test::AppFixture> _fixture;

private slots:
    void init() {
        _fixture = std::make_unique<test::AppFixture>();
        QVERIFY(_fixture->valid());
    }
    void cleanup() { _fixture.reset(); }

    void list_that_is_not_a_file_is_left_alone_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("link to a private file elsewhere") << QStringLiteral("link");
        QTest::newRow("link to nothing") << QStringLiteral("dangling");
        QTest::newRow("folder") << QStringLiteral("folder");
        QTest::newRow("named pipe") << QStringLiteral("fifo");
    }
    void list_that_is_not_a_file_is_left_alone() {
        QFETCH(QString, kind);
        test::ScriptedPrompter dialogs;
        const QString folder = _fixture->folder(QStringLiteral("partagé"));
        _fixture->audio_files(folder, {QStringLiteral("a.wav"), QStringLiteral("b.wav")});
        const QString list = QDir(folder).filePath(ListFile::NAME());
        // A key of the user's, outside the folder, that a link could point at.
        const QString secret = QDir(_fixture->data()).filePath(QStringLiteral("id_ed25519"));
        const QByteArray key = "-----BEGIN OPENSSH PRIVATE KEY-----\nsecret\n";
        QVERIFY(test::write_file(secret, key));
        QVERIFY(QFile::setPermissions(secret, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        const QString nowhere = QDir(_fixture->data()).filePath(QStringLiteral("made-here"));
        if (kind == QLatin1String("link")) {
            QVERIFY(QFile::link(secret, list));
        } else if (kind == QLatin1String("dangling")) {
            QVERIFY(QFile::link(nowhere, list));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(list));
        } else {
#ifdef Q_OS_UNIX
            QCOMPARE(::mkfifo(QFile::encodeName(list).constData(), 0644), 0);
#else
            QSKIP("no named pipes here");
#endif
        }
        const QStringList before = files_in(folder);

        {
            MainWindow window(&dialogs);
            test::open_folder(window, folder);
            QCOMPARE(dialogs.boxes.size(), 1);
            QCOMPARE(dialogs.boxes[0].text, SharedListStore::NOT_REGULAR());
            QCOMPARE(dialogs.boxes[0].text,
                     QStringLiteral("La liste de ce dossier n'est pas un fichier ordinaire ; "
                                    "elle n'est ni lue ni modifiée."));
            // The folder's own files stand in, and can be worked on.
            DictationTable* table = test::dictation_table(window);
            QCOMPARE(table->rowCount(), 2);
            table->selectRow(0);
            QVERIFY(test::window_action(window, "save_list"));
            QVERIFY(test::save_list(window));
            QCOMPARE(dialogs.boxes.size(), 2);
            QVERIFY(dialogs.boxes[1].text.startsWith(QStringLiteral("Sauvegarde impossible :\n")));
            QVERIFY(dialogs.boxes[1].text.contains(SharedListStore::NOT_REGULAR()));
            window.close();
        }

        QCOMPARE(read_file(secret), key);
        QCOMPARE(QFileInfo(secret).permissions() &
                     (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());
        QVERIFY(!QFileInfo::exists(nowhere));
        QCOMPARE(files_in(folder), before); // no copy, no lock left
        if (kind == QLatin1String("link") || kind == QLatin1String("dangling"))
            QVERIFY(QFileInfo(list).isSymLink());
        else if (kind == QLatin1String("folder"))
            QVERIFY(QFileInfo(list).isDir());
    }
};

QTEST_MAIN(TestListNotRegular)
#include "tst_app_list_not_regular.moc"
