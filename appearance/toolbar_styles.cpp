/*
 * Fills fixed style sheet templates with palette colours looked up by key; nothing is kept between
 * calls, so text built earlier keeps its old colours.
 */
#include "appearance/toolbar_styles.h"

namespace orvalis {

// %3 stands twice in the hover rule, so fill and border both take the accent colour.
QString toolbar_button_style(const Palette& colors) {
    return QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 6px; "
                          "padding: 0px; }\n"
                          "QPushButton:hover { background: %3; border-color: %3; }\n"
                          "QPushButton:pressed { background: %4; }")
        .arg(colors[QStringLiteral("surface2")], colors[QStringLiteral("border")],
             colors[QStringLiteral("accent")], colors[QStringLiteral("accent_hover")]);
}

// No hover rule sets the border, so it stays accent while the fill turns accent_hover.
QString toolbar_accent_button_style(const Palette& colors) {
    return QStringLiteral("QPushButton { background: %1; border: 1px solid %1; border-radius: 6px; "
                          "padding: 0px; }\n"
                          "QPushButton:hover { background: %2; }\n"
                          "QPushButton:pressed { background: %2; }")
        .arg(colors[QStringLiteral("accent")], colors[QStringLiteral("accent_hover")]);
}

} // namespace orvalis
