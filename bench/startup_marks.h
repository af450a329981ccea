#pragma once

// What a started window tells the start-up benchmark, one line each on stdout: "mapped"
// when its window is first exposed on the screen, "frame" once its first paint has been
// flushed; then it closes. Shared by Orvalis's window and the bare one it is compared with,
// so both are measured the same way.
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>

namespace orvalis::bench {

class StartupMarks : public QObject {
public:
    explicit StartupMarks(QWidget* window) : QObject(window), _window(window) {
        _window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == _window && event->type() == QEvent::Show && _window->windowHandle())
            _window->windowHandle()->installEventFilter(this);
        if (watched == _window->windowHandle() && event->type() == QEvent::Expose && !_mapped &&
            _window->windowHandle()->isExposed()) {
            _mapped = true;
            _say("mapped\n");
        }
        if (watched == _window && event->type() == QEvent::Paint && !_painted) {
            _painted = true;
            // Queued: runs once the paint and its flush are done.
            QTimer::singleShot(0, _window, [this] {
                _say("frame\n");
                _window->close();
                QCoreApplication::quit();
            });
        }
        return false;
    }

private:
    static void _say(const char* line) {
        std::fputs(line, stdout);
        std::fflush(stdout);
    }

    QWidget* _window;
    bool _mapped = false;
    bool _painted = false;
};

} // namespace orvalis::bench
