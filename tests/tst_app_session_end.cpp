// The end of a session: a logout, a shutdown or a closed terminal sends the program a
// signal, or the display goes; the work not saved yet (the folder's new list, the window's
// geometry) is written as a close would write it before the program ends. The real program runs
// here, on a session bus of the test's own.
#include "remote/core/mpris_service.h"
#include "support/app_fixture.h"
#include "support/isolated_session.h"
#include "support/private_display.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <memory>

using namespace orvalis;

namespace {

constexpr int WAIT = 20000;
const QString PROGRAM = QStringLiteral(ORVALIS_EXECUTABLE);

QByteArray read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestAppSessionEnd : public QObject {
    Q_OBJECT

private slots:
    void init() {
        ORVALIS_SKIP_WITHOUT_PRIVATE_BUS();
        _fixture = std::make_unique<test::AppFixture>();
        QVERIFY(_fixture->valid());
    }
    void cleanup() { _fixture.reset(); }

    void signal_saves_the_work_data();
    void signal_saves_the_work();
    void display_loss_saves_the_work();

private:
    // A folder of two dictations with no list yet, which only a save writes; the window
    // opens it at start.
    QString folder_to_restore();
    // Waits for the window's media controls: it is built and its folder opened.
    static bool window_is_up();
    static QStringList listed_names(const QString& folder);

    std::unique_ptr<test::AppFixture> _fixture;
};

QString TestAppSessionEnd::folder_to_restore() {
    const QString folder = _fixture->folder(QStringLiteral("dictees"));
    _fixture->audio_files(folder, {QStringLiteral("a.wav"), QStringLiteral("b.wav")});
    _fixture->settings(
        QJsonDocument(QJsonObject{{QStringLiteral("recent"), QJsonArray{folder}}}).toJson());
    return folder;
}

bool TestAppSessionEnd::window_is_up() {
    return QDBusConnection::sessionBus()
        .interface()
        ->isServiceRegistered(MprisService::SERVICE)
        .value();
}

QStringList TestAppSessionEnd::listed_names(const QString& folder) {
    const QJsonArray list =
        QJsonDocument::fromJson(read_file(folder + QStringLiteral("/.orvalis.json"))).array();
    QStringList names;
    for (const auto& entry : list)
        names << QFileInfo(entry.toObject().value(QStringLiteral("path")).toString()).fileName();
    names.sort();
    return names;
}

void TestAppSessionEnd::signal_saves_the_work_data() {
    QTest::addColumn<int>("signal_number");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestAppSessionEnd::signal_saves_the_work() {
    QFETCH(int, signal_number);
    // A folder with no list yet: the window lists its files, which only a save writes.
    const QString folder = _fixture->folder(QStringLiteral("dictees"));
    _fixture->audio_files(folder, {QStringLiteral("a.wav"), QStringLiteral("b.wav")});
    _fixture->settings(
        QJsonDocument(QJsonObject{{QStringLiteral("recent"), QJsonArray{folder}}}).toJson());
    const QByteArray settings_before = read_file(_fixture->settings_path());

    QProcess program;
    program.start(PROGRAM, {});
    QVERIFY(program.waitForStarted(5000));
    // The media controls are offered once the window is built and its folder opened.
    QTRY_VERIFY_WITH_TIMEOUT(window_is_up(), WAIT);
    QVERIFY(!QFile::exists(folder + QStringLiteral("/.orvalis.json")));

    QCOMPARE(::kill(static_cast<pid_t>(program.processId()), signal_number), 0);
    QVERIFY(program.waitForFinished(WAIT));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 128 + signal_number);

    QCOMPARE(listed_names(folder), (QStringList{QStringLiteral("a.wav"), QStringLiteral("b.wav")}));
    // The geometry, written at close only, is in the settings file too.
    const QJsonObject settings =
        QJsonDocument::fromJson(read_file(_fixture->settings_path())).object();
    QVERIFY(read_file(_fixture->settings_path()) != settings_before);
    QCOMPARE(settings.value(QStringLiteral("window")).toObject().value(QStringLiteral("width")),
             QJsonValue(1280));
}

void TestAppSessionEnd::display_loss_saves_the_work() {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        QSKIP("Xvfb manque");
    const QString folder = folder_to_restore();
    test::PrivateDisplay display;
    QVERIFY2(display.start(WAIT), qPrintable(display.error()));

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display.name());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    program.setProcessEnvironment(environment);
    program.start(PROGRAM, {});
    QVERIFY(program.waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(window_is_up(), WAIT);
    QVERIFY(!QFile::exists(folder + QStringLiteral("/.orvalis.json")));

    // The display goes: the toolkit ends the program, which saves on its way out.
    QVERIFY(display.stop(WAIT));
    QVERIFY(program.waitForFinished(WAIT));
    QCOMPARE(listed_names(folder), (QStringList{QStringLiteral("a.wav"), QStringLiteral("b.wav")}));
}

int main(int argc, char** argv) {
    return test::run_isolated(argc, argv, {}, [](int c, char** v) {
        QApplication app(c, v);
        TestAppSessionEnd tests;
        return QTest::qExec(&tests, c, v);
    });
}

#include "tst_app_session_end.moc"
