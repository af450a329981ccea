/*
 * Copies the dialog's options between AppSettings and a plain struct. read() goes through the
 * typed getters; write() gathers everything as pairs of dotted key and JSON value, hands them to
 * one set() call and returns its result. The saved profiles and the global shortcuts are objects,
 * so write() fetches each one, changes its own members and stores the object whole.
 */
#include "app/edited_settings.h"

#include <string>
#include <utility>
#include <vector>

namespace orvalis {

namespace {

// JSON text is UTF-8, while QString holds UTF-16.
std::string to_std(const QString& text) {
    return text.toUtf8().toStdString();
}

} // namespace

EditedSettings EditedSettings::read(const AppSettings& settings) {
    EditedSettings values;
    values.pedal_enabled = settings.pedal_enabled();
    values.skip_ms = settings.stored_skip_ms();
    values.play_mode = settings.pedal_play_mode();
    values.author = settings.author();
    values.theme = settings.theme();
    values.auto_play = settings.auto_play();
    values.backstep_ms = settings.backstep_ms();
    values.backstep_grows = settings.backstep_grows();
    values.output_device = settings.output_device();
    values.shortcuts_enabled = settings.global_shortcuts_enabled();
    // Gives every listed command an entry, even one without a key, so that write() stores an empty
    // text over a key that was removed.
    for (const RemoteCommand command : SHORTCUT_COMMANDS)
        values.shortcuts[command] = settings.global_shortcut(command);
    return values;
}

bool EditedSettings::write(AppSettings& settings) const {
    // In the order the members were always stored, so a file that lacks some of them gets
    // them in the same places.
    std::vector<std::pair<std::string, Json>> entries;
    entries.emplace_back("pedal.enabled", pedal_enabled);
    entries.emplace_back("pedal.skip_ms", skip_ms);
    // Replaces or adds the record under this pedal's key only; the other pedals' profiles go back
    // unchanged.
    if (pedal) {
        Json profiles = settings.saved_profiles();
        profiles[to_std(pedal->key)] = pedal->profile.to_saved_record(pedal->name);
        entries.emplace_back("pedal.saved_profiles", std::move(profiles));
    }
    entries.emplace_back("pedal.play_mode", to_std(pedal_play_mode_name(play_mode)));
    entries.emplace_back("general.author", to_std(author));
    entries.emplace_back("general.theme", to_std(theme));
    entries.emplace_back("general.auto_play", auto_play);
    entries.emplace_back("general.backstep_ms", backstep_ms);
    entries.emplace_back("general.backstep_grows", backstep_grows);
    // The id is raw bytes, passed through QString as UTF-8 to become JSON text.
    entries.emplace_back("general.output_device", to_std(QString::fromUtf8(output_device)));

    // Members another version may have added stay.
    Json stored = settings.get("general.global_shortcuts", Json::object());
    // A stored value of another type, such as a string, cannot take named members and is replaced
    // by an empty object.
    if (!stored.is_object())
        stored = Json::object();
    stored["enabled"] = shortcuts_enabled;
    for (const auto& [command, keys] : shortcuts)
        stored[to_std(remote_command_name(command))] = to_std(keys);
    entries.emplace_back("general.global_shortcuts", std::move(stored));
    return settings.set(entries);
}

} // namespace orvalis
