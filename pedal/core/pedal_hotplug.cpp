/*
 * Compares the pedals present now with those of the last listing and emits pedal_appeared() when
 * there is a new one. Two triggers lead to look(): udev events, delayed by the settle timer, or
 * the repeating listing timer. The constructor fixes which is used and falls back to listing when
 * udev cannot be set up. Neither runs until set_watching(true) has recorded the pedals already
 * there.
 */
#include "pedal/core/pedal_hotplug.h"

#include "pedal/core/foot_pedal_worker.h"

#include <QSocketNotifier>
#include <QTimer>

#ifdef ORVALIS_HAVE_LIBUDEV
#include <libudev.h>
#endif

namespace orvalis {

// The udev context and its monitor, held only while they work.
struct PedalHotplug::Udev {
#ifdef ORVALIS_HAVE_LIBUDEV
    udev* context = nullptr;
    udev_monitor* monitor = nullptr;

    // Released in the reverse order of creation; either pointer may be null if the setup stopped
    // half way.
    ~Udev() {
        if (monitor)
            udev_monitor_unref(monitor);
        if (context)
            udev_unref(context);
    }
#endif
};

PedalHotplug::PedalHotplug(QObject* parent, Source source) : QObject(parent), _source(source) {
    _listing = new QTimer(this);
    _listing->setObjectName(QStringLiteral("pedal_listing_timer"));
    _listing->setInterval(LISTING_INTERVAL_MS);
    connect(_listing, &QTimer::timeout, this, &PedalHotplug::look);
    _settle = new QTimer(this);
    _settle->setObjectName(QStringLiteral("pedal_settle_timer"));
    _settle->setSingleShot(true);
    _settle->setInterval(SETTLE_MS);
    connect(_settle, &QTimer::timeout, this, &PedalHotplug::look);
    if (_source == Source::Udev && !_watch_udev())
        _source = Source::Listing;
}

// As a child, the notifier would be deleted in ~QObject, after the member _udev had already closed
// the descriptor it watches.
PedalHotplug::~PedalHotplug() {
    // Before the monitor closes its descriptor.
    delete _notifier;
}

bool PedalHotplug::_watch_udev() {
#ifdef ORVALIS_HAVE_LIBUDEV
    // Kept local until every step has worked: an early return frees what was made and leaves _udev
    // null.
    auto udev_state = std::make_unique<Udev>();
    udev_state->context = udev_new();
    if (!udev_state->context)
        return false;
    // The "udev" source announces a node once its rules have run, so it can be opened.
    udev_state->monitor = udev_monitor_new_from_netlink(udev_state->context, "udev");
    if (!udev_state->monitor ||
        udev_monitor_filter_add_match_subsystem_devtype(udev_state->monitor, "hidraw", nullptr) <
            0 ||
        udev_monitor_enable_receiving(udev_state->monitor) < 0)
        return false;
    const int fd = udev_monitor_get_fd(udev_state->monitor);
    if (fd < 0)
        return false;
    _udev = std::move(udev_state);
    _notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    // A new notifier starts enabled; this one must stay quiet until set_watching(true).
    _notifier->setEnabled(false);
    connect(_notifier, &QSocketNotifier::activated, this, &PedalHotplug::_on_udev_event);
    return true;
#else
    return false;
#endif
}

void PedalHotplug::_on_udev_event() {
#ifdef ORVALIS_HAVE_LIBUDEV
    // Every waiting event is taken, or the notifier fires again at once.
    while (udev_device* device = udev_monitor_receive_device(_udev->monitor))
        udev_device_unref(device);
#endif
    // Each event restarts the single-shot timer: events at 0, 100 and 200 ms give one look at
    // about 450 ms.
    if (_watching)
        _settle->start();
}

void PedalHotplug::set_watching(bool on) {
    // A repeated call must not renew _seen, or a pedal that came since the last look would count
    // as already seen.
    if (on == _watching)
        return;
    _watching = on;
    if (on) {
        // Taken before the notifier is enabled, so events left waiting from the time the watch was
        // off lead to a look that finds nothing new.
        _seen = _present();
        if (_source == Source::Listing)
            _listing->start();
    } else {
        _listing->stop();
        _settle->stop();
    }
    if (_notifier)
        _notifier->setEnabled(on);
}

void PedalHotplug::look() {
    std::set<PedalKey> present = _present();
    bool appeared = false;
    for (const PedalKey& key : present)
        appeared = appeared || _seen.count(key) == 0;
    // Replaced, not merged, so a pedal found missing by one look is announced again when it
    // returns. Done before the signal, because a slot may call set_watching(), which sets _seen
    // itself.
    _seen = std::move(present);
    if (appeared)
        emit pedal_appeared();
}

std::set<PedalHotplug::PedalKey> PedalHotplug::_present() {
    std::set<PedalKey> keys;
    for (const DeviceInfo& device : FootPedalWorker::list_devices())
        keys.emplace(device.vendor_id, device.product_id, device.path);
    return keys;
}

} // namespace orvalis
