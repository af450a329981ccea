/*
 * Plays through SinkOutput, which gets the device id as it came, empty included.
 */
#include "playback/ui/device_output.h"

#include "playback/ui/sink_output.h"

namespace orvalis {

std::unique_ptr<AudioOutput> make_device_output(const QByteArray& device) {
    return std::make_unique<SinkOutput>(device);
}

} // namespace orvalis
