#pragma once

#include "base/pedal_action.h"
#include "base/remote_command.h"
#include "pedal/core/pedal_profile.h"
#include "settings/app_settings.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>

namespace orvalis {

// The options the settings dialog edits, as typed values: read from the settings when it
// opens, stored in one write on OK.
struct EditedSettings {
    // The profile of the selected pedal, stored under its key.
    struct Pedal {
        QString key;
        QString name;
        PedalProfile profile;
    };

    bool pedal_enabled = true;
    int skip_ms = 3000;
    // None when no pedal is selected: the saved profiles stay as they are.
    std::optional<Pedal> pedal;
    PedalPlayMode play_mode = PedalPlayMode::Toggle;
    QString author;
    QString theme;
    bool auto_play = false;
    int backstep_ms = 0;
    bool backstep_grows = false;
    // The output device's id (a PulseAudio sink's name on Linux); empty for the system's
    // default.
    QByteArray output_device;
    bool shortcuts_enabled = false;
    // Key sequence texts ("F9"), empty for no key.
    std::map<RemoteCommand, QString> shortcuts;

    // Every value as the dialog shows it; no pedal.
    static EditedSettings read(const AppSettings& settings);
    // Stores every value and writes the file once; false when it could not be written (the
    // values stay in memory). The members of the file keep their order, and members the
    // program does not know stay.
    bool write(AppSettings& settings) const;
};

} // namespace orvalis
