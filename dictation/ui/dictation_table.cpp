#include "dictation/ui/dictation_table.h"

#include "appearance/palette.h"
#include "dictation/core/dictation_list_model.h"
#include "dictation/core/dictation_sort_model.h"
#include "dictation/core/file_manager_launch.h"
#include "dictation/ui/dictation_cell_delegate.h"
#include "dictation/ui/dictation_header.h"
#include "dictation/ui/status_color.h"

#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QBrush>
#include <QColor>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>

#include <algorithm>
#include <utility>

namespace orvalis {

namespace {

constexpr int ROW_HEIGHT = 32;

// The colour strip is never the current cell: the keys, a click or a selected row that would
// put the focus there put it on the row's file name, which a screen reader can say.
class NameFirstSelection : public QItemSelectionModel {
public:
    using QItemSelectionModel::QItemSelectionModel;

    void setCurrentIndex(const QModelIndex& index,
                         QItemSelectionModel::SelectionFlags command) override {
        QItemSelectionModel::setCurrentIndex(index.column() == DictationListModel::COLOUR
                                                 ? index.siblingAtColumn(DictationListModel::NAME)
                                                 : index,
                                             command);
    }
};

} // namespace

QFont DictationTable::mono_font() {
    QFont font;
    font.setFamilies({QStringLiteral("JetBrains Mono"), QStringLiteral("Fira Mono"),
                      QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono"),
                      QStringLiteral("Courier New"), QStringLiteral("monospace")});
    font.setStyleHint(QFont::Monospace);
    font.setPointSize(11);
    return font;
}

DictationTable::DictationTable(QWidget* parent) : DictationTable(nullptr, parent) {}

DictationTable::DictationTable(DictationListModel* list, QWidget* parent)
    : QTableView(parent), _list(list ? list : new DictationListModel(this)),
      _sorted(new DictationSortModel(_list, this)), _cells(new DictationCellDelegate(this)) {
    // Colours are those of the palette when a row is filled.
    _list->set_look({QVariant::fromValue(mono_font()), [](DictationStatus status) {
                         return QVariant::fromValue(QBrush(QColor(status_color(status))));
                     }});
    setHorizontalHeader(new DictationHeader(this));
    // Hidden before the model comes, which would have it measured for nothing.
    verticalHeader()->setVisible(false);
    verticalHeader()->setDefaultSectionSize(ROW_HEIGHT);
    // Only the typist's selection or a stepping command picks a row. When rows go, the view
    // selects a neighbour of the current one, and a sort or a merge moves the selection:
    // none of that is a pick. Told before the view hears of the change, and after it.
    connect(_sorted, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] {
        ++_model_changing;
        const QModelIndexList selected = selectionModel()->selectedRows(1);
        _kept_selection = selected.isEmpty() ? QString() : shown_path(selected.first().row());
    });
    connect(_sorted, &QAbstractItemModel::layoutAboutToBeChanged, this,
            [this] { ++_model_changing; });
    setModel(_sorted);
    QItemSelectionModel* default_selection = selectionModel();
    setSelectionModel(new NameFirstSelection(_sorted, this));
    delete default_selection;
    connect(_list, &DictationListModel::status_changed, this, &DictationTable::_tell_status);
    connect(_sorted, &QAbstractItemModel::rowsRemoved, this, [this] {
        // The selected row stays selected; when it went, nothing is.
        const QString kept = std::exchange(_kept_selection, QString());
        const int row = kept.isEmpty() ? -1 : shown_row(kept);
        if (row < 0)
            clearSelection();
        else if (!selectionModel()->isRowSelected(row, {}))
            _select_quietly(row);
        --_model_changing;
    });
    connect(_sorted, &QAbstractItemModel::layoutChanged, this, [this] { --_model_changing; });
    setItemDelegate(_cells);

    QHeaderView* header = horizontalHeader();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    // The style's minimum would widen the colour column.
    header->setMinimumSectionSize(24);
    header->resizeSection(0, 24);
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    for (int column = 2; column < static_cast<int>(COLUMNS.size()); ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);

    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the table for the next part of the window; the arrows move within it.
    setTabKeyNavigation(false);
    setAlternatingRowColors(true);
    setShowGrid(true);
    // Until the user picks a column the rows keep the list's order.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    setSortingEnabled(true);

    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (const QString path = shown_path(index.row()); !path.isEmpty())
            emit file_selected(path);
    });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &DictationTable::_on_selection);
    // A new list is shown from its top.
    connect(_sorted, &QAbstractItemModel::modelReset, this, &QAbstractItemView::scrollToTop);
    // Rows added are measured for the sized columns, as changed ones are.
    connect(_sorted, &QAbstractItemModel::rowsInserted, header,
            [header] { header->doItemsLayout(); });

    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &DictationTable::_open_context_menu);
}

int DictationTable::rowCount() const {
    return _sorted->rowCount();
}

int DictationTable::columnCount() const {
    return _sorted->columnCount();
}

int DictationTable::currentRow() const {
    return currentIndex().row();
}

void DictationTable::refresh() {
    _quiet_selection = true;
    _list->refresh_all();
    _quiet_selection = false;
    _follow_selected_row();
}

void DictationTable::_follow_selected_row() {
    // A row that the new sort moved away is followed.
    const QModelIndexList selected = selectionModel()->selectedRows(1);
    if (!selected.isEmpty())
        scrollTo(selected.first(), QAbstractItemView::EnsureVisible);
}

void DictationTable::apply_theme() {
    // The application's style sheet gives the table its look; rows keep the status colours
    // they were filled with until they are filled again.
    viewport()->update();
    horizontalHeader()->viewport()->update();
}

QString DictationTable::shown_path(int shown_row) const {
    if (shown_row < 0 || shown_row >= _sorted->rowCount())
        return {};
    return _list->path_at(_sorted->mapToSource(_sorted->index(shown_row, 1)).row());
}

int DictationTable::shown_row(const QString& path) const {
    const int row = _list->row_of(path);
    return row < 0 ? -1 : _sorted->mapFromSource(_list->index(row, 1)).row();
}

void DictationTable::show_picked(const QString& path, int shown_before) {
    // A selection made without moving the current row (an assistive technology's, say)
    // would leave the stepping commands to start from elsewhere.
    const int row = shown_row(path);
    if (row < 0)
        return;
    if (currentRow() != row || !selectionModel()->isRowSelected(row, {}))
        _select_quietly(row);
    // A row that its new status moved away is followed.
    if (shown_before >= 0 && row != shown_before)
        scrollTo(_sorted->index(row, 1), QAbstractItemView::EnsureVisible);
}

void DictationTable::set_file_status(const QString& path, DictationStatus status) {
    // The list tells of the row it changed, and the sorted view moves it.
    _list->set_status(path, status);
    _follow_selected_row();
    emit list_changed();
}

void DictationTable::remove_file(const QString& path) {
    if (!_list->remove(path))
        return;
    _follow_selected_row();
    emit list_changed();
}

void DictationTable::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        _cells->forget_sizes();
    QTableView::changeEvent(event);
}

void DictationTable::_on_selection() {
    if (_quiet_selection || _model_changing > 0)
        return;
    const QModelIndexList rows = selectionModel()->selectedRows(1);
    if (rows.isEmpty())
        return;
    int first = rows.first().row();
    for (const QModelIndex& index : rows)
        first = std::min(first, index.row());
    if (const QString path = shown_path(first); !path.isEmpty())
        emit file_selected(path);
}

void DictationTable::_tell_status(const QString& path) {
    const int row = shown_row(path);
    if (row < 0)
        return;
    // The view tells assistive technologies of changed cells only while one listens; the
    // status cell is told as its own, what a screen reader says of it being its name.
    QAccessibleTableModelChangeEvent changed(this, QAccessibleTableModelChangeEvent::DataChanged);
    changed.setFirstRow(row);
    changed.setLastRow(row);
    changed.setFirstColumn(DictationListModel::STATUS);
    changed.setLastColumn(DictationListModel::STATUS);
    QAccessible::updateAccessibility(&changed);
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(this);
    QAccessibleTableInterface* cells = view != nullptr ? view->tableInterface() : nullptr;
    if (cells == nullptr)
        return;
    if (QAccessibleInterface* cell = cells->cellAt(row, DictationListModel::STATUS)) {
        QAccessibleEvent named(cell, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&named);
    }
}

void DictationTable::_select_quietly(int row) {
    _quiet_selection = true;
    selectionModel()->setCurrentIndex(_sorted->index(row, 1), QItemSelectionModel::ClearAndSelect |
                                                                  QItemSelectionModel::Rows);
    _quiet_selection = false;
}

void DictationTable::fill_context_menu(QMenu& menu, const QString& path) {
    menu.setStyleSheet(STYLESHEET);
    connect(menu.addAction(QStringLiteral("▶  Ouvrir / Lire")), &QAction::triggered, this,
            [this, path] {
                // The picked row becomes the selected one, so a rebuild keeps it and the
                // stepping commands move on from it.
                if (const int row = shown_row(path); row >= 0)
                    _select_quietly(row);
                emit file_selected(path);
            });
    menu.addSeparator();
    QMenu* statuses = menu.addMenu(QStringLiteral("Changer le statut"));
    for (DictationStatus status : ALL_STATUSES) {
        connect(statuses->addAction(status_display(status)), &QAction::triggered, this,
                [this, path, status] { set_file_status(path, status); });
    }
    menu.addSeparator();
    connect(menu.addAction(QStringLiteral("📂  Révéler dans le dossier")), &QAction::triggered, this,
            [path] { reveal_in_file_manager(path); });
    connect(menu.addAction(QStringLiteral("🗑  Supprimer de la liste")), &QAction::triggered,
            this, [this, path] { remove_file(path); });
}

void DictationTable::_open_context_menu(const QPoint& pos) {
    const QString path = shown_path(rowAt(pos.y()));
    if (path.isEmpty())
        return;
    QMenu menu(this);
    fill_context_menu(menu, path);
    menu.exec(viewport()->mapToGlobal(pos));
}

} // namespace orvalis
