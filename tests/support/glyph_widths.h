#pragma once

// What makes text fixed-pitch on screen: every character it uses has the same advance in
// the font it is drawn with. fontconfig does not mark every mono-spaced font as such
// (Noto Sans Mono), so QFontInfo::fixedPitch() cannot tell.
#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QString>

namespace orvalis::test {

// Empty when every character of `alphabet` has the advance of its first; otherwise says
// which one differs, and in which font.
inline QString uneven_advances(const QFont& font, const QString& alphabet) {
    const QFontMetricsF metrics(font);
    const qreal first = metrics.horizontalAdvance(alphabet.at(0));
    for (const QChar c : alphabet) {
        const qreal advance = metrics.horizontalAdvance(c);
        if (advance != first || advance <= 0)
            return QStringLiteral("'%1' is %2 px, '%3' %4 px, in %5")
                .arg(c)
                .arg(advance)
                .arg(alphabet.at(0))
                .arg(first)
                .arg(QFontInfo(font).family());
    }
    return QString();
}

} // namespace orvalis::test
