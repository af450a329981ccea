#include "dictation/dictation_table.h"

#include "appearance/palette.h"
#include "dictation/file_manager.h"

#include <QColor>
#include <QDir>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>

namespace orvalis {

namespace {

constexpr int ROW_HEIGHT = 32;

// Sorting compares cell texts by character code, case counting.
class TextItem : public QTableWidgetItem {
public:
    using QTableWidgetItem::QTableWidgetItem;
    bool operator<(const QTableWidgetItem& other) const override {
        const QString a = text();
        const QString b = other.text();
        const qsizetype n = std::min(a.size(), b.size());
        for (qsizetype i = 0; i < n; ++i) {
            char16_t ca = a[i].unicode();
            char16_t cb = b[i].unicode();
            if (ca == cb)
                continue;
            // Code point order: surrogates come after U+E000..U+FFFF.
            auto fix = [](char16_t c) {
                return c >= 0xE000 ? c - 0x800 : c >= 0xD800 ? c + 0x2000 : c;
            };
            return fix(ca) < fix(cb);
        }
        return a.size() < b.size();
    }
};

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

    apply_theme();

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
    setSortingEnabled(false);
    _quiet_selection = true;
    setRowCount(0);
    _quiet_selection = false;
    setRowCount(static_cast<int>(_files.size()));
    QTableWidgetItem* keep = nullptr;
    for (std::size_t i = 0; i < _files.size(); ++i) {
        _fill_row(static_cast<int>(i), _files[i]);
        if (selected && _files[i] == selected)
            keep = item(static_cast<int>(i), 1);
    }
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
    static const QFont mono = mono_font();
    const QColor color(file->status_color());
    const QVariant record = QVariant::fromValue(file);

    auto* colour_cell = new TextItem();
    colour_cell->setFlags(Qt::ItemIsEnabled);
    colour_cell->setBackground(color);
    setItem(row, 0, colour_cell);

    const QString texts[] = {file->filename(),
                             file->job_number_text(),
                             file->author,
                             file->work_type,
                             file->duration_str(),
                             file->created.to_display(),
                             status_display(file->status)};
    for (int column = 1; column <= 7; ++column) {
        auto* cell = new TextItem(texts[column - 1]);
        cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        cell->setData(Qt::UserRole, record);
        if (column == 2 || column == 5 || column == 6)
            cell->setFont(mono);
        if (column == 7)
            cell->setForeground(color);
        setItem(row, column, cell);
    }
}

bool DictationTable::add_file(const std::shared_ptr<DictationFile>& file) {
    for (const auto& existing : _files) {
        if (same_path(existing->path, file->path))
            return false;
    }
    _files.push_back(file);
    // Cells set while sorting is on would move the row before it is filled.
    setSortingEnabled(false);
    _add_row(file);
    setSortingEnabled(true);
    return true;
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
    setStyleSheet(QStringLiteral("QTableWidget { alternate-background-color: %1; }")
                      .arg(COLORS[QStringLiteral("surface")]));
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
    file->status = status;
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
