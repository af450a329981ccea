#pragma once

#include "support/test_files.h"

#include <QByteArray>
#include <QKeySequence>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class QAction;
class QWidget;

namespace orvalis::test {

// The files of a folder, hidden ones included.
QStringList files_in(const QString& dir);

// The window's action with that text, or with that shortcut, wherever it sits.
QAction* find_action(QWidget* window, const QString& text);
QAction* find_action(QWidget* window, const QKeySequence& keys);

// The list file of the folder open in a window, through its folder session; empty while none.
QString list_path(QWidget* window);

// Whether the GUI thread runs a zero timer within `ms`: the window was not held.
bool answers_within(int ms);

// A fresh user for an app test: an empty HOME (so an empty settings folder), a folder for
// the test's files, and the light theme.
class AppFixture {
public:
    AppFixture();
    bool valid() const { return _home.isValid() && _data.isValid(); }

    QString home() const { return _home.path(); }
    // The folder for the test's own files.
    QString data() const { return _data.path(); }
    QString settings_dir() const;
    QString settings_path() const;
    // Writes the settings file the next window reads.
    void settings(const QByteArray& json) const;

    // A folder under the test's data folder, made if needed.
    QString folder(const QString& name) const;
    // A short tone as a WAV file at `path`, its folder made; a failure ends the test program.
    QString audio(const QString& path, int ms = 200) const;
    // Short tones with these names in `dir`.
    void audio_files(const QString& dir, const QStringList& names, int ms = 200) const;

private:
    QTemporaryDir _home;
    QTemporaryDir _data;
};

} // namespace orvalis::test
