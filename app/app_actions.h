#pragma once

#include <QObject>
#include <QString>

#include <array>

class QAction;

namespace orvalis {

// Every command of the window as one QAction, shared by the menus and the toolbar: the
// action's text is the menu entry, its icon text the toolbar glyph and its tooltip the
// toolbar button's. Shortcuts act anywhere in the window, as the menus would.
class AppActions : public QObject {
    Q_OBJECT

public:
    enum Id {
        OpenFolder,
        AddFiles,
        SaveList,
        Quit,
        PlayPause,
        Stop,
        SkipBack,
        SkipForward,
        GoToStart,
        GoToEnd,
        VolumeUp,
        VolumeDown,
        Mute,
        SpeedUp,
        SpeedDown,
        PreviousFile,
        NextFile,
        CopyTimeStamp,
        FinishAndNext,
        ReconnectPedal,
        DetectDevices,
        Settings,
        About,
        DeviceHelp,
        NextTheme,
        KeyboardHelp,
        COUNT
    };

    // The actions belong to `window`, so that their shortcuts reach it.
    explicit AppActions(QObject* window);

    QAction* action(Id id) const { return _actions[id]; }

private:
    std::array<QAction*, COUNT> _actions{};
};

} // namespace orvalis
