// The desktop's shortcut services as they may misbehave: one that holds its name on the bus
// and never answers. The window's thread must not wait on it: the bindings are asked for
// and the event loop goes on at once, and after a short while the keys are told refused.
#include "remote/core/kglobalaccel_shortcuts.h"
#include "remote/core/portal_shortcuts.h"
#include "support/isolated_session.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <memory>

using namespace orvalis;

namespace {

// Answers nothing: its calls are queued to a thread that never runs its event loop.
class StuckThread : public QThread {
public:
    QSemaphore release;

protected:
    void run() override { release.acquire(); }
};

// Takes a service's name and object on a connection of its own, as a hung daemon would.
class SilentService {
public:
    SilentService(const QString& service, const QString& path)
        : _bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, NAME)), _service(service),
          _path(path) {
        _registered = _bus.registerObject(path, &_object, QDBusConnection::ExportAllSlots) &&
                      _bus.registerService(service);
        _thread.start();
        _object.moveToThread(&_thread);
    }
    ~SilentService() {
        _bus.unregisterService(_service);
        _bus.unregisterObject(_path);
        QDBusConnection::disconnectFromBus(NAME);
        _thread.release.release();
        _thread.wait();
    }
    bool registered() const { return _registered; }

private:
    static inline const QString NAME = QStringLiteral("silent-service");
    QDBusConnection _bus;
    QString _service;
    QString _path;
    StuckThread _thread;
    QObject _object;
    bool _registered = false;
};

} // namespace

class TestRemoteSilentServices : public QObject {
    Q_OBJECT

private slots:
    void init() { ORVALIS_SKIP_WITHOUT_PRIVATE_BUS(); }

    void keys_refused_without_waiting_data() {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("reason");
        QTest::newRow("KDE") << QStringLiteral("kde") << QStringLiteral("KDE ne répond pas");
        QTest::newRow("portal") << QStringLiteral("portal")
                                << QStringLiteral("le portail ne répond pas");
    }
    void keys_refused_without_waiting() {
        QFETCH(QString, backend);
        QFETCH(QString, reason);
        const bool kde = backend == QLatin1String("kde");
        SilentService silent(kde ? KGlobalAccelShortcuts::SERVICE
                                 : QStringLiteral("org.freedesktop.portal.Desktop"),
                             kde ? QStringLiteral("/kglobalaccel")
                                 : QStringLiteral("/org/freedesktop/portal/desktop"));
        QVERIFY(silent.registered());
        const QDBusConnection bus = QDBusConnection::sessionBus();
        std::unique_ptr<GlobalShortcutBackend> shortcuts;
        if (kde)
            shortcuts = std::make_unique<KGlobalAccelShortcuts>(bus);
        else
            shortcuts = std::make_unique<PortalShortcuts>(bus);
        QSignalSpy applied(shortcuts.get(), &GlobalShortcutBackend::bindings_applied);

        // The event loop runs on while the service keeps its silence.
        bool loop_ran_first = false;
        QTimer::singleShot(0, this, [&] { loop_ran_first = applied.isEmpty(); });
        shortcuts->set_bindings(
            {{RemoteCommand::PlayPause, QKeyCombination(Qt::Key_F9), QStringLiteral("F9")},
             {RemoteCommand::Back, QKeyCombination(Qt::Key_F7), QStringLiteral("F7")}});
        QVERIFY(applied.isEmpty());
        QVERIFY(applied.wait(4 * GlobalShortcutBackend::CALL_TIMEOUT_MS));
        QVERIFY(loop_ran_first);
        QCOMPARE(applied.count(), 1);
        const std::map<RemoteCommand, QString> expected{{RemoteCommand::PlayPause, reason},
                                                        {RemoteCommand::Back, reason}};
        QCOMPARE(shortcuts->refusals(), expected);
    }
};

int main(int argc, char** argv) {
    return test::run_isolated(argc, argv, {}, [](int c, char** v) {
        QCoreApplication app(c, v);
        TestRemoteSilentServices tests;
        return QTest::qExec(&tests, c, v);
    });
}

#include "tst_remote_silent_services.moc"
