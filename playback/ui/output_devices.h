#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace orvalis {

// One audio output the user can choose: the id the output takes, and its name as shown.
struct OutputDevice {
    QByteArray id;
    QString description;
};

// The audio outputs of the machine, asked of the system the program's output plays
// through: PulseAudio's sinks where the output is PulseAudio's, Qt Multimedia's devices
// elsewhere. Empty when the sound server cannot be reached.
class OutputDevices {
public:
    // How long the sound server may take to answer before the list is given up.
    static constexpr int TIMEOUT_MS = 2000;

    static std::vector<OutputDevice> list();
};

} // namespace orvalis
