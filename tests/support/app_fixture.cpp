/*
 * Gives a test its own surroundings and ways to look into a window. The fixture points HOME at one
 * temporary folder, where the settings file goes, and offers a second for the test's data; both
 * vanish with it. The free functions reach actions and the folder session through the window's
 * object tree, so they see only what is parented under it.
 */
#include "support/app_fixture.h"

#include "appearance/palette.h"
#include "dictation/core/folder_session.h"
#include "support/test_audio.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

namespace orvalis::test {

// Bare names, not paths. System adds entries such as broken symbolic links, so leftovers of that
// kind show up too.
QStringList files_in(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

QAction* find_action(QWidget* window, const QString& text) {
    for (QAction* action : window->findChildren<QAction*>()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

QAction* find_action(QWidget* window, const QKeySequence& keys) {
    for (QAction* action : window->findChildren<QAction*>()) {
        if (action->shortcut() == keys)
            return action;
    }
    return nullptr;
}

// Found by type and object name together; a session named otherwise counts as none.
QString list_path(QWidget* window) {
    const auto* session = window->findChild<FolderSession*>(QStringLiteral("folder_session"));
    return session ? session->list_path() : QString();
}

bool answers_within(int ms) {
    bool ran = false;
    QTimer::singleShot(0, [&ran] { ran = true; });
    QElapsedTimer clock;
    clock.start();
    while (!ran && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return ran;
}

AppFixture::AppFixture() {
    // Qt takes the home folder from HOME on Unix, so the fixture must exist before the code under
    // test looks up its settings.
    qputenv("HOME", _home.path().toUtf8());
    set_theme(QStringLiteral("light"));
}

QString AppFixture::settings_dir() const {
    return _home.filePath(QStringLiteral(".config/Orvalis"));
}

QString AppFixture::settings_path() const {
    return settings_dir() + QStringLiteral("/settings.json");
}

void AppFixture::settings(const QByteArray& json) const {
    write_file(settings_path(), json);
}

QString AppFixture::folder(const QString& name) const {
    const QString path = _data.filePath(name);
    QDir().mkpath(path);
    return path;
}

QString AppFixture::audio(const QString& path, int ms) const {
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!write_tone_wav(path, ms))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void AppFixture::audio_files(const QString& dir, const QStringList& names, int ms) const {
    // A name may hold a subfolder, as in "a/b.wav": audio() makes the missing parents.
    for (const QString& name : names)
        audio(QDir(dir).filePath(name), ms);
}

} // namespace orvalis::test
