// How long the program takes from its start to the first frame of its window, with warm
// caches: the median of ten starts, each a fresh process doing what main does. A fresh
// home folder keeps the user's settings and recent folders out of it. For comparison, the
// same with the media back end made before the window shows, as it once was; the two
// kinds of start alternate, so that a busy machine weighs on both alike.
#include "app/application_setup.h"
#include "app/main_window.h"
#include "pedal/hid_device.h"
#include "playback/player_panel.h"
#include "support/window_parts.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace orvalis;

namespace {

constexpr int RUNS = 10;
const char* const CHILD = "--start-window";
const char* const EAGER = "--back-end-first";
const QByteArray FRAME_LINE = "frame\n";

// Says "frame" once the window's first paint has reached the screen: the queued call runs
// after the paint and its flush are done.
class FirstFrame : public QObject {
public:
    explicit FirstFrame(QWidget* window) : QObject(window), _window(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == _window && event->type() == QEvent::Paint && !_seen) {
            _seen = true;
            QTimer::singleShot(0, _window, [this] {
                std::fwrite(FRAME_LINE.constData(), 1, FRAME_LINE.size(), stdout);
                std::fflush(stdout);
                _window->close();
                QCoreApplication::quit();
            });
        }
        return false;
    }

private:
    QWidget* _window;
    bool _seen = false;
};

int start_window(int argc, char** argv, bool back_end_first) {
    decide_hid_available();
    QApplication app(argc, argv);
    setup_application(app);
    MainWindow window;
    if (back_end_first)
        test::player_panel(window)->media_player();
    window.installEventFilter(new FirstFrame(&window));
    window.show();
    return app.exec();
}

// Milliseconds from the start of the process to its "frame" line; negative on failure.
double one_start(const QString& program, const QProcessEnvironment& env, bool back_end_first) {
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    QStringList arguments{QString::fromLatin1(CHILD)};
    if (back_end_first)
        arguments << QString::fromLatin1(EAGER);
    child.start(program, arguments);
    QByteArray out;
    double ms = -1.0;
    while (child.waitForReadyRead(10000)) {
        out += child.readAllStandardOutput();
        if (out.contains(FRAME_LINE)) {
            ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
            break;
        }
    }
    if (!child.waitForFinished(10000))
        child.kill();
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], CHILD) == 0)
        return start_window(argc, argv, argc > 2 && std::strcmp(argv[2], EAGER) == 0);

    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    // Headless unless a platform is asked for (xcb under Xvfb, say).
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString program = QCoreApplication::applicationFilePath();

    // The first start of each kind warms the caches and is not counted.
    std::vector<double> times[2];
    for (int i = -1; i < RUNS; ++i) {
        for (const bool back_end_first : {false, true}) {
            const double ms = one_start(program, env, back_end_first);
            if (ms < 0) {
                std::fprintf(stderr, "bench_startup: the window did not show\n");
                return 1;
            }
            if (i >= 0)
                times[back_end_first].push_back(ms);
        }
    }
    for (const bool back_end_first : {false, true}) {
        std::vector<double>& t = times[back_end_first];
        std::sort(t.begin(), t.end());
        const double median = (t[RUNS / 2 - 1] + t[RUNS / 2]) / 2.0;
        std::printf("start to first frame, warm caches%s: median %.1f ms of %d starts "
                    "(fastest %.1f, slowest %.1f)\n",
                    back_end_first ? ", media back end made first" : "", median, RUNS, t.front(),
                    t.back());
    }
    return 0;
}
