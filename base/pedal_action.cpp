/*
 * Converts the pedal enums to their settings names and back. Reading a name compares it with what
 * the writing function returns for each enumerator, so the spellings stand in one place only.
 */
#include "base/pedal_action.h"

namespace orvalis {

QString pedal_action_name(PedalAction action) {
    switch (action) {
    case PedalAction::Rewind:
        return QStringLiteral("rewind");
    case PedalAction::Play:
        return QStringLiteral("play");
    case PedalAction::Forward:
        return QStringLiteral("forward");
    case PedalAction::FinishNext:
        return QStringLiteral("finish_next");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

std::optional<PedalAction> pedal_action_from_name(QStringView name) {
    // A new action must be added here as well as to the switch, or its name would be written but
    // not read back.
    for (const PedalAction action :
         {PedalAction::Rewind, PedalAction::Play, PedalAction::Forward, PedalAction::FinishNext}) {
        if (name == pedal_action_name(action))
            return action;
    }
    return std::nullopt;
}

// Any value other than Hold is named "toggle".
QString pedal_play_mode_name(PedalPlayMode mode) {
    return mode == PedalPlayMode::Hold ? QStringLiteral("hold") : QStringLiteral("toggle");
}

std::optional<PedalPlayMode> pedal_play_mode_from_name(QStringView name) {
    for (const PedalPlayMode mode : {PedalPlayMode::Toggle, PedalPlayMode::Hold}) {
        if (name == pedal_play_mode_name(mode))
            return mode;
    }
    return std::nullopt;
}

void register_pedal_action_metatype() {
    qRegisterMetaType<PedalAction>();
}

} // namespace orvalis
