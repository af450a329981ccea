#pragma once

#include <QFont>
#include <QHash>
#include <QStyledItemDelegate>

#include <optional>

namespace orvalis {

// The cells of the dictation list: paints the status colour of the colour column (the
// application style sheet draws item panels itself and drops a cell's own background), and
// remembers the size of each text: the header measures the rows of its sized columns
// whenever their texts change, and laying out every text again is most of a rebuild's time
// with many rows. A cell's size depends only on its text and font here; in a fixed-pitch
// font every digit is as wide as "0", so job numbers, lengths and dates of one shape share
// one size.
class DictationCellDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Tooltips come from files, lists and colleagues: shown as plain text, never as markup.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The style or the view's font changed: every size is measured again.
    void forget_sizes();

private:
    static constexpr qsizetype MAX_SIZES = 4096;

    bool _is_fixed_pitch(const QFont& font) const;

    mutable QHash<QString, QSize> _sizes[2]; // texts in the view's font, and in a cell's own
    mutable QFont _cell_font;                // the own font the sizes in _sizes[1] are of
    mutable QFont _pitch_font;
    mutable std::optional<bool> _fixed_pitch;
};

} // namespace orvalis
