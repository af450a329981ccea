#pragma once

#include <QFont>
#include <QLabel>
#include <QMargins>
#include <QSize>
#include <QString>

namespace orvalis {

// A label of one line of plain text that measures its text once for both of its size
// hints, where QLabel measures it three times: each measure of a text draws its colour
// glyphs (emoji) anew, and the window's labels carry many. Sizes come out as QLabel's;
// anything else a label may hold (markup, several lines, wrapping, selectable text, an
// image) is measured by QLabel itself.
class OneLineLabel : public QLabel {
    Q_OBJECT

public:
    explicit OneLineLabel(QWidget* parent = nullptr);
    explicit OneLineLabel(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    // What the measure depends on; another value measures again.
    struct Measured {
        QString text;
        QFont font;
        QMargins contents;
        QSize minimum;
        int margin = 0;
        int indent = 0;
        int frame = 0;
        Qt::Alignment alignment;
        bool operator==(const Measured& other) const;
    };

    bool _is_one_line() const;
    Measured _inputs() const;
    const QSize& _size() const;

    mutable Measured _measured;
    mutable QSize _measured_size;
    mutable bool _has_measure = false;
};

} // namespace orvalis
