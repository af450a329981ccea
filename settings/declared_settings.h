#pragma once

#include "base/channel_choice.h"
#include "base/pedal_action.h"
#include "base/remote_command.h"
#include "settings/setting.h"

#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvalis {

// "both", "left", "right": the names the settings file gives the channel choices.
QString channel_choice_name(ChannelChoice choice);
// None for any other name, a different case included.
std::optional<ChannelChoice> channel_choice_from_name(QStringView name);

} // namespace orvalis

// Every setting the program reads or writes, declared once. DEFAULTS is made from those of
// the first list, in their order, which is the order of the file.
namespace orvalis::setting {

inline constexpr Setting<bool> PEDAL_ENABLED{"pedal.enabled", true};
// The player's skip step. A number beyond an hour, or below 1 ms, is a mistyped one.
inline constexpr Setting<int> SKIP_MS{
    "pedal.skip_ms", 3000, {IntRule::Numbers::AnyNumber, 1, 3600000, IntRule::Beyond::Default}};
// Device key ("07b4:0110") to saved profile record.
inline constexpr Setting<Json> SAVED_PROFILES{"pedal.saved_profiles", Json::value_t::object};
inline constexpr Setting<PedalPlayMode> PLAY_MODE{
    "pedal.play_mode", PedalPlayMode::Toggle, {pedal_play_mode_name, pedal_play_mode_from_name}};
// Given to the dictations added from a folder or by hand.
inline constexpr Setting<QString> AUTHOR{"general.author", ""};
inline constexpr Setting<bool> AUTO_PLAY{"general.auto_play", false};
// "light", "dark" or "high_contrast"; another text is kept as it is.
inline constexpr Setting<QString> THEME{"general.theme", "light"};
// How far back playback resumes after a pause; 0 for no back-step.
inline constexpr Setting<int> BACKSTEP_MS{
    "general.backstep_ms", 0, {IntRule::Numbers::WholeNumbers, 0, 5000, IntRule::Beyond::Clamp}};
inline constexpr Setting<bool> BACKSTEP_GROWS{"general.backstep_grows", false};
// The audio device's id; empty for the system's default.
inline constexpr Setting<QByteArray> OUTPUT_DEVICE{"general.output_device", ""};
inline constexpr Setting<ChannelChoice> CHANNELS{
    "general.channels", ChannelChoice::Both, {channel_choice_name, channel_choice_from_name}};
inline constexpr Setting<int> BOOST_DB{
    "general.boost_db", 0, {IntRule::Numbers::WholeNumbers, 0, 12, IntRule::Beyond::Clamp}};
// The main window's client area, without the frame; written together by save_geometry.
inline constexpr Setting<int> WINDOW_X{"window.x", 100};
inline constexpr Setting<int> WINDOW_Y{"window.y", 100};
inline constexpr Setting<int> WINDOW_WIDTH{"window.width", 1280};
inline constexpr Setting<int> WINDOW_HEIGHT{"window.height", 800};
// Folder paths, newest first; read and written by the recent-folder operations alone.
inline constexpr Setting<Json> RECENT{"recent", Json::value_t::array};

// Kept out of DEFAULTS, so a file that never used them stays as it was.
inline constexpr Setting<bool> GLOBAL_SHORTCUTS_ENABLED{"general.global_shortcuts.enabled", false};
// Key sequence texts ("F9"). Keys word processors leave free are proposed until the user
// sets others; they act only once switched on.
inline constexpr TextRule SHORTCUT_TEXT{true, true};
inline constexpr std::array<std::pair<RemoteCommand, Setting<QString>>, 6> GLOBAL_SHORTCUTS{{
    {RemoteCommand::PlayPause, {"general.global_shortcuts.play_pause", "F9", SHORTCUT_TEXT}},
    {RemoteCommand::Back, {"general.global_shortcuts.back", "F7", SHORTCUT_TEXT}},
    {RemoteCommand::Forward, {"general.global_shortcuts.forward", "F8", SHORTCUT_TEXT}},
    {RemoteCommand::BackStep, {"general.global_shortcuts.back_step", "", SHORTCUT_TEXT}},
    {RemoteCommand::TimeStamp, {"general.global_shortcuts.timestamp", "", SHORTCUT_TEXT}},
    {RemoteCommand::FinishNext, {"general.global_shortcuts.finish_next", "", SHORTCUT_TEXT}},
}};
// The global shortcut setting of a command; none for a command that has no shortcut.
const Setting<QString>* global_shortcut(RemoteCommand command);

// The members of DEFAULTS: each setting of the first list with its default, in file order.
std::vector<std::pair<std::string, Json>> default_entries();

} // namespace orvalis::setting
