/*
 * Stands in for an icon until something needs its looks. Painting, measuring and listing sizes all
 * go through _icon(), which runs the maker once and keeps the result, even a null icon; key() and
 * isNull() never run it. There is no locking around that first run.
 */
#include "appearance/deferred_icon_engine.h"

#include <utility>

namespace orvalis {

DeferredIconEngine::DeferredIconEngine(std::function<QIcon()> make) : _make(std::move(make)) {}

const QIcon& DeferredIconEngine::_icon() {
    if (!_made) {
        _real = _make();
        _made = true;
    }
    return _real;
}

void DeferredIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
                               QIcon::State state) {
    _icon().paint(painter, rect, Qt::AlignCenter, mode, state);
}

QSize DeferredIconEngine::actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) {
    return _icon().actualSize(size, mode, state);
}

QPixmap DeferredIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) {
    return _icon().pixmap(size, 1.0, mode, state);
}

QPixmap DeferredIconEngine::scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                                         qreal scale) {
    // The size asked is in device pixels; the real icon takes it in its own.
    return _icon().pixmap(size / scale, scale, mode, state);
}

QList<QSize> DeferredIconEngine::availableSizes(QIcon::Mode mode, QIcon::State state) {
    return _icon().availableSizes(mode, state);
}

QString DeferredIconEngine::key() const {
    return QStringLiteral("DeferredIconEngine");
}

// A copy of an icon already made shares the result; a copy taken earlier runs the maker for
// itself, which is why _make is kept after use.
QIconEngine* DeferredIconEngine::clone() const {
    auto* copy = new DeferredIconEngine(_make);
    copy->_real = _real;
    copy->_made = _made;
    return copy;
}

bool DeferredIconEngine::isNull() {
    // Only icons known to exist are deferred; asking must not make them.
    return _made && _real.isNull();
}

} // namespace orvalis
