/*
 * Implements hidapi's C functions over an in-memory set of interfaces, so that code using hidapi
 * can be tested without hardware. Tests plug interfaces in, queue reports and arrange failures
 * through the fake_hid functions; the code under test sees the effects through the hid_ functions.
 * Both sides meet in one State behind one mutex, and a condition variable wakes reads that wait
 * for a report, an unplug or an arranged failure. State outlives a single test, so a test that
 * needs a clean start calls reset() first.
 */
#include "support/fake_hidapi.h"

#include <hidapi.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>

// hidapi declares this type without defining it, which leaves its contents to the implementation.
// The handle holds its own path and errors rather than a pointer to an Interface, because the
// interfaces vector may move its elements or be cleared while the handle is open.
struct hid_device_ {
    QByteArray path;
    bool nonblocking = false;
    bool failed = false; // unplugged under this handle
    QString unplug_error;
    std::wstring error;
};

namespace orvalis::fake_hid {
namespace {

struct Interface {
    FakeInterface info;
    // An unplugged interface stays in the list, so that replug() can bring it back under the same
    // path.
    bool plugged = true;
};

// Read and changed with `mutex` held; the helpers that take a State& expect their caller to hold
// it already, and locking it again there would deadlock.
struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Interface> interfaces;
    // Keyed by path, not by handle: two handles on one path draw from the same queue, and a report
    // goes to whichever reads first.
    std::map<QByteArray, std::deque<std::vector<std::uint8_t>>> reports;
    std::map<QByteArray, QString> open_errors;
    std::map<QByteArray, QString> nonblocking_errors;
    std::map<QByteArray, QString> next_read_errors;
    std::map<QByteArray, int> read_calls;
    // Handles not yet closed, whereas `opened` is a history that keeps paths after their handles
    // close.
    std::vector<hid_device_*> handles;
    std::vector<QByteArray> opened;
    std::wstring global_error;
    // A wstring cannot be null, so this flag records that hid_error(nullptr) is to return a null
    // pointer instead of an empty string.
    bool global_error_null = false;
    bool init_fails = false;
    QString init_error;
    bool enumerate_fails = false;
    QString enumerate_error;
    int read_delay_ms = 0;
    bool initialised = false;
    int exit_calls = 0;
};

// Never destroyed: hid_exit may run from an exit handler after static destruction began.
State& state() {
    static State* s = new State;
    return *s;
}

void set_error(std::wstring& target, bool* is_null, const QString& text) {
    target = text.toStdWString();
    // Handles pass no flag: hid_error() treats their empty string as null.
    if (is_null)
        *is_null = text.isEmpty();
}

void set_global_error(State& s, const QString& text) {
    set_error(s.global_error, &s.global_error_null, text);
}

Interface* find_path(State& s, const QByteArray& path) {
    for (auto& i : s.interfaces) {
        if (i.info.path == path)
            return &i;
    }
    return nullptr;
}

// A null interface and an unplugged one fail alike. The arranged open error is looked at only for
// a plugged interface, and it stays in force for later attempts until it is cleared. Success also
// rewrites the global error, so an old failure text does not linger.
hid_device_* open_interface(State& s, Interface* iface) {
    if (!iface || !iface->plugged) {
        set_global_error(s, missing_device_error());
        return nullptr;
    }
    const auto error = s.open_errors.find(iface->info.path);
    if (error != s.open_errors.end()) {
        set_global_error(s, error->second);
        return nullptr;
    }
    auto* dev = new hid_device_;
    dev->path = iface->info.path;
    s.handles.push_back(dev);
    s.opened.push_back(dev->path);
    set_global_error(s, QStringLiteral("Success"));
    return dev;
}

wchar_t* wide_copy(const QString& text) {
    const std::wstring w = text.toStdWString();
    // calloc pairs with the free() in hid_free_enumeration(), and its zeroing supplies the
    // terminator, which wmemcpy does not copy.
    auto* out = static_cast<wchar_t*>(std::calloc(w.size() + 1, sizeof(wchar_t)));
    std::wmemcpy(out, w.c_str(), w.size());
    return out;
}

// wait_ms < 0: wait for a report or an unplug, at most 200 ms.
int read_report(hid_device_* dev, unsigned char* data, size_t length, int wait_ms) {
    State& s = state();
    int delay = 0;
    {
        // Counted on entry, so a test can tell that a read has begun under a new delay.
        std::lock_guard<std::mutex> lock(s.mutex);
        ++s.read_calls[dev->path];
        delay = s.read_delay_ms;
    }
    // The sleep runs without the lock, so a test can queue, unplug or arrange a failure while the
    // read is under way; what it did is seen once the lock is taken again.
    if (delay > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));

    std::unique_lock<std::mutex> lock(s.mutex);
    const auto fail_with = [&](const QString& text) {
        set_error(dev->error, nullptr, text);
        return -1;
    };
    const auto failure_due = [&] { return s.next_read_errors.count(dev->path) != 0; };
    // unplug() erases this queue and marks the open handles as failed under one lock. After a
    // wait, `failed` therefore has to be tested before `queue`, both in the wait's condition and
    // further down, or the reference would be used after its queue is gone.
    auto& queue = s.reports[dev->path];
    if (!dev->failed && queue.empty() && !failure_due() && wait_ms != 0) {
        // A wait of 50 stays 50 ms, while 1000 and -1 both become 200 ms. The cap keeps a reader
        // from hanging a test, and it means that even a blocking read can return 0.
        const auto limit = std::chrono::milliseconds(wait_ms < 0 ? 200 : std::min(wait_ms, 200));
        s.changed.wait_for(lock, limit,
                           [&] { return dev->failed || !queue.empty() || failure_due(); });
    }
    // An arranged failure comes first, ahead of an unplug and of queued reports, and is used up by
    // this one read. Reports already queued stay for the next read.
    const auto once = s.next_read_errors.find(dev->path);
    if (once != s.next_read_errors.end()) {
        const QString text = once->second;
        s.next_read_errors.erase(once);
        return fail_with(text);
    }
    // Not used up: each later read on this handle fails as well, even after replug().
    if (dev->failed)
        return fail_with(dev->unplug_error);
    if (queue.empty())
        return 0;
    const auto report = queue.front();
    queue.pop_front();
    // The report has already left the queue, so bytes beyond `length` are lost: an 8-byte report
    // read into 3 bytes returns 3 and drops 5.
    const size_t count = std::min(length, report.size());
    std::memcpy(data, report.data(), count);
    return static_cast<int>(count);
}

} // namespace

QString missing_device_error() {
    return QStringLiteral("No such HID device");
}

// Forgets the interfaces, the arranged failures and the counters, but not the open handles or
// whether hid_init() ran. open_handles() thus still counts a handle left over from an earlier test
// until it is closed.
void reset() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.interfaces.clear();
    s.reports.clear();
    s.open_errors.clear();
    s.nonblocking_errors.clear();
    s.next_read_errors.clear();
    s.read_calls.clear();
    s.opened.clear();
    // Handles still open (a leaked worker) keep working on their own copy of the path.
    s.global_error.clear();
    s.global_error_null = false;
    s.init_fails = false;
    s.enumerate_fails = false;
    s.read_delay_ms = 0;
    s.exit_calls = 0;
    // Lets waiting reads check their condition again.
    s.changed.notify_all();
}

void add_interface(const FakeInterface& iface) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.interfaces.push_back({iface, true});
}

// Adds one device as several interfaces and returns their paths in interface order. The serial
// tells identical pedals apart; repeating all the numbers would repeat the paths, and find_path()
// would only reach the first.
std::vector<QByteArray> add_pedal(std::uint16_t vendor_id, std::uint16_t product_id,
                                  const std::optional<QString>& product_string, int interfaces,
                                  int serial) {
    std::vector<QByteArray> paths;
    for (int n = 0; n < interfaces; ++n) {
        FakeInterface iface;
        iface.vendor_id = vendor_id;
        iface.product_id = product_id;
        // Vendor 0x1234, product 0xab, serial 1 and interface 0 give fake-hid/1234:00ab/1/0.
        iface.path = QStringLiteral("fake-hid/%1:%2/%3/%4")
                         .arg(vendor_id, 4, 16, QLatin1Char('0'))
                         .arg(product_id, 4, 16, QLatin1Char('0'))
                         .arg(serial)
                         .arg(n)
                         .toUtf8();
        iface.interface_number = n;
        // Interface 0 gets a usage page of its own, so that code choosing by usage has something
        // to tell apart.
        iface.usage_page = n == 0 ? 0x000c : 0xff00;
        iface.usage = static_cast<std::uint16_t>(n + 1);
        iface.product_string = product_string;
        add_interface(iface);
        paths.push_back(iface.path);
    }
    return paths;
}

// The path is not checked: reports may be queued before the interface exists or is opened, and
// wait there until they are read, unplugged or reset.
void queue_report(const QByteArray& path, const std::vector<std::uint8_t>& report) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.reports[path].push_back(report);
    s.changed.notify_all();
}

std::size_t pending_reports(const QByteArray& path) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    const auto it = s.reports.find(path);
    return it == s.reports.end() ? 0 : it->second.size();
}

// Hides the interface from enumeration and opening, fails the handles already open on it, and
// discards its unread reports. The flag, the handles and the queue change under one lock, so a
// read sees all of it or none.
void unplug(const QByteArray& path, const QString& read_error) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (auto* iface = find_path(s, path))
        iface->plugged = false;
    for (auto* dev : s.handles) {
        if (dev->path == path) {
            dev->failed = true;
            dev->unplug_error = read_error;
        }
    }
    s.reports.erase(path);
    s.changed.notify_all();
}

// Only new handles benefit: those open at the unplug stay failed, so the code under test has to
// open the path again.
void replug(const QByteArray& path) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (auto* iface = find_path(s, path))
        iface->plugged = true;
}

void set_init_fails(bool fails, const QString& error) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.init_fails = fails;
    s.init_error = error;
}

void set_enumerate_fails(bool fails, const QString& error) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.enumerate_fails = fails;
    s.enumerate_error = error;
}

void set_open_error(const QByteArray& path, const QString& error) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // A null string removes the error. An empty one that is not null still makes the open fail,
    // and hid_error() then returns a null pointer.
    if (error.isNull())
        s.open_errors.erase(path);
    else
        s.open_errors[path] = error;
}

void set_nonblocking_error(const QByteArray& path, const QString& error) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (error.isNull())
        s.nonblocking_errors.erase(path);
    else
        s.nonblocking_errors[path] = error;
}

void fail_next_read(const QByteArray& path, const QString& error) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // A second call before the read replaces the text; failures do not pile up.
    s.next_read_errors[path] = error;
    s.changed.notify_all();
}

void set_read_delay_ms(int ms) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Applies to reads that start from now on; one already sleeping keeps the delay it copied.
    // read_calls() tells a test when a new read has begun.
    s.read_delay_ms = ms;
}

int open_handles(const QByteArray& path) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return static_cast<int>(std::count_if(s.handles.begin(), s.handles.end(),
                                          [&](const hid_device_* d) { return d->path == path; }));
}

int open_handles() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return static_cast<int>(s.handles.size());
}

// In order of opening, with a path repeated for each successful open since the last reset();
// failed attempts are not recorded.
std::vector<QByteArray> opened_paths() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.opened;
}

int read_calls(const QByteArray& path) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // find() rather than [], so that asking about a path adds no entry for it.
    const auto it = s.read_calls.find(path);
    return it == s.read_calls.end() ? 0 : it->second;
}

bool initialised() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.initialised;
}

int exit_calls() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.exit_calls;
}

} // namespace orvalis::fake_hid

using namespace orvalis::fake_hid;

extern "C" {

int HID_API_EXPORT HID_API_CALL hid_init(void) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // A failure leaves `initialised` as it was.
    if (s.init_fails) {
        set_global_error(s, s.init_error);
        return -1;
    }
    s.initialised = true;
    return 0;
}

int HID_API_EXPORT HID_API_CALL hid_exit(void) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.initialised = false;
    ++s.exit_calls;
    return 0;
}

struct hid_device_info HID_API_EXPORT* HID_API_CALL hid_enumerate(unsigned short vendor_id,
                                                                  unsigned short product_id) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.enumerate_fails) {
        set_global_error(s, s.enumerate_error);
        return nullptr;
    }
    hid_device_info* head = nullptr;
    // `tail` points at the link to fill next, so entries keep the order in which they were added
    // and the first needs no special case.
    hid_device_info** tail = &head;
    for (const auto& iface : s.interfaces) {
        const auto& i = iface.info;
        // An id of 0 matches any vendor or product, as in hidapi.
        if (!iface.plugged || (vendor_id && i.vendor_id != vendor_id) ||
            (product_id && i.product_id != product_id))
            continue;
        // calloc leaves the fields not set below null or zero, among them `next`, which ends the
        // list.
        auto* entry = static_cast<hid_device_info*>(std::calloc(1, sizeof(hid_device_info)));
        entry->path = strdup(i.path.constData());
        entry->vendor_id = i.vendor_id;
        entry->product_id = i.product_id;
        entry->interface_number = i.interface_number;
        entry->usage_page = i.usage_page;
        entry->usage = i.usage;
        entry->product_string = i.product_string ? wide_copy(*i.product_string) : nullptr;
        entry->bus_type = HID_API_BUS_USB;
        *tail = entry;
        tail = &entry->next;
    }
    // A null list can mean a failure or simply no match; the error text is what tells them apart.
    set_global_error(s, head ? QStringLiteral("Success")
                             : QStringLiteral("No HID devices found in the system."));
    return head;
}

void HID_API_EXPORT HID_API_CALL hid_free_enumeration(struct hid_device_info* devs) {
    while (devs) {
        // Read before the entry is freed, since the link lives inside it.
        hid_device_info* next = devs->next;
        std::free(devs->path);
        std::free(devs->product_string);
        std::free(devs);
        devs = next;
    }
}

// Takes the first plugged match in order of adding, whatever the serial number asked for. If that
// one has an arranged open error the call fails; it does not go on to the next match.
HID_API_EXPORT hid_device* HID_API_CALL hid_open(unsigned short vendor_id,
                                                 unsigned short product_id,
                                                 const wchar_t* /*serial_number*/) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (auto& iface : s.interfaces) {
        if (iface.plugged && iface.info.vendor_id == vendor_id &&
            iface.info.product_id == product_id)
            return open_interface(s, &iface);
    }
    return open_interface(s, nullptr);
}

HID_API_EXPORT hid_device* HID_API_CALL hid_open_path(const char* path) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return open_interface(s, find_path(s, QByteArray(path)));
}

int HID_API_EXPORT HID_API_CALL hid_set_nonblocking(hid_device* dev, int nonblock) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // On an arranged error the handle keeps its previous mode and stays usable.
    const auto error = s.nonblocking_errors.find(dev->path);
    if (error != s.nonblocking_errors.end()) {
        set_error(dev->error, nullptr, error->second);
        return -1;
    }
    dev->nonblocking = nonblock != 0;
    return 0;
}

int HID_API_EXPORT HID_API_CALL hid_read(hid_device* dev, unsigned char* data, size_t length) {
    // 0 looks once and returns; -1 waits, up to the cap in read_report().
    return read_report(dev, data, length, dev->nonblocking ? 0 : -1);
}

int HID_API_EXPORT HID_API_CALL hid_read_timeout(hid_device* dev, unsigned char* data,
                                                 size_t length, int milliseconds) {
    return read_report(dev, data, length, milliseconds);
}

void HID_API_EXPORT HID_API_CALL hid_close(hid_device* dev) {
    if (!dev)
        return;
    State& s = state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // The handle leaves the list before it is deleted, because unplug() and open_handles()
        // follow the pointers in it.
        s.handles.erase(std::remove(s.handles.begin(), s.handles.end(), dev), s.handles.end());
    }
    delete dev;
}

HID_API_EXPORT const wchar_t* HID_API_CALL hid_error(hid_device* dev) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The pointer leads into the stored string, so it holds only until that error is next set or,
    // for a handle, until it is closed.
    if (dev)
        return dev->error.empty() ? nullptr : dev->error.c_str();
    return s.global_error_null ? nullptr : s.global_error.c_str();
}

} // extern "C"
