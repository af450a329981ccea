/*
 * Converts channel choices to and from their stored texts, looks up a command's shortcut setting,
 * and lists the defaults from which AppSettings::DEFAULTS() builds its tree.
 */
#include "settings/declared_settings.h"

namespace orvalis {

QString channel_choice_name(ChannelChoice choice) {
    switch (choice) {
    case ChannelChoice::Left:
        return QStringLiteral("left");
    case ChannelChoice::Right:
        return QStringLiteral("right");
    case ChannelChoice::Both:
        break;
    }
    // Outside the switch, so a value matching no enumerator still gets a name.
    return QStringLiteral("both");
}

std::optional<ChannelChoice> channel_choice_from_name(QStringView name) {
    // Matching against channel_choice_name keeps both directions in step; a choice missing from
    // this list could be written but not read back.
    for (const ChannelChoice choice :
         {ChannelChoice::Both, ChannelChoice::Left, ChannelChoice::Right}) {
        if (name == channel_choice_name(choice))
            return choice;
    }
    return std::nullopt;
}

namespace setting {

const Setting<QString>* global_shortcut(RemoteCommand command) {
    // Bound by reference, so the returned pointer leads into the static array, not to a loop copy.
    for (const auto& [shortcut_command, shortcut] : GLOBAL_SHORTCUTS) {
        if (shortcut_command == command)
            return &shortcut;
    }
    return nullptr;
}

std::vector<std::pair<std::string, Json>> default_entries() {
    // A setting left out here stays absent from the tree until the file or a set() supplies it.
    return {
        PEDAL_ENABLED.default_entry(), SKIP_MS.default_entry(),     SAVED_PROFILES.default_entry(),
        PLAY_MODE.default_entry(),     AUTHOR.default_entry(),      AUTO_PLAY.default_entry(),
        THEME.default_entry(),         BACKSTEP_MS.default_entry(), BACKSTEP_GROWS.default_entry(),
        OUTPUT_DEVICE.default_entry(), CHANNELS.default_entry(),    BOOST_DB.default_entry(),
        WINDOW_X.default_entry(),      WINDOW_Y.default_entry(),    WINDOW_WIDTH.default_entry(),
        WINDOW_HEIGHT.default_entry(), RECENT.default_entry()};
}

} // namespace setting

} // namespace orvalis
