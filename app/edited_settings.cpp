/*
 * Copies the settings into plain members and back again. read() takes each value through its typed
 * setting and leaves pedal empty, so storing the result unchanged does not touch the saved
 * profiles. write() gathers all the entries first and passes them on in a single call, so their
 * order in the vector matters.
 */
#include "app/edited_settings.h"

#include <string>
#include <utility>
#include <vector>

namespace orvalis {

namespace {

// JSON member names are UTF-8 std::string, so a pedal key with accents keeps its characters.
std::string to_std(const QString& text) {
    return text.toUtf8().toStdString();
}

} // namespace

EditedSettings EditedSettings::read(const AppSettings& settings) {
    EditedSettings values;
    values.pedal_enabled = settings.value(setting::PEDAL_ENABLED);
    values.skip_ms = settings.stored_skip_ms();
    values.play_mode = settings.value(setting::PLAY_MODE);
    values.author = settings.value(setting::AUTHOR);
    values.theme = settings.value(setting::THEME);
    values.auto_play = settings.value(setting::AUTO_PLAY);
    values.backstep_ms = settings.value(setting::BACKSTEP_MS);
    values.backstep_grows = settings.value(setting::BACKSTEP_GROWS);
    values.output_device = settings.value(setting::OUTPUT_DEVICE);
    values.shortcuts_enabled = settings.value(setting::GLOBAL_SHORTCUTS_ENABLED);
    // Every command in the table gets an entry, even one with an empty text, so the map also tells
    // which commands have no key.
    for (const auto& [command, shortcut] : setting::GLOBAL_SHORTCUTS)
        values.shortcuts[command] = settings.value(shortcut);
    return values;
}

bool EditedSettings::write(AppSettings& settings) const {
    // In the order the members were always stored, so a file that lacks some of them gets
    // them in the same places.
    std::vector<std::pair<std::string, Json>> entries;
    entries.push_back(setting::PEDAL_ENABLED.entry(pedal_enabled));
    entries.push_back(setting::SKIP_MS.entry(skip_ms));
    // The stored profiles are read again and one member is set, so the other pedals' profiles
    // survive although the whole object is written back.
    if (pedal) {
        Json profiles = settings.value(setting::SAVED_PROFILES);
        profiles[to_std(pedal->key)] = pedal->profile.to_saved_record(pedal->name);
        entries.push_back(setting::SAVED_PROFILES.entry(profiles));
    }
    entries.push_back(setting::PLAY_MODE.entry(play_mode));
    entries.push_back(setting::AUTHOR.entry(author));
    entries.push_back(setting::THEME.entry(theme));
    entries.push_back(setting::AUTO_PLAY.entry(auto_play));
    entries.push_back(setting::BACKSTEP_MS.entry(backstep_ms));
    entries.push_back(setting::BACKSTEP_GROWS.entry(backstep_grows));
    entries.push_back(setting::OUTPUT_DEVICE.entry(output_device));
    // Into the shortcuts' object as it is: members another version may have added stay.
    entries.push_back(setting::GLOBAL_SHORTCUTS_ENABLED.entry(shortcuts_enabled));
    // The map yields the commands in enumerator order. An empty text is stored too, which is how a
    // shortcut is removed; a command without a setting of its own is skipped.
    for (const auto& [command, keys] : shortcuts) {
        if (const Setting<QString>* shortcut = setting::global_shortcut(command))
            entries.push_back(shortcut->entry(keys));
    }
    return settings.set(entries);
}

} // namespace orvalis
