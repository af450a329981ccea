#pragma once

#include <QObject>

#include <cstdint>
#include <memory>
#include <set>
#include <tuple>

class QSocketNotifier;
class QTimer;

namespace orvalis {

// Tells when a pedal appears that was not there before. Where udev can be watched, its
// hidraw events start a look; elsewhere the HID devices are listed every 2 s. Either way it
// watches only while asked to (while no pedal is connected), so a connected pedal costs
// nothing. Lives on the GUI thread.
class PedalHotplug : public QObject {
    Q_OBJECT

public:
    enum class Source { Udev, Listing };

    // How often the devices are listed where udev cannot be watched.
    static constexpr int LISTING_INTERVAL_MS = 2000;
    // After a udev event, the other interfaces of the same pedal are given this long to
    // appear, so the look sees the pedal whole.
    static constexpr int SETTLE_MS = 250;

    // Watches udev where it can, else lists; `source` forces one (the tests list).
    explicit PedalHotplug(QObject* parent = nullptr, Source source = Source::Udev);
    ~PedalHotplug() override;

    // Turned on, the pedals present now are those already seen.
    void set_watching(bool on);

    // Lists the pedals now: one that was not in the last listing is announced. The
    // listing's timer and udev's events come here.
    void look();

signals:
    void pedal_appeared();

private:
    using PedalKey = std::tuple<std::uint16_t, std::uint16_t, QByteArray>;
    static std::set<PedalKey> _present();
    bool _watch_udev();
    void _on_udev_event();

    struct Udev;
    std::unique_ptr<Udev> _udev;
    Source _source;
    bool _watching = false;
    std::set<PedalKey> _seen;
    QTimer* _listing = nullptr;
    QTimer* _settle = nullptr;
    QSocketNotifier* _notifier = nullptr;
};

} // namespace orvalis
