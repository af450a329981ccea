// A name in a dictation folder that never answers when opened (a named pipe stands in for a
// file on a stalled share): the window still appears when that folder is restored at start,
// the other rows get their lengths, and picking the row leaves the window answering. A
// watchdog ends the program when the window hangs, so the test fails instead of waiting.
#include "app/main_window.h"
#include "dictation/core/list_file.h"
#include "dictation/ui/dictation_table.h"
#include "playback/ui/player_panel.h"
#include "playback/ui/waveform_widget.h"
#include "support/app_fixture.h"
#include "support/audio_fixtures.h"
#include "support/panel_parts.h"
#include "support/table_cells.h"
#include "support/test_audio.h"
#include "support/window_parts.h"

#include <QDir>
#include <QTest>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace orvalis;

namespace {

constexpr int WAIT = 15000;
constexpr int LENGTH = 5;

// Ends the program when not disarmed within its time: a hung GUI thread cannot fail a test
// by itself.
class Watchdog {
public:
    Watchdog(const char* what, std::chrono::seconds limit) : _what(what) {
        _thread = std::thread([this, limit] {
            std::unique_lock<std::mutex> lock(_mutex);
            if (!_wake.wait_for(lock, limit, [this] { return _disarmed; })) {
                std::fprintf(stderr, "FAIL: the window hung: %s\n", _what);
                std::fflush(stderr);
                std::abort();
            }
        });
    }
    ~Watchdog() {
        {
            const std::lock_guard<std::mutex> lock(_mutex);
            _disarmed = true;
        }
        _wake.notify_one();
        _thread.join();
    }

private:
    const char* _what;
    std::mutex _mutex;
    std::condition_variable _wake;
    bool _disarmed = false;
    std::thread _thread;
};

QString cell(MainWindow& window, const QString& name, int column) {
    const DictationTable* t = test::dictation_table(window);
    for (int row = 0; row < t->rowCount(); ++row) {
        if (test::cell_text(t, row, 1) == name)
            return test::cell_text(t, row, column);
    }
    return QStringLiteral("<no row>");
}

int row_of(MainWindow& window, const QString& name) {
    const DictationTable* t = test::dictation_table(window);
    for (int row = 0; row < t->rowCount(); ++row) {
        if (test::cell_text(t, row, 1) == name)
            return row;
    }
    return -1;
}

QStringList row_names(MainWindow& window) {
    return test::column_texts(test::dictation_table(window), 1);
}

} // namespace

class TestAppStalledFiles : public QObject {
    Q_OBJECT

    std::unique_ptr<test::AppFixture> _fixture;
    QStringList _pipes;

    QString make_pipe(const QString& path) {
        if (::mkfifo(QFile::encodeName(path).constData(), 0644) != 0)
            return {};
        _pipes << path;
        return path;
    }

    // The folder remembered from the last session, opened again at start.
    void remember(const QString& folder) {
        _fixture->settings(QStringLiteral(R"({"recent": ["%1"]})").arg(folder).toUtf8());
    }

private slots:
    void init() {
        _fixture = std::make_unique<test::AppFixture>();
        QVERIFY(_fixture->valid());
    }
    void cleanup() {
        // A reader still waiting on a pipe (only when something hung) gets its end of file.
        for (const QString& pipe : std::exchange(_pipes, {})) {
            const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
        _fixture.reset();
    }

    void pipe_in_the_restored_folder_data() {
        QTest::addColumn<QString>("pipe");
        QTest::newRow("DSS") << QStringLiteral("e_pipe.dss");
        QTest::newRow("WAV") << QStringLiteral("b_pipe.wav");
    }
    // The window appears, the pipe is no row, and the files around it get their lengths.
    void pipe_in_the_restored_folder() {
        QFETCH(QString, pipe);
        const QString dir = _fixture->folder(QStringLiteral("dictées"));
        QVERIFY(test::write_tone_wav(QDir(dir).filePath("a.wav"), 2000));
        QVERIFY(test::write_tone_wav(QDir(dir).filePath("c.wav"), 3000));
        test::DssFixture dss;
        dss.seconds = 4.5;
        QVERIFY(test::write_dss(QDir(dir).filePath("d.dss"), dss));
        QVERIFY(!make_pipe(QDir(dir).filePath(pipe)).isEmpty());
        remember(dir);

        const Watchdog watchdog("restoring a folder holding a pipe", std::chrono::seconds(60));
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(row_names(window), QStringList({"a.wav", "c.wav", "d.dss"}));
        QTRY_COMPARE_WITH_TIMEOUT(cell(window, "a.wav", LENGTH), QStringLiteral("00:02"), WAIT);
        QTRY_COMPARE_WITH_TIMEOUT(cell(window, "c.wav", LENGTH), QStringLiteral("00:03"), WAIT);
        QTRY_COMPARE_WITH_TIMEOUT(cell(window, "d.dss", LENGTH), QStringLiteral("00:04"), WAIT);
        QCOMPARE(cell(window, "d.dss", 3), QStringLiteral("JDUPONT"));
        QVERIFY(test::answers_within(1000));
    }

    void picking_a_pipe_row_data() {
        QTest::addColumn<QString>("pipe");
        QTest::newRow("DSS") << QStringLiteral("e_pipe.dss");
        QTest::newRow("WAV") << QStringLiteral("b_pipe.wav");
    }
    // A list file may name a pipe elsewhere (the file was replaced since): its row gets no
    // length, picking it says so and leaves the window answering, and the next row plays.
    void picking_a_pipe_row() {
        QFETCH(QString, pipe);
        const QString dir = _fixture->folder(QStringLiteral("dictées"));
        const QString elsewhere = _fixture->folder(QStringLiteral("partage"));
        const QString a = QDir(dir).filePath("a.wav");
        QVERIFY(test::write_tone_wav(a, 2000));
        const QString stalled = make_pipe(QDir(elsewhere).filePath(pipe));
        QVERIFY(!stalled.isEmpty());
        QVERIFY(
            test::write_file(QDir(dir).filePath(ListFile::NAME()),
                             QStringLiteral(R"([{"path": "%1", "created": "2025-03-14T09:26:53"},
                                                   {"path": "%2", "created": "2025-03-14T09:26:54"}])")
                                 .arg(stalled, a)
                                 .toUtf8()));
        remember(dir);

        const Watchdog watchdog("picking a pipe's row", std::chrono::seconds(60));
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Shown as a file of another folder.
        const QString row =
            QStringLiteral("↗ %1  (%2)").arg(pipe, QDir::toNativeSeparators(elsewhere));
        QCOMPARE(row_names(window), QStringList({row, "a.wav"}));
        QTRY_COMPARE_WITH_TIMEOUT(cell(window, "a.wav", LENGTH), QStringLiteral("00:02"), WAIT);
        QCOMPARE(cell(window, row, LENGTH), QStringLiteral("00:00"));

        PlayerPanel* panel = test::player_panel(window);
        test::dictation_table(window)->selectRow(row_of(window, row));
        QVERIFY(test::answers_within(1000));
        QTRY_COMPARE_WITH_TIMEOUT(test::error_label(*panel)->text(),
                                  PlayerPanel::NOT_A_FILE_FAILURE, WAIT);
        QVERIFY(!test::play_button(*panel)->isEnabled());

        test::dictation_table(window)->selectRow(row_of(window, "a.wav"));
        QVERIFY(test::answers_within(1000));
        QTRY_VERIFY_WITH_TIMEOUT(test::waveform_view(*panel)->samples().has_value(), WAIT);
        QVERIFY(test::error_label(*panel)->text().isEmpty());
        QVERIFY(test::play_button(*panel)->isEnabled());
    }
};

QTEST_MAIN(TestAppStalledFiles)
#include "tst_app_stalled_files.moc"
