/*
 * Paints a cell's own background beneath the styled item, answers size hints from a cache and
 * shows tooltips. Sizes sit in two maps, for cells without and with a font of their own, and the
 * second holds sizes of one font at a time. Neither map's keys record the view's font or style, so
 * forget_sizes() must run when these change.
 */
#include "dictation/ui/dictation_cell_delegate.h"

#include "appearance/plain_tooltip.h"

#include <QAbstractItemView>
#include <QFontInfo>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace orvalis {

void DictationCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    const QVariant background = index.data(Qt::BackgroundRole);
    // Filled before the base class paints, so that the text lands on top of the colour.
    if (background.canConvert<QBrush>())
        painter->fillRect(option.rect, background.value<QBrush>());
    QStyledItemDelegate::paint(painter, option, index);
}

QSize DictationCellDelegate::sizeHint(const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
    const QVariant font = index.data(Qt::FontRole);
    if (font.isValid() && font.metaType() != QMetaType::fromType<QFont>())
        return QStyledItemDelegate::sizeHint(option, index);
    const bool own_font = font.isValid();
    QString key = index.data(Qt::DisplayRole).toString();
    // Digits 1 to 9 become 0, so "12:47" and "38:05" are both looked up as "00:00" and measured
    // once.
    if (own_font && _is_fixed_pitch(font.value<QFont>())) {
        for (QChar& c : key) {
            if (c >= QLatin1Char('1') && c <= QLatin1Char('9'))
                c = QLatin1Char('0');
        }
    }
    QHash<QString, QSize>& sizes = _sizes[own_font ? 1 : 0];
    if (own_font && _cell_font != font.value<QFont>()) {
        _cell_font = font.value<QFont>();
        sizes.clear();
    }
    const auto it = sizes.constFind(key);
    if (it != sizes.constEnd())
        return *it;
    const QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Bounded: a column of unique long texts must not keep them all.
    if (sizes.size() >= MAX_SIZES)
        sizes.clear();
    sizes.insert(key, size);
    return size;
}

void DictationCellDelegate::forget_sizes() {
    _sizes[0].clear();
    _sizes[1].clear();
    _fixed_pitch.reset();
}

bool DictationCellDelegate::_is_fixed_pitch(const QFont& font) const {
    // The answer is kept for the last font asked about, so a column in one font resolves it
    // through QFontInfo only once.
    if (!_fixed_pitch || _pitch_font != font) {
        _pitch_font = font;
        _fixed_pitch = QFontInfo(font).fixedPitch();
    }
    return *_fixed_pitch;
}

bool DictationCellDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                      const QStyleOptionViewItem& option,
                                      const QModelIndex& index) {
    if (event == nullptr || view == nullptr || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString tip = index.isValid() ? index.data(Qt::ToolTipRole).toString() : QString();
    // An empty text hides a tooltip left over from another cell.
    QToolTip::showText(event->globalPos(), plain_tooltip(tip), view,
                       index.isValid() ? view->visualRect(index) : QRect());
    event->setAccepted(!tip.isEmpty());
    return true;
}

} // namespace orvalis
