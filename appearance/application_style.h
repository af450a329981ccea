#pragma once

#include <QProxyStyle>

namespace orvalis {

// The platform's own style, but the toolbar and menu bar extension arrows are read from their
// image files only when first shown: every menu bar makes its arrow when it is built, and
// reading it loads Qt's image plugins before the window's first frame. The menus' Alt
// letters are underlined only while Alt is held, as the menus look without them otherwise.
class ApplicationStyle : public QProxyStyle {
    Q_OBJECT

public:
    ApplicationStyle();

    QIcon standardIcon(StandardPixmap standard_icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr,
                  QStyleHintReturn* return_data = nullptr) const override;
};

} // namespace orvalis
