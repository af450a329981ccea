/*
 * Grabs keys on the X root window and reports their presses and releases. set_bindings turns each
 * Qt key into a keysym, then a keycode, and records a Grab for each combination it obtains;
 * nativeEventFilter matches incoming key events to these records. A release is held back for a
 * short time, because the server's auto-repeat looks like a release followed by a press.
 * _pending_release points into _grabs, so it must be cleared whenever that vector changes.
 */
#include "remote/ui/x11_shortcuts.h"

#include <QGuiApplication>
#include <QKeySequence>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <initializer_list>
#include <utility>

namespace orvalis {

namespace {

constexpr std::uint16_t LOCK_MASK = XCB_MOD_MASK_LOCK;  // Caps Lock
constexpr std::uint16_t NUM_LOCK_MASK = XCB_MOD_MASK_2; // where X puts Num Lock
// The modifiers a binding can ask for; _find ignores the others in an event's state.
constexpr std::uint16_t MEANINGFUL =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
// X matches a grab on the exact modifier state, so a key needs one grab for each mix of Caps Lock
// and Num Lock, or it would stop working when a lock is on.
constexpr std::uint16_t LOCK_VARIANTS[] = {0, LOCK_MASK, NUM_LOCK_MASK, LOCK_MASK | NUM_LOCK_MASK};

} // namespace

// Returns null when Qt is not running on X11. The connection belongs to Qt and is only borrowed,
// so it is never closed here; the root is that of the first screen.
X11Shortcuts* X11Shortcuts::create(QObject* parent) {
    auto* x11 =
        qApp != nullptr ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 == nullptr || x11->connection() == nullptr)
        return nullptr;
    xcb_connection_t* connection = x11->connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (screen == nullptr)
        return nullptr;
    return new X11Shortcuts(connection, screen->root, parent);
}

X11Shortcuts::X11Shortcuts(xcb_connection_t* connection, std::uint32_t root, QObject* parent)
    : GlobalShortcutBackend(parent), _connection(connection), _root(root) {
    _release_timer.setSingleShot(true);
    _release_timer.setInterval(REPEAT_WINDOW_MS);
    connect(&_release_timer, &QTimer::timeout, this, &X11Shortcuts::_release_pending);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11Shortcuts::~X11Shortcuts() {
    // The filter goes first, so no event reaches an object that is giving up its grabs.
    QCoreApplication::instance()->removeNativeEventFilter(this);
    _ungrab_all();
}

// The function keys are consecutive in both numberings, so F5 is 0xffbe + 4 = 0xffc2. Digits and
// space have the same value in Qt and X. A key without an entry gives nullopt, which set_bindings
// turns into a refusal.
std::optional<std::uint32_t> X11Shortcuts::keysym_of(Qt::Key key) {
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return 0xffbeu + static_cast<std::uint32_t>(key - Qt::Key_F1);
    if (key >= Qt::Key_A && key <= Qt::Key_Z) // X names letters by their small form
        return static_cast<std::uint32_t>(key - Qt::Key_A) + 'a';
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || key == Qt::Key_Space)
        return static_cast<std::uint32_t>(key);
    switch (key) {
    case Qt::Key_Pause:
        return 0xff13u;
    case Qt::Key_ScrollLock:
        return 0xff14u;
    case Qt::Key_Insert:
        return 0xff63u;
    case Qt::Key_Home:
        return 0xff50u;
    case Qt::Key_Left:
        return 0xff51u;
    case Qt::Key_Up:
        return 0xff52u;
    case Qt::Key_Right:
        return 0xff53u;
    case Qt::Key_Down:
        return 0xff54u;
    case Qt::Key_PageUp:
        return 0xff55u;
    case Qt::Key_PageDown:
        return 0xff56u;
    case Qt::Key_End:
        return 0xff57u;
    case Qt::Key_Print:
        return 0xff61u;
    case Qt::Key_MediaPlay:
    case Qt::Key_MediaTogglePlayPause:
        return 0x1008ff14u;
    case Qt::Key_MediaStop:
        return 0x1008ff15u;
    case Qt::Key_MediaPrevious:
        return 0x1008ff16u;
    case Qt::Key_MediaNext:
        return 0x1008ff17u;
    case Qt::Key_MediaPause:
        return 0x1008ff31u;
    case Qt::Key_AudioRewind:
        return 0x1008ff3eu;
    case Qt::Key_AudioForward:
        return 0x1008ff97u;
    default:
        return std::nullopt;
    }
}

// Relies on the usual X layout, with Alt on Mod1 and Meta on Mod4. Ctrl+Alt gives 4 | 8 = 12;
// other Qt modifiers, such as the keypad one, are dropped.
std::uint16_t X11Shortcuts::modifier_mask(Qt::KeyboardModifiers modifiers) {
    std::uint16_t mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & Qt::AltModifier)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & Qt::MetaModifier)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

void X11Shortcuts::set_bindings(const std::vector<GlobalShortcutBinding>& bindings) {
    // Must come before _ungrab_all, which forgets the pending release: a release still waiting for
    // its timer is reported while its Grab exists.
    _release_pending();
    _ungrab_all();
    _clear_refusals();
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(_connection);
    for (const GlobalShortcutBinding& binding : bindings) {
        const auto keysym = keysym_of(binding.key.key());
        // The list comes from malloc and ends with XCB_NO_SYMBOL, so a first entry of that value
        // means no key has the symbol. Only the first keycode is used.
        xcb_keycode_t* codes =
            keysym && symbols != nullptr ? xcb_key_symbols_get_keycode(symbols, *keysym) : nullptr;
        if (codes == nullptr || codes[0] == XCB_NO_SYMBOL) {
            _refuse(binding.command,
                    QStringLiteral("touche inconnue du clavier (%1)").arg(binding.text));
            std::free(codes);
            continue;
        }
        const std::uint8_t keycode = codes[0];
        std::free(codes);
        const std::uint16_t modifiers = modifier_mask(binding.key.keyboardModifiers());
        bool taken = false;
        // _grab stands before the ||, so all four variants are tried even after one fails.
        for (const std::uint16_t variant : LOCK_VARIANTS)
            taken = !_grab(keycode, modifiers | variant) || taken;
        // One variant held by another program refuses the whole key; otherwise it would work or
        // not depending on the locks. Ungrabbing a variant that was not obtained does nothing, as
        // X releases only this client's grabs.
        if (taken) {
            for (const std::uint16_t variant : LOCK_VARIANTS)
                _ungrab(keycode, modifiers | variant);
            _refuse(binding.command,
                    QStringLiteral("%1 est déjà pris par un autre programme").arg(binding.text));
            continue;
        }
        _grabs.push_back({binding.command, keycode, modifiers});
    }
    if (symbols != nullptr)
        xcb_key_symbols_free(symbols);
    xcb_flush(_connection);
    emit bindings_applied();
}

// Waits for the server's answer, as a combination held by another client shows up only as an
// error. The asynchronous modes keep keyboard and pointer events flowing during the grab.
bool X11Shortcuts::_grab(std::uint8_t keycode, std::uint16_t modifiers) {
    const xcb_void_cookie_t cookie = xcb_grab_key_checked(_connection, 1, _root, modifiers, keycode,
                                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    xcb_generic_error_t* error = xcb_request_check(_connection, cookie);
    const bool ok = error == nullptr;
    std::free(error);
    return ok;
}

void X11Shortcuts::_ungrab(std::uint8_t keycode, std::uint16_t modifiers) {
    xcb_ungrab_key(_connection, keycode, _root, modifiers);
}

void X11Shortcuts::_ungrab_all() {
    for (const Grab& grab : _grabs) {
        for (const std::uint16_t variant : LOCK_VARIANTS)
            _ungrab(grab.keycode, grab.modifiers | variant);
    }
    _grabs.clear();
    // Pointed into the vector just emptied.
    _pending_release = nullptr;
    xcb_flush(_connection);
}

// With Ctrl and Num Lock down the state is 4 | 16 = 20; the mask leaves 4, which matches a grab
// recorded for Ctrl alone.
X11Shortcuts::Grab* X11Shortcuts::_find(std::uint8_t keycode, std::uint16_t state) {
    for (Grab& grab : _grabs) {
        if (grab.keycode == keycode && grab.modifiers == (state & MEANINGFUL))
            return &grab;
    }
    return nullptr;
}

// Returning true consumes the event, so Qt does not also deliver the key to a window; events that
// match no grab pass through.
bool X11Shortcuts::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
    if (type != "xcb_generic_event_t" || _grabs.empty())
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks events made with SendEvent, so it is removed before comparing.
    const std::uint8_t kind = event->response_type & 0x7f;
    if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE)
        return false;
    // On the root window while another client has the focus; on one of ours when the
    // window itself has it, since the grab lets our own windows have their keys.
    const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
    Grab* grab = _find(key->detail, key->state);
    // A release once the modifiers are let go still ends the held key.
    if (grab == nullptr && kind == XCB_KEY_RELEASE) {
        for (Grab& candidate : _grabs) {
            if (candidate.keycode == key->detail && candidate.down)
                grab = &candidate;
        }
    }
    if (grab == nullptr)
        return false;
    if (kind == XCB_KEY_PRESS) {
        // Auto-repeat sends a release and a press with the same time. A press at another time is a
        // new one, so the waiting release is reported first and then the press.
        if (_pending_release == grab && key->time == _pending_time) {
            _release_timer.stop(); // the server's repeat: the key is still held
            _pending_release = nullptr;
            return true;
        }
        _release_pending();
        // A further press of a key already down is consumed without a second signal.
        if (!grab->down) {
            grab->down = true;
            emit pressed(grab->command);
        }
        return true;
    }
    // There is room for one waiting release, so an earlier one is reported before this takes its
    // place.
    _release_pending();
    _pending_release = grab;
    _pending_time = key->time;
    _release_timer.start();
    return true;
}

void X11Shortcuts::_release_pending() {
    _release_timer.stop();
    // Cleared before the signal goes out, so a slot that comes back here finds nothing pending.
    // The down test drops a release whose press was never reported.
    Grab* grab = std::exchange(_pending_release, nullptr);
    if (grab != nullptr && grab->down) {
        grab->down = false;
        emit released(grab->command);
    }
}

} // namespace orvalis
