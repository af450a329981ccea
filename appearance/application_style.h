#pragma once

#include <QProxyStyle>

namespace orvalis {

// The platform's own style, but the toolbar and menu bar extension arrows are read from their
// image files only when first shown: every menu bar makes its arrow when it is built, and
// reading it loads Qt's image plugins before the window's first frame.
class ApplicationStyle : public QProxyStyle {
    Q_OBJECT

public:
    ApplicationStyle();

    QIcon standardIcon(StandardPixmap standard_icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

} // namespace orvalis
