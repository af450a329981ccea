// A typist's session when the disk refuses to save: the folder and the settings folder,
// with the files in them, made read-only, or a file system that fills up part-way through a write.
// The list file and the settings file written earlier must stay whole and readable, every failed
// save must be told exactly once, and the program must go on: the next session finds everything as
// it was last saved.
#include "app/application_setup.h"
#include "app/main_window.h"
#include "appearance/palette.h"
#include "dictation/core/dictation_file.h"
#include "dictation/core/dictation_list_model.h"
#include "dictation/core/list_file.h"
#include "dictation/ui/dictation_table.h"
#include "settings/app_settings.h"
#include "support/app_fixture.h"
#include "support/run_as_nobody.h"
#include "support/scripted_prompter.h"
#include "support/window_parts.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <memory>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

using namespace orvalis;
using test::files_in;
using test::find_action;
using test::read_file;

namespace {

constexpr int ENTRIES = 1000;
// Below the size of both files, so every write fails part-way.
constexpr rlim_t FULL_AFTER_BYTES = 2048;

QStringList statuses(const DictationTable* table) {
    QStringList names;
    for (const DictationFile& file : table->list()->files())
        names << status_name(file.status);
    return names;
}

} // namespace

class TestSaveFaults : public QObject {
    Q_OBJECT

    std::unique_ptr<test::AppFixture> _fixture;
    QString _folder;
    QString _settings_dir;

    void make_writable() {
        const auto all = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
        if (!_folder.isEmpty())
            QFile::setPermissions(_folder, all);
        if (!_settings_dir.isEmpty())
            QFile::setPermissions(_settings_dir, all);
    }

private slots:
    void init() {
        _fixture = std::make_unique<test::AppFixture>();
        QVERIFY(_fixture->valid());
        _folder = _fixture->folder(QStringLiteral("dictées"));
        _settings_dir = _fixture->settings_dir();
        QVERIFY(QDir().mkpath(_folder) && QDir().mkpath(_settings_dir));
    }
    void cleanup() {
        make_writable();
        _fixture.reset();
    }

    // A file-size limit makes the kernel send SIGXFSZ at the write past it, which ends the
    // program unless it is ignored. The application's own set-up must ignore it, so the save
    // fails as on a full disk and says so. Run in a child: the limit and the signal's fate
    // are the whole process's.
    void file_size_limit_is_a_failed_save() {
#ifdef Q_OS_UNIX
        if (qEnvironmentVariableIsSet("ORVALIS_SIZE_LIMIT_CHILD")) {
            setup_application(*qApp);
            test::ScriptedPrompter boxes;
            for (int i = 0; i < 100; ++i) {
                QFile audio(QDir(_folder).filePath(QStringLiteral("dictée-%1.wav").arg(i)));
                QVERIFY(audio.open(QIODevice::WriteOnly));
            }
            MainWindow window(&boxes);
            test::open_folder(window, _folder);
            rlimit limit{};
            QCOMPARE(getrlimit(RLIMIT_FSIZE, &limit), 0);
            limit.rlim_cur = FULL_AFTER_BYTES;
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
            find_action(&window, QKeySequence(QStringLiteral("Ctrl+S")))->trigger();
            QTRY_COMPARE(boxes.boxes.size(), 1);
            QVERIFY(boxes.boxes[0].text.startsWith(QStringLiteral("Sauvegarde impossible :\n")));
            QVERIFY(!QFileInfo::exists(QDir(_folder).filePath(ListFile::NAME())));
            return;
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ORVALIS_SIZE_LIMIT_CHILD"), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("file_size_limit_is_a_failed_save")});
        QVERIFY(child.waitForFinished(120000));
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit, output.constData());
        QVERIFY2(child.exitCode() == 0, output.constData());
#else
        QSKIP("no file-size limit here");
#endif
    }

    void failed_saves_keep_the_earlier_files_data() {
        QTest::addColumn<QString>("fault");
        QTest::newRow("read-only folders") << QStringLiteral("read-only");
        QTest::newRow("file system full") << QStringLiteral("full");
    }
    void failed_saves_keep_the_earlier_files() {
        QFETCH(QString, fault);
#ifdef Q_OS_UNIX
        if (fault == QLatin1String("read-only") && test::running_as_root()) {
            // Root writes into read-only folders all the same: this row runs again in a
            // child of this program as the unprivileged user nobody.
            QString output;
            const int code = test::run_as_nobody(
                QStringLiteral("failed_saves_keep_the_earlier_files:read-only folders"), output);
            if (code < 0)
                QSKIP(qPrintable(QStringLiteral("cannot run as nobody (%1); the full file "
                                                "system row covers the failure")
                                     .arg(output)));
            if (code != 0)
                qWarning("%s", qPrintable(output));
            QCOMPARE(code, 0);
            const qsizetype totals = output.lastIndexOf(QStringLiteral("Totals:"));
            qInfo("as nobody: %s", qPrintable(output.mid(totals).section(QLatin1Char('\n'), 0, 0)));
            return;
        }
#endif
        test::ScriptedPrompter boxes;
        // A long author name makes the settings file larger than the full disk allows.
        const QString author = QStringLiteral("Dr Hélène Dupré ") + QString(3000, QLatin1Char('x'));
        for (int i = 0; i < ENTRIES; ++i) {
            QFile audio(QDir(_folder).filePath(
                QStringLiteral("dictée-%1.wav").arg(i, 4, 10, QLatin1Char('0'))));
            QVERIFY(audio.open(QIODevice::WriteOnly));
        }

        // First session: the folder is listed, some work is done and saved, the window closes.
        QVERIFY(AppSettings().set("general.author", author.toStdString()));
        QStringList saved_statuses;
        {
            MainWindow window(&boxes);
            test::open_folder(window, _folder);
            DictationTable* table = test::dictation_table(window);
            QCOMPARE(table->list()->files().size(), std::size_t(ENTRIES));
            for (int i = 0; i < ENTRIES; i += 3)
                table->list()->set_status(table->list()->path_at(i), DictationStatus::DONE);
            saved_statuses = statuses(table);
            window.close();
        }
        QVERIFY(boxes.boxes.isEmpty());
        const QString list_path = QDir(_folder).filePath(ListFile::NAME());
        const QString settings_path = QDir(_settings_dir).filePath(QStringLiteral("settings.json"));
        const QByteArray list_before = read_file(list_path);
        const QByteArray settings_before = read_file(settings_path);
        QVERIFY(list_before.size() > qint64(FULL_AFTER_BYTES));
        QVERIFY(settings_before.size() > qint64(FULL_AFTER_BYTES));
        const QStringList folder_files = files_in(_folder);
        const QStringList settings_files = files_in(_settings_dir);

        // Second session: more work, then every save fails.
        {
            MainWindow window(&boxes);
            DictationTable* table = test::dictation_table(window);
            QCOMPARE(statuses(table), saved_statuses); // the folder came back
            for (int i = 0; i < ENTRIES; ++i)
                table->list()->set_status(table->list()->path_at(i), DictationStatus::SUSPENDED);

#ifdef Q_OS_UNIX
            rlimit old_limit{};
            QCOMPARE(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
            const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
            if (fault == QLatin1String("full")) {
                rlimit full = old_limit;
                full.rlim_cur = FULL_AFTER_BYTES;
                QCOMPARE(setrlimit(RLIMIT_FSIZE, &full), 0);
            } else {
                // The files too: a writable file in a read-only folder is written in place.
                QVERIFY(QFile::setPermissions(list_path, QFileDevice::ReadOwner));
                QVERIFY(QFile::setPermissions(settings_path, QFileDevice::ReadOwner));
                const auto read_only = QFileDevice::ReadOwner | QFileDevice::ExeOwner;
                QVERIFY(QFile::setPermissions(_folder, read_only));
                QVERIFY(QFile::setPermissions(_settings_dir, read_only));
            }
#endif
            QAction* save = find_action(&window, QKeySequence(QStringLiteral("Ctrl+S")));
            QVERIFY(save);
            save->trigger();
            QTRY_COMPARE(boxes.boxes.size(), 1);
            QCOMPARE(boxes.boxes[0].title, QStringLiteral("Erreur"));
            QCOMPARE(boxes.boxes[0].icon, Prompter::Icon::Critical);
            QVERIFY(boxes.boxes[0].text.startsWith(QStringLiteral("Sauvegarde impossible :\n")));
            // What happened and what to do, not the system's words for the lock.
            const QString told = fault == QLatin1String("full")
                                     ? QStringLiteral("Il n'y a plus de place sur le disque")
                                     : QStringLiteral("Vous n'avez pas le droit d'écrire");
            QVERIFY2(boxes.boxes[0].text.contains(told), qPrintable(boxes.boxes[0].text));

            // Closing saves the geometry and the list: each failure is told once, and the
            // window still closes.
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            boxes.answer = QStringLiteral("Fermer sans enregistrer");
            window.close();
            QTRY_COMPARE(boxes.boxes.size(), 3);
            QVERIFY(!window.isVisible());
            QCOMPARE(boxes.boxes[1].icon, Prompter::Icon::Warning);
            QVERIFY(boxes.boxes[1].text.startsWith(QStringLiteral("Impossible d'enregistrer les "
                                                                  "paramètres")));
            QCOMPARE(boxes.boxes[2].icon, Prompter::Icon::Critical);
            QVERIFY(boxes.boxes[2].text.startsWith(QStringLiteral("Sauvegarde impossible :\n")));
            // The work stays in memory, for a save once the disk takes it again.
            QVERIFY(statuses(table).count(QStringLiteral("SUSPENDED")) == ENTRIES);

#ifdef Q_OS_UNIX
            setrlimit(RLIMIT_FSIZE, &old_limit);
            std::signal(SIGXFSZ, old_handler);
#endif
            make_writable();
            for (const QString& path : {list_path, settings_path})
                QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }

        // Both files are as the first session left them, and nothing was left beside them.
        QCOMPARE(read_file(list_path), list_before);
        QCOMPARE(read_file(settings_path), settings_before);
        QCOMPARE(files_in(_folder), folder_files);
        QCOMPARE(files_in(_settings_dir), settings_files);

        // Third session: everything as last saved.
        MainWindow window(&boxes);
        QCOMPARE(statuses(test::dictation_table(window)), saved_statuses);
        // New records take the author the window read.
        QCOMPARE(test::folder_session(window)->new_record(list_path)->author, author);
        QCOMPARE(boxes.boxes.size(), 3);
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    TestSaveFaults test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_app_save_faults.moc"
