#pragma once

#include <QString>
#include <QWidget>

class QAbstractItemView;
class QLabel;

namespace orvalis {

// Stands in the dictation table's place while it has no row: how to begin when no folder is
// open, or that the opened folder holds no dictation. It lies over the table's viewport,
// leaves the mouse to the table, and gives the table its words as a description, so that a
// screen reader says them when the table has the focus.
class TableGuide : public QWidget {
    Q_OBJECT

public:
    enum class Shown { NoFolder, EmptyFolder };

    // `open_key`: the key that opens a folder, as the menus write it.
    TableGuide(QAbstractItemView* table, const QString& open_key);

    // What an empty table tells from now on; shown only while the table has no row.
    void set_shown(Shown shown);
    Shown shown() const { return _shown; }

    QString title() const;
    QString text() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Covers the viewport, the words in a column of a readable width.
    void _fit();
    void _fill();
    // Shown while the table has no row, hidden as soon as it has one.
    void _follow_rows();

    QAbstractItemView* _table;
    QString _open_key;
    Shown _shown = Shown::NoFolder;
    QLabel* _title;
    QLabel* _text;
    // The table's own description, given back once rows are shown.
    QString _table_description;
    bool _describing = false;
};

} // namespace orvalis
