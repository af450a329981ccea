/*
 * Builds the style text of the labels and bars from fixed templates, with colours from a palette
 * or from the caller.
 */
#include "appearance/window_styles.h"

namespace orvalis {

QString dir_label_style(const Palette& colors) {
    return QStringLiteral("background: %1; color: %2; padding: 6px 12px; "
                          "border-bottom: 1px solid %3; font-size: 11px;")
        .arg(colors[QStringLiteral("surface")], colors[QStringLiteral("text_dim")],
             colors[QStringLiteral("border")]);
}

QString status_label_style(const QString& colour) {
    return QStringLiteral("color:%1;padding:0 8px;").arg(colour);
}

// Goes through the colour overload, so both give the same padding.
QString status_label_style(const Palette& colors) {
    return status_label_style(colors[QStringLiteral("text_dim")]);
}

// Has selectors, unlike the bare declarations above, so the rule reaches the named widget types
// only.
QString bar_style() {
    return QStringLiteral("QLabel, QSlider, QSizeGrip { background: transparent; }");
}

QString toolbar_pedal_label_style(const QString& colour) {
    return QStringLiteral("color:%1;padding:0 10px;").arg(colour);
}

} // namespace orvalis
