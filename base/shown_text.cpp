/*
 * Writes direction marks out as their code, in a second pass made only when the first finds one.
 */
#include "base/shown_text.h"

namespace orvalis {

namespace {

// All these marks fit in one UTF-16 unit, so no surrogate pairs need decoding.
bool direction_mark(char16_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

} // namespace

QString shown_text(const QString& text) {
    bool any = false;
    for (const QChar c : text)
        any = any || direction_mark(c.unicode());
    if (!any)
        return text;
    QString shown;
    shown.reserve(text.size() + 16);
    for (const QChar c : text) {
        // U+061C gives "61C" in hex, padded to "[U+061C]".
        if (direction_mark(c.unicode()))
            shown += QStringLiteral("[U+%1]").arg(
                QString::number(c.unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0')));
        else
            shown += c;
    }
    return shown;
}

} // namespace orvalis
