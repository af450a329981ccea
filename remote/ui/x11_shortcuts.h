#pragma once

#include "remote/core/global_shortcut_backend.h"

#include <QAbstractNativeEventFilter>
#include <QTimer>

#include <cstdint>
#include <optional>
#include <vector>

struct xcb_connection_t;

namespace orvalis {

// Grabs the keys on the root window of the X server the application talks to, with the
// Num Lock and Caps Lock variants, so they reach it whatever X client has the focus. Works
// in X11 sessions, and under Wayland while an XWayland window has the focus.
class X11Shortcuts : public GlobalShortcutBackend, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    // A key released and pressed again within this time, at the same server time, is the
    // server's auto-repeat, not the user letting go.
    static constexpr int REPEAT_WINDOW_MS = 40;

    // Null unless the application runs on X11.
    static X11Shortcuts* create(QObject* parent);
    ~X11Shortcuts() override;

    void set_bindings(const std::vector<GlobalShortcutBinding>& bindings) override;
    QString name() const override { return QStringLiteral("X11"); }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

    // The X keysym of a key, none for keys without one here.
    static std::optional<std::uint32_t> keysym_of(Qt::Key key);
    // The X modifier mask of Qt's modifiers, none for the keypad flag and the like.
    static std::uint16_t modifier_mask(Qt::KeyboardModifiers modifiers);

private:
    struct Grab {
        RemoteCommand command;
        std::uint8_t keycode;
        std::uint16_t modifiers;
        bool down = false;
    };

    X11Shortcuts(xcb_connection_t* connection, std::uint32_t root, QObject* parent);
    void _ungrab_all();
    // False when another client holds the key.
    bool _grab(std::uint8_t keycode, std::uint16_t modifiers);
    void _ungrab(std::uint8_t keycode, std::uint16_t modifiers);
    Grab* _find(std::uint8_t keycode, std::uint16_t state);
    void _release_pending();

    xcb_connection_t* _connection;
    std::uint32_t _root;
    std::vector<Grab> _grabs;
    // A release that may be followed by the auto-repeat's press.
    Grab* _pending_release = nullptr;
    std::uint32_t _pending_time = 0;
    QTimer _release_timer;
};

} // namespace orvalis
