// The one way the program replaces a file (settings, list files): a failed write keeps the
// earlier file whole and says why, and a read-only folder holding a writable file gets the
// file written in place.
#include "base/atomic_file.h"
#include "support/run_as_nobody.h"
#include "support/test_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

using namespace orvalis;

namespace {

using test::read_file;

// The execute right is included because a folder can't be entered without it.
const auto ALL = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

} // namespace

class TestAtomicFile : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;
    // A folder below the temporary one, so that a test can make it read-only while its parent
    // stays writable.
    QString _folder;

private slots:
    void init() {
        _dir = std::make_unique<QTemporaryDir>();
        QVERIFY(_dir->isValid());
        _folder = _dir->filePath(QStringLiteral("dossier"));
        QVERIFY(QDir().mkpath(_folder));
    }
    void cleanup() {
        // A test may stop early and leave the folder read-only, and its files could then not be
        // deleted with the temporary folder.
        QFile::setPermissions(_folder, ALL);
        _dir.reset();
    }

    void replaces_the_content() {
        const QString path = QDir(_folder).filePath(QStringLiteral("liste.json"));
        QVERIFY(AtomicFile::write(path, "ancien"));
        QString error;
        QVERIFY(AtomicFile::write(path, "[\n  \"nouveau\"\n]", &error));
        QCOMPARE(read_file(path), QByteArray("[\n  \"nouveau\"\n]"));
        QVERIFY(error.isEmpty());
        // Hidden files are listed too, so a leftover temporary file with a leading dot would be
        // seen.
        QCOMPARE(QDir(_folder).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("liste.json")});
    }

    void write_into_a_missing_folder_fails() {
        QString error;
        QVERIFY(
            !AtomicFile::write(_dir->filePath(QStringLiteral("absent/liste.json")), "[]", &error));
        QVERIFY(!error.isEmpty());
    }

    // The rename into place is synced with the folder's entries; a folder that is gone says
    // so, and the failure of a write names its kind.
    void folder_is_synced_and_faults_have_a_kind() {
        QVERIFY(AtomicFile::sync_folder(_folder));
        QVERIFY(!AtomicFile::sync_folder(_dir->filePath(QStringLiteral("absent"))));
        FileFailure failure = FileFailure::Other;
        QVERIFY(AtomicFile::write(QDir(_folder).filePath(QStringLiteral("a.json")), "[]", nullptr,
                                  &failure));
        QCOMPARE(failure, FileFailure::None);
        QVERIFY(!AtomicFile::write(_dir->filePath(QStringLiteral("absent/a.json")), "[]", nullptr,
                                   &failure));
        QCOMPARE(failure, FileFailure::FolderGone);
    }

    void faults_data() {
        QTest::addColumn<bool>("folder_writable");
        QTest::addColumn<bool>("file_writable");
        QTest::addColumn<bool>("size_limit");
        QTest::addColumn<bool>("written");
        QTest::addColumn<bool>("old_kept");
        // A size limit stops the writing part-way, as a full disk would.
        QTest::newRow("size limit") << true << true << true << false << true;
        // No new file can be made in the folder, so the bytes go straight into the existing one,
        // which must succeed.
        QTest::newRow("read-only folder") << false << true << false << true << false;
        QTest::newRow("read-only folder and file") << false << false << false << false << true;
        // Written in place, the file cannot be kept whole; the failure is still told.
        QTest::newRow("read-only folder, size limit") << false << true << true << false << false;
    }
    void faults() {
        QFETCH(bool, folder_writable);
        QFETCH(bool, file_writable);
        QFETCH(bool, size_limit);
        QFETCH(bool, written);
        QFETCH(bool, old_kept);
#ifndef Q_OS_UNIX
        QSKIP("needs Unix permissions and file size limits");
#else
        // Root isn't held back by file rights, so these rows would prove nothing. The one row is
        // run again in another process, named as "faults:" and its tag.
        if (!folder_writable && test::running_as_root()) {
            QString output;
            const int code = test::run_as_nobody(
                QStringLiteral("faults:") + QString::fromUtf8(QTest::currentDataTag()), output);
            // A negative code is taken as the run not being possible and skips the row; another
            // non-zero code fails it, with the output printed first.
            if (code < 0)
                QSKIP(qPrintable(QStringLiteral("cannot run as nobody (%1)").arg(output)));
            if (code != 0)
                qWarning("%s", qPrintable(output));
            QCOMPARE(code, 0);
            return;
        }
        const QString path = QDir(_folder).filePath(QStringLiteral("liste.json"));
        const QByteArray old_bytes = "[\n  \"ancien\"\n]";
        // Written before the rights and the limit change, so that there is an earlier content to
        // keep or lose.
        QVERIFY(AtomicFile::write(path, old_bytes));
        // Under the write buffer's size, over the limit: the case Qt 6.4 takes for success.
        const QByteArray new_bytes(1500, 'x');
        if (!file_writable)
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
        if (!folder_writable)
            QVERIFY(QFile::setPermissions(_folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));

        rlimit old_limit{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
        // By default this signal ends the process; ignored, the write past the limit fails with an
        // error instead.
        const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
        if (size_limit) {
            rlimit limit = old_limit;
            // The 1500 new bytes cross this limit. The hard limit stays as it was, so the process
            // may raise its own limit again afterwards.
            limit.rlim_cur = 1000;
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
        }
        QString error;
        // The result is kept and checked later: a failed check leaves the function at once, and
        // the limit, the handler and the rights would stay changed.
        const bool result = AtomicFile::write(path, new_bytes, &error);
        setrlimit(RLIMIT_FSIZE, &old_limit);
        std::signal(SIGXFSZ, old_handler);
        QFile::setPermissions(_folder, ALL);

        QCOMPARE(result, written);
        // The error text must be empty exactly when the write succeeded.
        QCOMPARE(error.isEmpty(), written);
        if (written)
            QCOMPARE(read_file(path), new_bytes);
        if (old_kept)
            QCOMPARE(read_file(path), old_bytes);
        // No temporary file is left beside it.
        QCOMPARE(QDir(_folder).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList{QStringLiteral("liste.json")});
#endif
    }
};

QTEST_GUILESS_MAIN(TestAtomicFile)
#include "tst_base_atomic_file.moc"
