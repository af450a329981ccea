#include "playback/core/playback_failure.h"

#include "base/clock_text.h"

namespace orvalis {

namespace {

// What the typist can do about a file that came wrong: only its author has the recording.
// A function, since texts of failures are made during static initialisation too.
QString ask_again() {
    return QStringLiteral("Demandez à son auteur de vous le renvoyer.");
}

} // namespace

QString PlaybackFailure::text() const {
    switch (kind) {
    case Kind::Empty:
        return QStringLiteral("Lecture impossible : le fichier est vide. ") + ask_again();
    case Kind::NotAudio:
        return QStringLiteral(
                   "Lecture impossible : ce fichier n'est pas un enregistrement audio reconnu. ") +
               ask_again();
    case Kind::Unfinished:
        return QStringLiteral("Lecture impossible : l'enregistrement est incomplet, il a été "
                              "interrompu avant sa fin. ") +
               ask_again();
    case Kind::Unreadable:
        return QStringLiteral("Lecture impossible : le fichier ne peut pas être lu.");
    case Kind::NoDecoder:
        return QStringLiteral("Lecture impossible : ce format audio n'a pas de décodeur.");
    case Kind::Damaged:
        return QStringLiteral("Lecture impossible : le fichier est endommagé.");
    case Kind::Cut:
        return QStringLiteral("Lecture impossible : le fichier est incomplet (coupé à %1).")
            .arg(clock_text(cut_ms / 1000));
    case Kind::NoOutput:
        return QStringLiteral("Lecture impossible : aucune sortie audio disponible.");
    case Kind::Ds2:
        return QStringLiteral("Lecture impossible : le format DS2 n'a pas de décodeur libre. "
                              "Convertissez la dictée en DSS, WAV ou MP3.");
    }
    return QString();
}

} // namespace orvalis
