#pragma once

#include <QIcon>
#include <QIconEngine>

#include <functional>

namespace orvalis {

// An icon that makes its real icon only when first drawn or measured: one that is rarely
// shown (a menu bar's extension arrow) then costs nothing at start, where reading its image
// files would load Qt's image plugins before the first frame.
class DeferredIconEngine : public QIconEngine {
public:
    explicit DeferredIconEngine(std::function<QIcon()> make);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QString key() const override;
    QIconEngine* clone() const override;
    bool isNull() override;

private:
    const QIcon& _icon();

    std::function<QIcon()> _make;
    QIcon _real;
    bool _made = false;
};

} // namespace orvalis
