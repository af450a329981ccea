#pragma once

#include <QLabel>

namespace orvalis {

// A one-line label that gives up width before its neighbours do: too narrow for its text,
// it shows the text's start and end around an ellipsis. text() stays the whole text.
class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
    // The text as it is drawn at the label's present width.
    QString shown_text() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace orvalis
