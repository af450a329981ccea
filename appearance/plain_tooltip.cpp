/*
 * Escapes text that Qt would take for markup, keeping its spacing.
 */
#include "appearance/plain_tooltip.h"

#include <QTextDocument>

namespace orvalis {

QString plain_tooltip(const QString& text) {
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpacePre) : text;
}

} // namespace orvalis
