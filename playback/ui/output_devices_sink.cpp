/*
 * Copies Qt Multimedia's outputs in the order Qt gives them; with no device the list is empty.
 */
#include "playback/ui/output_devices.h"

#include <QAudioDevice>
#include <QMediaDevices>

namespace orvalis {

std::vector<OutputDevice> OutputDevices::list() {
    std::vector<OutputDevice> devices;
    for (const QAudioDevice& device : QMediaDevices::audioOutputs())
        devices.push_back({device.id(), device.description()});
    return devices;
}

} // namespace orvalis
