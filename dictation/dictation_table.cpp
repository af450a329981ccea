#include "dictation/dictation_table.h"

#include "appearance/palette.h"
#include "dictation/file_manager.h"
#include "dictation/status_color.h"

#include <QColor>
#include <QDir>
#include <QEvent>
#include <QFontInfo>
#include <QHash>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

#include <algorithm>
#include <optional>
#include <unordered_map>

namespace orvalis {

namespace {

constexpr int ROW_HEIGHT = 32;
// The header sizes columns to their contents, and laying out a text of millions of
// characters (from a damaged or hostile list file) would hold the window for minutes; a
// cell shows the beginning of such a text. The record keeps it whole.
constexpr qsizetype MAX_CELL_CHARS = 500;

QString cell_text(const QString& text) {
    return text.size() > MAX_CELL_CHARS ? text.left(MAX_CELL_CHARS - 1) + QChar(0x2026) : text;
}

// A cell that answers for its text, record, font and colour from its own members: a table
// of many thousand rows then needs no per-role storage for them. Values set from outside
// go to the ordinary storage and win.
class RecordCell : public QTableWidgetItem {
public:
    enum class Paint { None, Background, Foreground };

    RecordCell(QString text, std::shared_ptr<DictationFile> file, bool mono, QColor color,
               Paint paint)
        : QTableWidgetItem(UserType), _text(std::move(text)), _file(std::move(file)), _color(color),
          _paint(paint), _mono(mono) {}

    // Gives the cell to another record; the caller tells the model.
    void assign(const QString& text, const std::shared_ptr<DictationFile>& file, bool mono,
                QColor color, Paint paint) {
        _text = text;
        _file = file;
        _mono = mono;
        _color = color;
        _paint = paint;
    }

    QVariant data(int role) const override {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return _text;
        case Qt::UserRole:
            if (_file)
                return QVariant::fromValue(_file);
            break;
        case Qt::FontRole:
            if (_mono)
                return mono_font();
            break;
        case Qt::BackgroundRole:
            if (_paint == Paint::Background)
                return QBrush(_color);
            break;
        case Qt::ForegroundRole:
            if (_paint == Paint::Foreground)
                return QBrush(_color);
            break;
        case Qt::ToolTipRole:
            // Only the status cell paints its text in the status colour; read from the
            // record, so it follows the record without the row being filled again.
            if (_paint == Paint::Foreground && _file) {
                if (QString tip = _file->completed_text(); !tip.isEmpty())
                    return tip;
            }
            // Who took a dictation "En cours", over the whole row.
            if (_file) {
                if (QString tip = _file->taken_text(); !tip.isEmpty())
                    return tip;
            }
            break;
        default:
            break;
        }
        return QTableWidgetItem::data(role);
    }

    void setData(int role, const QVariant& value) override {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            _text = value.toString();
            break;
        case Qt::UserRole:
            _file = value.value<std::shared_ptr<DictationFile>>();
            break;
        case Qt::FontRole:
            _mono = false;
            break;
        case Qt::BackgroundRole:
        case Qt::ForegroundRole:
            _paint = Paint::None;
            break;
        default:
            break;
        }
        QTableWidgetItem::setData(role, value); // tells the model
    }

    const std::shared_ptr<DictationFile>& file() const { return _file; }

    // Sorting compares cell texts by character code, case counting.
    bool operator<(const QTableWidgetItem& other) const override {
        const QString b =
            other.type() == UserType ? static_cast<const RecordCell&>(other)._text : other.text();
        const qsizetype n = std::min(_text.size(), b.size());
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t ca = _text[i].unicode();
            const char16_t cb = b[i].unicode();
            if (ca == cb)
                continue;
            // Code point order: surrogates come after U+E000..U+FFFF.
            auto fix = [](char16_t c) {
                return c >= 0xE000 ? c - 0x800 : c >= 0xD800 ? c + 0x2000 : c;
            };
            return fix(ca) < fix(cb);
        }
        return _text.size() < b.size();
    }

private:
    static const QFont& mono_font() {
        static const QFont font = DictationTable::mono_font();
        return font;
    }

    QString _text;
    std::shared_ptr<DictationFile> _file;
    QColor _color;
    Paint _paint;
    bool _mono;
};

} // namespace

// Paints the status colour of column 0 (the application style sheet draws item panels
// itself and drops the cell's own background), and remembers the size of each text: the
// header measures the rows of its sized columns whenever their texts change, and laying
// out every text again is most of a rebuild's time with many rows. A cell's size depends
// only on its text and font here; in a fixed-pitch font every digit is as wide as "0", so
// job numbers, lengths and dates of one shape share one size.
class DictationTable::CellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QVariant background = index.data(Qt::BackgroundRole);
        if (background.canConvert<QBrush>())
            painter->fillRect(option.rect, background.value<QBrush>());
        QStyledItemDelegate::paint(painter, option, index);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QVariant font = index.data(Qt::FontRole);
        if (font.isValid() && font.metaType() != QMetaType::fromType<QFont>())
            return QStyledItemDelegate::sizeHint(option, index);
        const bool own_font = font.isValid();
        QString key = index.data(Qt::DisplayRole).toString();
        if (own_font && fixed_pitch(font.value<QFont>())) {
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

    // The style or the view's font changed: every size is measured again.
    void forget_sizes() {
        _sizes[0].clear();
        _sizes[1].clear();
        _fixed_pitch.reset();
    }

private:
    static constexpr qsizetype MAX_SIZES = 4096;

    bool fixed_pitch(const QFont& font) const {
        if (!_fixed_pitch || _pitch_font != font) {
            _pitch_font = font;
            _fixed_pitch = QFontInfo(font).fixedPitch();
        }
        return *_fixed_pitch;
    }

    mutable QHash<QString, QSize> _sizes[2]; // texts in the view's font, and in a cell's own
    mutable QFont _cell_font;                // the own font the sizes in _sizes[1] are of
    mutable QFont _pitch_font;
    mutable std::optional<bool> _fixed_pitch;
};

namespace {

bool same_path(const QString& a, const QString& b) {
    const Qt::CaseSensitivity cs =
        HOST_PLATFORM == Platform::Windows ? Qt::CaseInsensitive : Qt::CaseSensitive;
    return QDir::cleanPath(a).compare(QDir::cleanPath(b), cs) == 0;
}

} // namespace

const QStringList& DictationTable::COLUMNS() {
    static const QStringList columns = {QString(),
                                        QStringLiteral("Nom du fichier"),
                                        QStringLiteral("N° tâche"),
                                        QStringLiteral("Auteur"),
                                        QStringLiteral("Type"),
                                        QStringLiteral("Durée"),
                                        QStringLiteral("Créé"),
                                        QStringLiteral("Statut")};
    return columns;
}

QFont DictationTable::mono_font() {
    QFont font;
    font.setFamilies({QStringLiteral("JetBrains Mono"), QStringLiteral("Fira Mono"),
                      QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono"),
                      QStringLiteral("Courier New"), QStringLiteral("monospace")});
    font.setStyleHint(QFont::Monospace);
    font.setPointSize(11);
    return font;
}

DictationTable::DictationTable(QWidget* parent) : QTableWidget(0, COLUMNS().size(), parent) {
    setHorizontalHeaderLabels(COLUMNS());
    QHeaderView* header = horizontalHeader();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    // The style's minimum would widen the colour column.
    header->setMinimumSectionSize(24);
    header->resizeSection(0, 24);
    _cells = new CellDelegate(this);
    setItemDelegate(_cells);
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    for (int column = 2; column < COLUMNS().size(); ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);

    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(true);
    verticalHeader()->setVisible(false);
    verticalHeader()->setDefaultSectionSize(ROW_HEIGHT);
    setShowGrid(true);
    // Until the user picks a column the rows keep the list's order.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    setSortingEnabled(true);

    connect(this, &QTableWidget::cellDoubleClicked, this, &DictationTable::_on_double_click);
    connect(this, &QTableWidget::itemSelectionChanged, this, &DictationTable::_on_selection);

    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &DictationTable::_context_menu);
}

void DictationTable::load_files(DictationList files) {
    _files = std::move(files);
    clearSelection();
    _refresh();
    scrollToTop();
}

void DictationTable::_refresh() {
    const QList<QTableWidgetItem*> selected_cells = selectedItems();
    const auto selected =
        selected_cells.isEmpty() ? nullptr : file_at(selected_cells.first()->row());
    const int scroll = verticalScrollBar()->value();

    setUpdatesEnabled(false);
    const bool sorted = _sorted_by_a_column();
    if (sorted)
        setSortingEnabled(false);
    _quiet_selection = true;
    clearSelection();
    selectionModel()->clearCurrentIndex();
    // Rows are refilled in list order; cells already there are given their new record
    // rather than deleted and made again, which is most of the cost with many rows.
    setRowCount(static_cast<int>(_files.size()));
    _quiet_selection = false;
    QTableWidgetItem* keep = nullptr;
    // One layout notice for all the cells: a change notice per cell costs more than the
    // cells themselves, and one for the whole table makes the header measure every column
    // at once instead of in the coming layout pass.
    emit model()->layoutAboutToBeChanged();
    {
        const QSignalBlocker quiet_model(model());
        for (std::size_t i = 0; i < _files.size(); ++i) {
            _fill_row(static_cast<int>(i), _files[i]);
            if (selected && _files[i] == selected)
                keep = item(static_cast<int>(i), 1);
        }
    }
    emit model()->layoutChanged();
    if (sorted)
        setSortingEnabled(true);
    if (keep)
        _select_quietly(keep->row());
    // Lay the rows out now so the scroll range is known before the position is restored.
    executeDelayedItemsLayout();
    verticalScrollBar()->setValue(scroll);
    // A row that the new sort moved away is followed.
    if (keep)
        scrollToItem(keep, QAbstractItemView::EnsureVisible);
    setUpdatesEnabled(true);
}

void DictationTable::_add_row(const std::shared_ptr<DictationFile>& file) {
    const int row = rowCount();
    insertRow(row);
    setRowHeight(row, ROW_HEIGHT);
    _fill_row(row, file);
}

void DictationTable::_fill_row(int row, const std::shared_ptr<DictationFile>& file) {
    using Paint = RecordCell::Paint;
    const QColor color(status_color(file->status));
    const QString texts[] = {QString(),
                             cell_text(file->filename()),
                             file->job_number_text(),
                             cell_text(file->author),
                             cell_text(file->work_type),
                             file->duration_str(),
                             file->created.to_display(),
                             status_display(file->status)};
    for (int column = 0; column < 8; ++column) {
        // The colour cell carries no record and cannot be selected.
        const bool mono = column == 2 || column == 5 || column == 6;
        const Paint paint = column == 0   ? Paint::Background
                            : column == 7 ? Paint::Foreground
                                          : Paint::None;
        const std::shared_ptr<DictationFile> carried = column == 0 ? nullptr : file;
        const Qt::ItemFlags flags =
            column == 0 ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        QTableWidgetItem* existing = item(row, column);
        if (existing && existing->type() == QTableWidgetItem::UserType) {
            static_cast<RecordCell*>(existing)->assign(texts[column], carried, mono, color, paint);
            // Setting flags tells the model, which with sorting on could move the row
            // before its other cells are filled; they never change for a kept cell.
            if (existing->flags() != flags)
                existing->setFlags(flags);
        } else {
            auto* cell = new RecordCell(texts[column], carried, mono, color, paint);
            cell->setFlags(flags);
            setItem(row, column, cell);
        }
    }
}

bool DictationTable::add_file(const std::shared_ptr<DictationFile>& file) {
    for (const auto& existing : _files) {
        if (same_path(existing->path, file->path))
            return false;
    }
    _files.push_back(file);
    // Cells set while sorting is on would move the row before it is filled.
    const bool sorted = _sorted_by_a_column();
    if (sorted)
        setSortingEnabled(false);
    _add_row(file);
    if (sorted)
        setSortingEnabled(true);
    return true;
}

void DictationTable::mark_picked(const std::shared_ptr<DictationFile>& file, const QString& by) {
    // The status alone: a finished dictation picked again keeps its completion time.
    if (file->status != DictationStatus::IN_PROGRESS || (!by.isEmpty() && file->taken_by != by))
        file->touch();
    file->status = DictationStatus::IN_PROGRESS;
    if (!by.isEmpty())
        file->taken_by = by;
    update_row(file);
    // A selection made without moving the current row (an assistive technology's, say)
    // would leave the stepping commands to start from elsewhere.
    const int row = _row_of(file);
    if (row >= 0 && (currentRow() != row || !selectionModel()->isRowSelected(row)))
        _select_quietly(row);
}

bool DictationTable::update_row(const std::shared_ptr<DictationFile>& file) {
    return update_rows({file}) == 1;
}

int DictationTable::update_rows(const DictationList& files, bool* unsorted) {
    const std::vector<int> rows = _rows_of(files);
    const int columns = columnCount();
    const int sort_column = horizontalHeader()->sortIndicatorSection();
    const bool sorted = isSortingEnabled() && sort_column >= 0 && sort_column < columns;
    std::vector<QStringList> before;
    before.reserve(rows.size());
    int first = rowCount();
    int last = -1;
    bool moved = false;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const int row = rows[i];
        if (row < 0)
            continue;
        QStringList texts;
        for (int column = 0; column < columns; ++column)
            texts << item(row, column)->text();
        _fill_row(row, files[i]);
        moved = moved || (sorted && item(row, sort_column)->text() != texts[sort_column]);
        before.push_back(std::move(texts));
        first = std::min(first, row);
        last = std::max(last, row);
    }
    const int updated = static_cast<int>(before.size());
    if (updated == 0)
        return 0;
    // A row whose sort text changed goes where a rebuild puts it, after the rows of equal
    // text that come before it in the list; the table's own move would put it first.
    if (moved && unsorted == nullptr) {
        _refresh();
        return updated;
    }
    if (moved)
        *unsorted = true;
    // A text change makes the header measure every row of its sized columns again, the
    // most of a pick's time with many rows: it is told only when a new text is wider than
    // its column. Otherwise the notice names the colours, and the rows are repainted all
    // the same.
    bool wider = false;
    std::size_t k = 0;
    for (std::size_t i = 0; i < files.size() && !wider; ++i) {
        const int row = rows[i];
        if (row < 0)
            continue;
        const QStringList& texts = before[k++];
        for (int column = 1; column < columns && !wider; ++column) {
            const QModelIndex index = model()->index(row, column);
            wider = item(row, column)->text() != texts[column] &&
                    sizeHintForIndex(index).width() > horizontalHeader()->sectionSize(column);
        }
    }
    const QList<int> roles =
        wider ? QList<int>() : QList<int>{Qt::BackgroundRole, Qt::ForegroundRole};
    if (!sorted) {
        emit model()->dataChanged(model()->index(first, 0), model()->index(last, columns - 1),
                                  roles);
        return updated;
    }
    // A notice that spans the sort column makes the table sort the rows in its range again,
    // the whole table for rows far apart: the sort column is left out and repainted.
    if (sort_column > 0)
        emit model()->dataChanged(model()->index(first, 0), model()->index(last, sort_column - 1),
                                  roles);
    if (sort_column < columns - 1)
        emit model()->dataChanged(model()->index(first, sort_column + 1),
                                  model()->index(last, columns - 1), roles);
    viewport()->update();
    return updated;
}

int DictationTable::_row_of(const std::shared_ptr<DictationFile>& file) const {
    return _rows_of({file}).front();
}

std::vector<int> DictationTable::_rows_of(const DictationList& files) const {
    std::vector<int> rows(files.size(), -1);
    // One pass over the rows for the whole batch; it ends once every record is found.
    std::unordered_map<const DictationFile*, std::vector<std::size_t>> wanted;
    for (std::size_t i = 0; i < files.size(); ++i)
        wanted[files[i].get()].push_back(i);
    std::size_t left = wanted.size();
    for (int row = 0; row < rowCount() && left > 0; ++row) {
        const QTableWidgetItem* cell = item(row, 1);
        if (!cell || cell->type() != QTableWidgetItem::UserType)
            continue;
        const auto it = wanted.find(static_cast<const RecordCell*>(cell)->file().get());
        if (it == wanted.end() || rows[it->second.front()] >= 0)
            continue;
        for (std::size_t i : it->second)
            rows[i] = row;
        --left;
    }
    return rows;
}

bool DictationTable::_sorted_by_a_column() const {
    // Rows sorted by no column are in list order already, and turning sorting on sorts
    // them by no column all the same, moving every row.
    return isSortingEnabled() && horizontalHeader()->sortIndicatorSection() >= 0;
}

void DictationTable::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        _cells->forget_sizes();
    QTableWidget::changeEvent(event);
}

StatusCounts DictationTable::get_stats() const {
    StatusCounts counts;
    for (DictationStatus status : ALL_STATUSES)
        counts[status] = 0;
    for (const auto& file : _files)
        ++counts[file->status];
    return counts;
}

void DictationTable::apply_theme() {
    // The application's style sheet gives the rows their colours; the status cells paint
    // from COLORS.
    viewport()->update();
    horizontalHeader()->viewport()->update();
}

std::shared_ptr<DictationFile> DictationTable::file_at(int row) const {
    const QTableWidgetItem* cell = row >= 0 ? item(row, 1) : nullptr;
    if (!cell)
        return nullptr;
    return cell->data(Qt::UserRole).value<std::shared_ptr<DictationFile>>();
}

void DictationTable::set_file_status(const std::shared_ptr<DictationFile>& file,
                                     DictationStatus status) {
    file->set_status(status);
    _refresh();
    emit list_changed();
}

void DictationTable::remove_file(const std::shared_ptr<DictationFile>& file) {
    const auto it = std::find(_files.begin(), _files.end(), file);
    if (it == _files.end())
        return;
    _files.erase(it);
    _refresh();
    emit list_changed();
}

void DictationTable::_on_selection() {
    if (_quiet_selection)
        return;
    const QList<QTableWidgetItem*> items = selectedItems();
    if (items.isEmpty())
        return;
    int first = items.first()->row();
    for (const QTableWidgetItem* cell : items)
        first = std::min(first, cell->row());
    if (const auto file = file_at(first))
        emit file_selected(file);
}

void DictationTable::_on_double_click(int row, int) {
    if (const auto file = file_at(row))
        emit file_selected(file);
}

void DictationTable::_select_quietly(int row) {
    _quiet_selection = true;
    setCurrentCell(row, 1, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    _quiet_selection = false;
}

void DictationTable::_fill_context_menu(QMenu& menu, const std::shared_ptr<DictationFile>& file) {
    menu.setStyleSheet(STYLESHEET);
    connect(menu.addAction(QStringLiteral("▶  Ouvrir / Lire")), &QAction::triggered, this,
            [this, file] {
                // The picked row becomes the selected one, so a rebuild keeps it and the
                // stepping commands move on from it.
                for (int row = 0; row < rowCount(); ++row) {
                    if (file_at(row) == file) {
                        _select_quietly(row);
                        break;
                    }
                }
                emit file_selected(file);
            });
    menu.addSeparator();
    QMenu* statuses = menu.addMenu(QStringLiteral("Changer le statut"));
    for (DictationStatus status : ALL_STATUSES) {
        connect(statuses->addAction(status_display(status)), &QAction::triggered, this,
                [this, file, status] { set_file_status(file, status); });
    }
    menu.addSeparator();
    connect(menu.addAction(QStringLiteral("📂  Révéler dans le dossier")), &QAction::triggered, this,
            [file] { reveal_in_file_manager(file->path); });
    connect(menu.addAction(QStringLiteral("🗑  Supprimer de la liste")), &QAction::triggered,
            this, [this, file] { remove_file(file); });
}

void DictationTable::_context_menu(const QPoint& pos) {
    const int row = rowAt(pos.y());
    const auto file = file_at(row);
    if (!file)
        return;
    QMenu menu(this);
    _fill_context_menu(menu, file);
    menu.exec(viewport()->mapToGlobal(pos));
}

} // namespace orvalis
