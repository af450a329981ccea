#include "appearance/one_line_label.h"

#include <QFontMetrics>
#include <QStyle>
#include <QTextDocument>

namespace orvalis {

OneLineLabel::OneLineLabel(QWidget* parent) : QLabel(parent) {}

OneLineLabel::OneLineLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

bool OneLineLabel::Measured::operator==(const Measured& other) const {
    return text == other.text && font == other.font && contents == other.contents &&
           minimum == other.minimum && margin == other.margin && indent == other.indent &&
           frame == other.frame && alignment == other.alignment;
}

QSize OneLineLabel::sizeHint() const {
    return _is_one_line() ? _size() : QLabel::sizeHint();
}

QSize OneLineLabel::minimumSizeHint() const {
    // On one line the text cannot be any narrower than it is: both hints are one size.
    return _is_one_line() ? _size() : QLabel::minimumSizeHint();
}

bool OneLineLabel::_is_one_line() const {
    const QString shown = text();
    const bool plain = textFormat() == Qt::PlainText ||
                       (textFormat() == Qt::AutoText && !Qt::mightBeRichText(shown));
    // A buddy's label underlines its mnemonic, which changes what is measured.
    // QLabel gives a label never given a text the size of a character.
    return plain && !shown.isEmpty() && !wordWrap() && !buddy() &&
           !shown.contains(QLatin1Char('\n')) && pixmap().isNull() && !movie() &&
           !(textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard));
}

OneLineLabel::Measured OneLineLabel::_inputs() const {
    // The style sheet's font and box come with the polish, as they do for QLabel's measure.
    ensurePolished();
    return {text(),   font(),   contentsMargins(), minimumSize(),
            margin(), indent(), frameWidth(),      alignment()};
}

const QSize& OneLineLabel::_size() const {
    Measured inputs = _inputs();
    if (_has_measure && inputs == _measured)
        return _measured_size;
    // As QLabel measures a line of text: its box, the margin on each side and the indent
    // beside the side it is aligned to, around the text's bounding box.
    const QFontMetrics metrics(inputs.font);
    const Qt::Alignment align = QStyle::visualAlignment(
        inputs.text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight, inputs.alignment);
    int across = 2 * inputs.margin;
    int down = across;
    int indent = inputs.indent;
    if (indent < 0 && inputs.frame)
        indent = metrics.horizontalAdvance(QLatin1Char('x')) - inputs.margin * 2;
    if (indent > 0) {
        if (align & (Qt::AlignLeft | Qt::AlignRight))
            across += indent;
        if (align & (Qt::AlignTop | Qt::AlignBottom))
            down += indent;
    }
    const QSize box(inputs.contents.left() + inputs.contents.right(),
                    inputs.contents.top() + inputs.contents.bottom());
    const int flags = int(align & ~(Qt::AlignVCenter | Qt::AlignHCenter)) | int(Qt::TextExpandTabs);
    const QRect text_box =
        metrics.boundingRect(0, 0, 2000 - (across + box.width()), 2000, flags, inputs.text);
    _measured_size = (QSize(text_box.width() + across, text_box.height() + down) + box)
                         .expandedTo(inputs.minimum);
    _measured = std::move(inputs);
    _has_measure = true;
    return _measured_size;
}

} // namespace orvalis
