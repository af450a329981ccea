// The list file when the program dies in the middle of saving it. A child process (this
// test program, started again in saving mode) writes two different lists of 1,000 entries
// in turn through the real list-file code, and is killed at random moments, hundreds of
// times. After every kill the file on disk must be one of the two lists, byte for byte:
// never a mix of both, never cut short, never empty, and no stray file beside it.
#include "base/json_reader.h"
#include "dictation/core/dictation_file.h"
#include "dictation/core/list_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

using namespace orvalis;

namespace {

constexpr int ENTRIES = 1000;
constexpr char CHILD_VARIABLE[] = "ORVALIS_SAVE_KILL_CHILD";

// One of the two lists the child alternates between; both are known to the parent.
DictationList make_list(bool second) {
    const IsoDateTime created = *IsoDateTime::parse(QStringLiteral("2025-03-14T09:26:53.120458"));
    DictationList files;
    files.reserve(ENTRIES);
    for (int i = 0; i < ENTRIES; ++i) {
        auto file = std::make_shared<DictationFile>(
            QStringLiteral("/srv/dictées/cabinet/dictée-%1.wav").arg(i, 4, 10, QLatin1Char('0')));
        file->created = created;
        file->job_number = i;
        file->author = second ? QStringLiteral("Dr Hélène Dupré") : QStringLiteral("Me Martin");
        file->status = second ? DictationStatus::DONE : DictationStatus::TODO;
        file->duration_s = second ? 61.5 : 0.0;
        file->notes = second ? QStringLiteral("relu et envoyé le %1").arg(i) : QString();
        files.push_back(std::move(file));
    }
    return files;
}

// The child: saves the two lists in turn until it is killed. It ends by itself after a
// while, and with its parent, so that a failed test leaves nothing running.
int save_until_killed(const QString& list_path) {
#ifdef Q_OS_LINUX
    prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
    const DictationList lists[2] = {make_list(false), make_list(true)};
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    QElapsedTimer clock;
    clock.start();
    for (int n = 0; !clock.hasExpired(60000); ++n) {
        QString error;
        if (!ListFile::write(list_path, lists[n % 2], &error)) {
            std::fprintf(stderr, "save failed: %s\n", qPrintable(error));
            return 2;
        }
    }
    return 0;
}

QByteArray read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestSaveKill : public QObject {
    Q_OBJECT

private slots:
    void killed_saves_leave_one_whole_list() {
        constexpr int KILLS = 250;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString list_path = dir.filePath(ListFile::NAME());
        const QByteArray first = ListFile::encode(make_list(false));
        const QByteArray second = ListFile::encode(make_list(true));
        QVERIFY(first != second);

        QString error;
        QVERIFY(ListFile::write(list_path, make_list(false), &error));
        QElapsedTimer save_clock;
        save_clock.start();
        QVERIFY(ListFile::write(list_path, make_list(false), &error));
        // Kills land anywhere within about three saves of the child's start of work.
        const int window_us =
            std::max<int>(2000, static_cast<int>(save_clock.nsecsElapsed() / 333));

        auto* random = QRandomGenerator::global();
        int seen_first = 0;
        int seen_second = 0;
        int changes = 0;
        int strays = 0;
        QByteArray previous = first;
        for (int kill = 0; kill < KILLS; ++kill) {
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QString::fromLatin1(CHILD_VARIABLE), list_path);
            child.setProcessEnvironment(env);
            child.setProgram(QCoreApplication::applicationFilePath());
            child.start();
            QVERIFY2(child.waitForReadyRead(20000), qPrintable(child.errorString()));
            QCOMPARE(child.readLine(), QByteArray("ready\n"));
            QThread::usleep(static_cast<unsigned long>(random->bounded(window_us)));
            child.kill();
            QVERIFY(child.waitForFinished(20000));
            QVERIFY2(child.exitStatus() == QProcess::CrashExit,
                     qPrintable(QString::fromLocal8Bit(child.readAllStandardError())));

            const QByteArray on_disk = read_file(list_path);
            const bool is_first = on_disk == first;
            const bool is_second = on_disk == second;
            QVERIFY2(is_first || is_second,
                     qPrintable(QStringLiteral("kill %1 left %2 bytes that are neither list")
                                    .arg(kill)
                                    .arg(on_disk.size())));
            QString parse_error;
            QVERIFY2(JsonReader::parse(on_disk.constData(), on_disk.constData() + on_disk.size(),
                                       &parse_error),
                     qPrintable(parse_error));
            (is_first ? seen_first : seen_second)++;
            changes += on_disk != previous;
            previous = on_disk;
            // Qt links its unnamed temporary file under a name beside the list, then renames
            // it over the list; a kill between the two leaves that copy. It must be whole too.
            QStringList files =
                QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
            QVERIFY(files.removeOne(ListFile::NAME()));
            for (const QString& name : files) {
                QVERIFY2(QRegularExpression(QStringLiteral("^\\.orvalis\\.json\\.\\w{6}$"))
                             .match(name)
                             .hasMatch(),
                         qPrintable(QStringLiteral("kill %1 left %2").arg(kill).arg(name)));
                const QByteArray stray = read_file(dir.filePath(name));
                QVERIFY2(
                    stray == first || stray == second,
                    qPrintable(QStringLiteral("kill %1 left a partial %2").arg(kill).arg(name)));
                QVERIFY(QFile::remove(dir.filePath(name)));
                ++strays;
            }
        }
        qInfo("%d kills while saving %d entries: %d left the first list, %d the second, the file "
              "changed %d times, %d left a whole copy beside it; nothing lost",
              KILLS, ENTRIES, seen_first, seen_second, changes, strays);
        // Saves did complete between kills, or the test would prove nothing.
        QVERIFY(changes > 0);
    }
};

int main(int argc, char** argv) {
    const QByteArray child = qgetenv(CHILD_VARIABLE);
    if (!child.isEmpty())
        return save_until_killed(QString::fromLocal8Bit(child));
    QCoreApplication app(argc, argv);
    TestSaveKill test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dictation_save_kill.moc"
