/*
 * Gives each dictation status its stored name, its French label and its palette key, and turns a
 * stored name back into a status. The three switches have no default case, so a compiler that
 * warns about unhandled enumerators can point out a newly added status; a value outside the enum
 * gets a null string.
 */
#include "dictation/core/dictation_status.h"

namespace orvalis {

QString status_name(DictationStatus status) {
    switch (status) {
    case DictationStatus::TODO:
        return QStringLiteral("TODO");
    case DictationStatus::IN_PROGRESS:
        return QStringLiteral("IN_PROGRESS");
    case DictationStatus::SUSPENDED:
        return QStringLiteral("SUSPENDED");
    case DictationStatus::DONE:
        return QStringLiteral("DONE");
    }
    return {};
}

QString status_display(DictationStatus status) {
    switch (status) {
    case DictationStatus::TODO:
        return QStringLiteral("À faire");
    case DictationStatus::IN_PROGRESS:
        return QStringLiteral("En cours");
    case DictationStatus::SUSPENDED:
        return QStringLiteral("Suspendu");
    case DictationStatus::DONE:
        return QStringLiteral("Terminé");
    }
    return {};
}

QString status_palette_key(DictationStatus status) {
    switch (status) {
    case DictationStatus::TODO:
        return QStringLiteral("warning");
    case DictationStatus::IN_PROGRESS:
        return QStringLiteral("accent");
    case DictationStatus::SUSPENDED:
        return QStringLiteral("text_dim");
    case DictationStatus::DONE:
        return QStringLiteral("success");
    }
    return {};
}

std::optional<DictationStatus> status_from_name(const std::string& name) {
    // Searching through status_name keeps both directions in step. A status left out of
    // ALL_STATUSES would still get a name but never be found from it.
    for (DictationStatus status : ALL_STATUSES) {
        if (status_name(status).toStdString() == name)
            return status;
    }
    return std::nullopt;
}

} // namespace orvalis
