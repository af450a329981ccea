#pragma once

#include <QString>

namespace orvalis {

// A text from a file, a list or a colleague as the window shows it: the invisible marks
// that turn the direction of what follows (U+202E shows "zz\u202Evaw.exe" as "zzexe.wav")
// are written out as their code, "[U+202E]", so a name reads as it is.
QString shown_text(const QString& text);

} // namespace orvalis
