/*
 * Asks the PulseAudio server for its sinks and waits for the answer on the calling thread. The
 * main loop is private to one call, so on_sink runs inside its dispatch and fills the Listing
 * without a lock. The wait ends with the list, a failed connection or the time limit.
 */
#include "playback/ui/output_devices.h"

#include "playback/ui/pulse_library.h"

#include <pulse/pulseaudio.h>

#include <QElapsedTimer>

namespace orvalis {

namespace {

struct Listing {
    std::vector<OutputDevice> devices;
    bool done = false;
};

// Called once per sink, then once more with eol positive at the end or negative on an error; both
// end the wait.
void on_sink(pa_context*, const pa_sink_info* info, int eol, void* data) {
    auto* listing = static_cast<Listing*>(data);
    if (eol != 0 || info == nullptr) {
        listing->done = true;
        return;
    }
    listing->devices.push_back(
        {QByteArray(info->name),
         QString::fromUtf8(info->description != nullptr ? info->description : info->name)});
}

} // namespace

std::vector<OutputDevice> OutputDevices::list() {
    if (!PulseLibrary::load())
        return {};
    Listing listing;
    pa_mainloop* loop = pa_mainloop_new();
    if (loop == nullptr)
        return {};
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "Orvalis");
    // No server is started just to be listed.
    if (context != nullptr &&
        pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        QElapsedTimer waited;
        waited.start();
        pa_operation* operation = nullptr;
        // Each poll bounded by the time left, so a server that never answers costs the
        // bound only.
        while (!listing.done) {
            const pa_context_state_t state = pa_context_get_state(context);
            const qint64 left_ms = TIMEOUT_MS - waited.elapsed();
            if (!PA_CONTEXT_IS_GOOD(state) || left_ms <= 0)
                break;
            // Asked once, as soon as the connection is ready.
            if (state == PA_CONTEXT_READY && operation == nullptr)
                operation = pa_context_get_sink_info_list(context, &on_sink, &listing);
            // The timeout is in microseconds: 2000 ms gives 2000000, well within an int.
            if (pa_mainloop_prepare(loop, static_cast<int>(left_ms * 1000)) < 0 ||
                pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0)
                break;
        }
        if (operation != nullptr) {
            // Cancelled so that on_sink cannot write to the local listing any more.
            pa_operation_cancel(operation);
            pa_operation_unref(operation);
        }
        pa_context_disconnect(context);
    }
    if (context != nullptr)
        pa_context_unref(context);
    pa_mainloop_free(loop);
    // A list cut short is dropped whole, not shown as complete.
    if (!listing.done)
        listing.devices.clear();
    return listing.devices;
}

} // namespace orvalis
