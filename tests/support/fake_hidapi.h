#pragma once

// Scripted stand-in of the hidapi C functions, linked into every test and benchmark in
// place of the real library, so that the real HID adapter and the pedal workers run
// against simulated pedals.
//
// The stand-in defines hid_init, hid_exit, hid_enumerate, hid_free_enumeration, hid_open,
// hid_open_path, hid_set_nonblocking, hid_read, hid_read_timeout, hid_close and hid_error.
// Every function, and every scripting function below, may be called from any thread.
//
// Model:
// - A list of interfaces, enumerated in the order they were added. Each has a path,
//   vendor and product IDs, an interface number, a usage page and usage, and a product
//   string or none. Several interfaces form one pedal by sharing the IDs.
// - One report queue per path. queue_report() appends; any handle open on the path takes
//   the reports in order, one per hid_read (at most `length` bytes of it). Reports queued
//   before the path is opened wait for the first read.
// - hid_open(vid, pid, NULL) opens the first plugged interface with those IDs, as hidapi
//   does; hid_open_path() the interface with that path.
// - A non-blocking hid_read with nothing queued returns 0. A blocking one (hid_read after
//   hid_set_nonblocking(dev, 0), or hid_read_timeout with -1) waits for a report, an unplug
//   or a scripted failure, at most 200 ms, then returns 0, so that no test can hang on it.
//   hid_read_timeout with a positive timeout waits the same way, at most that long; it
//   sleeps on a condition, so a waiting reader costs no processor time.
// - hid_error(dev) gives the text of that handle's last failure; hid_error(NULL) the text of
//   the last failed open, enumeration or init. An empty failure text makes hid_error return
//   NULL, as a library without a message would.
//
// Call reset() in every test's init(): it forgets all devices, reports and failures.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace orvalis::fake_hid {

struct FakeInterface {
    std::uint16_t vendor_id = 0;
    std::uint16_t product_id = 0;
    QByteArray path;
    int interface_number = 0;
    std::uint16_t usage_page = 0;
    std::uint16_t usage = 0;
    std::optional<QString> product_string;
};

// hid_error(NULL) after opening something that is not there.
QString missing_device_error();

// Forgets every interface, report, scripted failure and count; hid_init succeeds again.
void reset();

// Adds one interface at the end of the enumeration.
void add_interface(const FakeInterface& iface);
// Adds a pedal of `interfaces` interfaces numbered 0, 1, …, with the paths
// "fake-hid/{vid}:{pid}/{serial}/{n}" (IDs in four hex digits); returns the paths in order.
std::vector<QByteArray> add_pedal(std::uint16_t vendor_id, std::uint16_t product_id,
                                  const std::optional<QString>& product_string, int interfaces = 1,
                                  int serial = 0);

// Queues one input report on a path.
void queue_report(const QByteArray& path, const std::vector<std::uint8_t>& report);
std::size_t pending_reports(const QByteArray& path);

// The pedal goes away: it leaves the enumeration, opens fail with missing_device_error(),
// and every handle open on it fails its next reads with `read_error` (hid_read gives -1).
void unplug(const QByteArray& path, const QString& read_error);
// The interface is back, at its former place in the enumeration; old handles stay failed.
void replug(const QByteArray& path);

// hid_init returns -1 (with this text from hid_error(NULL)) until reset.
void set_init_fails(bool fails, const QString& error = QStringLiteral("init failed"));
// hid_enumerate returns NULL with this text until reset.
void set_enumerate_fails(bool fails, const QString& error = QStringLiteral("enumerate failed"));
// Opening this path (directly, or as the first interface of its IDs) fails with `error`;
// a null QString clears it.
void set_open_error(const QByteArray& path, const QString& error);
// hid_set_nonblocking on handles of this path returns -1 with `error`; null clears it.
void set_nonblocking_error(const QByteArray& path, const QString& error);
// The next hid_read of a handle on this path returns -1 with `error`, once; the pedal stays.
void fail_next_read(const QByteArray& path, const QString& error);
// Every hid_read first blocks this long, as a slow device or back end would.
void set_read_delay_ms(int ms);

// Observations.
int open_handles(const QByteArray& path); // handles open on the path now
int open_handles();                       // handles open on any path
std::vector<QByteArray> opened_paths();   // the path of every successful open, in order
int read_calls(const QByteArray& path);   // hid_read calls begun on handles of the path
bool initialised();                       // hid_init succeeded and hid_exit has not run since
int exit_calls();

} // namespace orvalis::fake_hid
