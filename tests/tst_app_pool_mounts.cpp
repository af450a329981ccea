// A typing pool on a network share: three windows on one folder, each through its own FUSE
// mount of the share (bindfs, as sshfs or gvfs mounts behave: each with its own cache), take
// turns at "Terminer et suivante" twenty times. No dictation may ever be taken by two
// windows at once, and at the end every "Terminé", with its time, is in the list file.
// Without FUSE (no /dev/fuse, no bindfs, no right to mount) the test says so and is skipped.
#include "app/main_window.h"
#include "dictation/core/folder_session.h"
#include "dictation/core/list_file.h"
#include "dictation/ui/dictation_table.h"
#include "support/app_fixture.h"
#include "support/bind_mounts.h"
#include "support/scripted_prompter.h"
#include "support/table_cells.h"
#include "support/window_parts.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include <csignal>
#include <sys/stat.h>

using namespace orvalis;

namespace {

constexpr int DICTATIONS = 26;
constexpr int TURNS = 20;

// One FUSE mount of a folder whose daemon the test can stop: every access to the mount then
// waits, as on a share that stopped answering, until the daemon goes on.
class StallingMount {
public:
    QString point;
    QString error;

    bool mount(const QString& source, const QString& target) {
        error = test::BindMounts::unavailable();
        if (!error.isEmpty())
            return false;
        QDir().mkpath(target);
        const dev_t before = device_of(target);
        _daemon.setProcessChannelMode(QProcess::MergedChannels);
        // Without the kernel's caches, every look at a file asks the daemon, as once a
        // share's cache has expired.
        _daemon.start(QStringLiteral("bindfs"),
                      {QStringLiteral("-f"), QStringLiteral("-o"),
                       QStringLiteral("attr_timeout=0,entry_timeout=0,negative_timeout=0"), source,
                       target});
        if (!_daemon.waitForStarted(20000)) {
            error = _daemon.errorString();
            return false;
        }
        if (!QTest::qWaitFor([&] { return device_of(target) != before; }, 20000)) {
            error = QString::fromLocal8Bit(_daemon.readAll()).trimmed();
            return false;
        }
        point = target;
        return true;
    }
    void stall() {
        _stalled = true;
        signal(SIGSTOP);
    }
    void resume() {
        // Lowered first: whatever waited can only come back after the daemon goes on.
        _stalled = false;
        signal(SIGCONT);
    }
    // Whether the share still does not answer: what waited for it comes back only after.
    bool stalled() const { return _stalled; }
    ~StallingMount() {
        resume();
        if (!point.isEmpty())
            test::BindMounts::unmount(point);
        if (!_daemon.waitForFinished(5000)) {
            _daemon.kill();
            _daemon.waitForFinished(5000);
        }
    }

private:
    static dev_t device_of(const QString& path) {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_dev : 0;
    }
    void signal(int number) {
        if (_daemon.state() == QProcess::Running)
            ::kill(static_cast<pid_t>(_daemon.processId()), number);
    }
    QProcess _daemon;
    std::atomic<bool> _stalled{false};
};

// Lets a stalled mount go on after `limit`, so that a window that hangs on it fails the test
// instead of hanging it.
class Rescue {
public:
    Rescue(StallingMount& mount, std::chrono::seconds limit) {
        _thread = std::thread([this, &mount, limit] {
            std::unique_lock<std::mutex> lock(_mutex);
            _wake.wait_for(lock, limit, [this] { return _done; });
            mount.resume();
        });
    }
    ~Rescue() {
        {
            const std::lock_guard<std::mutex> lock(_mutex);
            _done = true;
        }
        _wake.notify_one();
        _thread.join();
    }

private:
    std::mutex _mutex;
    std::condition_variable _wake;
    bool _done = false;
    std::thread _thread;
};

} // namespace

class TestPoolMounts : public QObject {
    Q_OBJECT

    struct Typist {
        QString name;
        std::unique_ptr<test::AppFixture> home;
        std::unique_ptr<MainWindow> window;
    };

    // Waits until no window has a save or a look under way.
    static void settle(const std::vector<Typist>& typists) {
        for (const Typist& typist : typists)
            QTRY_COMPARE_WITH_TIMEOUT(test::folder_session(*typist.window)->jobs_pending(), 0,
                                      20000);
    }

    // The dictation a window has loaded: the format item's file name.
    static QString loaded(const MainWindow& window) {
        return test::format_label(window)->text().section(QStringLiteral("|  "), 1).trimmed();
    }

private slots:
    // The share stops answering while a dictation of it is open: a click on a row and the
    // close leave the window answering; the close says it waits for the share and can be
    // left without saving.
    void a_stalled_share_never_holds_the_window() {
        test::AppFixture data;
        QVERIFY(data.valid());
        const QString share = data.folder(QStringLiteral("partage"));
        data.audio_files(share, {QStringLiteral("a.wav"), QStringLiteral("b.wav")}, 100);
        StallingMount mount;
        if (!mount.mount(share, data.folder(QStringLiteral("poste"))))
            QSKIP(qPrintable(
                QStringLiteral("the share cannot be mounted through FUSE: %1").arg(mount.error)));

        test::AppFixture home;
        home.settings(R"({"general": {"author": "Poste", "auto_play": false}})");
        test::ScriptedPrompter dialogs;
        auto window = std::make_unique<MainWindow>(&dialogs);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        test::open_folder(*window, mount.point);
        QTRY_COMPARE_WITH_TIMEOUT(test::folder_session(*window)->jobs_pending(), 0, 20000);
        DictationTable* table = test::dictation_table(*window);
        QCOMPARE(table->rowCount(), 2);

        mount.stall();
        {
            // What waits for the share comes back only once the rescue lets it go on.
            const Rescue rescue(mount, std::chrono::seconds(8));
            table->selectRow(1);
            QVERIFY2(mount.stalled(), "the click waited for the share");
            QVERIFY(test::answers_within(2000));
            QVERIFY(loaded(*window).isEmpty());

            window->close();
            QVERIFY2(mount.stalled(), "the close waited for the share");
            QVERIFY(window->isVisible());
            auto* waiting = window->findChild<QWidget*>(QStringLiteral("close_wait"));
            QVERIFY(waiting && waiting->isVisible());
            auto* said = waiting->findChild<QLabel*>(QStringLiteral("close_wait_text"));
            QVERIFY(said && said->isVisible());
            QCOMPARE(said->text(), QStringLiteral("Enregistrement sur le partage…"));
            auto* leave = window->findChild<QPushButton*>(QStringLiteral("close_without_saving"));
            QVERIFY(leave && leave->isVisible());
            QCOMPARE(leave->text(), QStringLiteral("Fermer sans enregistrer"));
            QVERIFY(test::answers_within(2000));
            leave->click();
            QVERIFY(!window->isVisible());
            QVERIFY2(mount.stalled(), "the window waited for the share");
        }
        // The share answers again: the save it waited for is written.
        QTRY_COMPARE_WITH_TIMEOUT(test::folder_session(*window)->jobs_pending(), 0, 20000);
        QVERIFY(QFileInfo::exists(QDir(share).filePath(ListFile::NAME())));
        QVERIFY(dialogs.boxes.isEmpty());
    }

    void three_windows_take_turns_finishing() {
        test::AppFixture data;
        QVERIFY(data.valid());
        const QString share = data.folder(QStringLiteral("partage"));
        const QString folder = share + QStringLiteral("/pool");
        QStringList names;
        for (int i = 0; i < DICTATIONS; ++i)
            names << QStringLiteral("dictée-%1.wav").arg(i, 2, 10, QLatin1Char('0'));
        data.audio_files(folder, names, 100);

        test::BindMounts mounts;
        if (!mounts.mount(share, {data.folder(QStringLiteral("poste-1")),
                                  data.folder(QStringLiteral("poste-2")),
                                  data.folder(QStringLiteral("poste-3"))}))
            QSKIP(qPrintable(QStringLiteral("the share cannot be mounted through FUSE: %1")
                                 .arg(mounts.error())));

        test::ScriptedPrompter dialogs;
        std::vector<Typist> typists;
        for (int i = 0; i < 3; ++i) {
            Typist typist;
            typist.name = QStringLiteral("Poste %1").arg(i + 1);
            typist.home = std::make_unique<test::AppFixture>();
            typist.home->settings("{\"general\": {\"author\": \"" + typist.name.toUtf8() +
                                  "\", \"auto_play\": false}}");
            typist.window = std::make_unique<MainWindow>(&dialogs);
            typist.window->show();
            QVERIFY(QTest::qWaitForWindowExposed(typist.window.get()));
            test::open_folder(*typist.window, mounts.points()[i] + QStringLiteral("/pool"));
            settle(typists);
            typists.push_back(std::move(typist));
        }
        QCOMPARE(test::dictation_table(*typists[2].window)->rowCount(), DICTATIONS);

        // Each takes the first dictation it sees free, as a typist starting would.
        for (Typist& typist : typists) {
            DictationTable* table = test::dictation_table(*typist.window);
            test::folder_session(*typist.window)->check_now();
            for (int row = 0; row < table->rowCount(); ++row) {
                if (test::shown_record(table, row)->status == DictationStatus::TODO) {
                    table->selectRow(row);
                    break;
                }
            }
            settle(typists);
        }

        std::map<QString, QString> finished; // dictation: who
        for (int turn = 0; turn < TURNS; ++turn) {
            Typist& typist = typists[static_cast<std::size_t>(turn % 3)];
            const QString done = loaded(*typist.window);
            QVERIFY(!done.isEmpty());
            test::trigger(*typist.window, "finish_and_next");
            settle(typists);
            finished[done] = typist.name;
            // No dictation is held by two windows at once.
            std::set<QString> held;
            for (const Typist& each : typists) {
                const QString name = loaded(*each.window);
                QVERIFY2(held.insert(name).second,
                         qPrintable(QStringLiteral("turn %1: %2 taken twice").arg(turn).arg(name)));
            }
        }
        QVERIFY2(dialogs.boxes.isEmpty(), qPrintable(dialogs.texts().join(QLatin1Char('\n'))));

        for (Typist& typist : typists)
            typist.window->close();
        const ListFile::ReadResult stored =
            ListFile::read(QDir(folder).filePath(ListFile::NAME()), folder);
        QVERIFY(stored.ok);
        QCOMPARE(stored.files.size(), std::size_t(DICTATIONS));
        int done = 0;
        for (const auto& file : stored.files) {
            if (file->status != DictationStatus::DONE)
                continue;
            ++done;
            QVERIFY2(finished.count(file->filename()), qPrintable(file->filename()));
            QVERIFY2(file->completed.has_value(), qPrintable(file->filename()));
        }
        QCOMPARE(done, TURNS);
        QCOMPARE(finished.size(), std::size_t(TURNS));
    }
};

QTEST_MAIN(TestPoolMounts)
#include "tst_app_pool_mounts.moc"
