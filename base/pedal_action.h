#pragma once

#include <QMetaType>
#include <QString>
#include <QStringView>

#include <optional>

namespace orvalis {

// What a pedal asks of the player. Saved profiles name the actions "rewind", "play",
// "forward" and "finish_next" (the fourth pedal some models have; older files never name
// it); the names are for the settings file only.
enum class PedalAction { Rewind, Play, Forward, FinishNext };

// How the play pedal drives playback: each press toggles play and pause, or playback runs
// while the pedal is held. The settings file names them "toggle" and "hold".
enum class PedalPlayMode { Toggle, Hold };

QString pedal_action_name(PedalAction action);
// None for any other name, a different case included.
std::optional<PedalAction> pedal_action_from_name(QStringView name);

QString pedal_play_mode_name(PedalPlayMode mode);
// None for any other name, a different case included.
std::optional<PedalPlayMode> pedal_play_mode_from_name(QStringView name);

// For queued connections between the reader's thread and the GUI thread; called by
// whoever emits actions across threads before it connects.
void register_pedal_action_metatype();

} // namespace orvalis

Q_DECLARE_METATYPE(orvalis::PedalAction)
Q_DECLARE_METATYPE(orvalis::PedalPlayMode)
