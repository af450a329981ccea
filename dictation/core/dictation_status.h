#pragma once

#include <QString>

#include <array>
#include <map>
#include <optional>
#include <string>

namespace orvalis {

// Transcription status of a dictation, in the order the status submenu offers them.
enum class DictationStatus { TODO, IN_PROGRESS, SUSPENDED, DONE };

constexpr std::array<DictationStatus, 4> ALL_STATUSES = {
    DictationStatus::TODO, DictationStatus::IN_PROGRESS, DictationStatus::SUSPENDED,
    DictationStatus::DONE};

// Number of records per status; every status is present.
using StatusCounts = std::map<DictationStatus, int>;

// Member name, as the list file stores it ("TODO").
QString status_name(DictationStatus status);
// Text shown to the user ("À faire").
QString status_display(DictationStatus status);
// Key of the status colour in the current palette ("warning").
QString status_palette_key(DictationStatus status);
// The status of that exact member name (case counts), or none.
std::optional<DictationStatus> status_from_name(const std::string& name);

} // namespace orvalis
