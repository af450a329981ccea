/*
 * Turns a failure's kind into the French sentence shown to the user. FFmpeg's or the output's own
 * words in detail are left out, so a caller who wants them shows them separately.
 */
#include "playback/playback_failure.h"

#include "base/clock_text.h"

namespace orvalis {

QString PlaybackFailure::text() const {
    switch (kind) {
    case Kind::Empty:
        return QStringLiteral("Lecture impossible : le fichier est vide.");
    case Kind::NotAudio:
        return QStringLiteral(
            "Lecture impossible : ce fichier n'est pas un enregistrement audio reconnu.");
    case Kind::Unreadable:
        return QStringLiteral("Lecture impossible : le fichier ne peut pas être lu.");
    case Kind::NoDecoder:
        return QStringLiteral("Lecture impossible : ce format audio n'a pas de décodeur.");
    case Kind::Damaged:
        return QStringLiteral("Lecture impossible : le fichier est endommagé.");
    // clock_text is given whole seconds, so the part below a second is dropped: a cut_ms of 83500
    // is told as second 83.
    case Kind::Cut:
        return QStringLiteral("Lecture impossible : le fichier est incomplet (coupé à %1).")
            .arg(clock_text(cut_ms / 1000));
    case Kind::NoOutput:
        return QStringLiteral("Lecture impossible : aucune sortie audio disponible.");
    case Kind::Ds2:
        return QStringLiteral("Lecture impossible : le format DS2 n'a pas de décodeur libre. "
                              "Convertissez la dictée en DSS, WAV ou MP3.");
    }
    // The switch has no default, which lets a compiler warn about a Kind without a case; this line
    // covers a value outside the enumerators.
    return QString();
}

} // namespace orvalis
