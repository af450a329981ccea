/*
 * Serves a list of dictation records to Qt views as a table, one record per row. Three structures
 * move together: the shared records, a cached snapshot of what each row shows, and a map from
 * record pointer to row number. Edits and refreshes end in refill(), which builds snapshots anew,
 * compares them with the cached ones and announces the rows that differ. Loading resets the table,
 * while take_merged() turns the current list into another through removals, one reordering and
 * insertions. Status brushes are fetched before snapshots are built, because row_for() copies them
 * from a member array.
 */
#include "dictation/dictation_list_model.h"

#include "base/platform.h"
#include "base/shown_text.h"

#include <QDir>
#include <QStringList>

#include <algorithm>
#include <unordered_set>

namespace orvalis {

namespace {

// The header sizes columns to their contents, and laying out a text of millions of
// characters (from a damaged or hostile list file) would hold the window for minutes; a
// cell shows the beginning of such a text. The record keeps it whole.
constexpr qsizetype MAX_CELL_CHARS = 500;

// A text of 500 characters passes whole; one of 501 or more becomes its first 499 plus an
// ellipsis, so the result is 500 long at most.
QString cell_text(const QString& text) {
    return text.size() > MAX_CELL_CHARS ? text.left(MAX_CELL_CHARS - 1) + QChar(0x2026) : text;
}

// The comparison is on the text of the paths and does not consult the disk: "a//b/../c" equals
// "a/c", but a link and its target stay different.
bool same_path(const QString& a, const QString& b) {
    const Qt::CaseSensitivity cs =
        HOST_PLATFORM == Platform::Windows ? Qt::CaseInsensitive : Qt::CaseSensitive;
    return QDir::cleanPath(a).compare(QDir::cleanPath(b), cs) == 0;
}

// text() returns a reference, so its out-of-range answer needs a string that outlives the call.
const QString& empty_text() {
    static const QString empty;
    return empty;
}

} // namespace

bool DictationListModel::mono_column(int column) {
    return column == JOB_NUMBER || column == DURATION || column == CREATED;
}

// refill() skips a row whose new snapshot equals the cached one, so a member left out of this
// comparison could change without views being told.
bool DictationListModel::Row::operator==(const Row& other) const {
    return texts == other.texts && brush == other.brush && status == other.status &&
           taken_by == other.taken_by && changed == other.changed && completed == other.completed &&
           notes == other.notes && outside == other.outside;
}

DictationListModel::DictationListModel(QObject* parent) : QAbstractTableModel(parent) {}

// Only stores the look and sends no notice. Cached rows take their new status brushes when they
// are next refilled, as refresh_all() does for the whole list; the fixed-pitch font is read from
// the look at each request.
void DictationListModel::set_look(Look look) {
    _look = std::move(look);
}

void DictationListModel::set_folder(const QString& folder) {
    // Cleaning makes "/d/" and "/d" one folder, so a second call with the other spelling ends
    // early. An empty folder means none is set, and then no file counts as outside.
    const QString clean = folder.isEmpty() ? QString() : QDir::cleanPath(folder);
    if (clean == _folder)
        return;
    _folder = clean;
    // The mark in the name cell depends on the folder, so every row is built again, though only
    // those whose snapshot changes are announced.
    refresh_all();
}

// Only files directly in the folder are inside: with "/d" set, "/d/a.wav" is inside and
// "/d/sub/a.wav" is outside. A path without any slash counts as outside.
bool DictationListModel::outside_folder(const DictationFile& file) const {
    if (_folder.isEmpty())
        return false;
    const QString path = QDir::cleanPath(file.path);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 || !same_path(path.left(slash), _folder);
}

std::shared_ptr<DictationFile> DictationListModel::file_at(int row) const {
    if (row < 0 || row >= static_cast<int>(_files.size()))
        return nullptr;
    return _files[static_cast<std::size_t>(row)];
}

// The lookup is by record identity: another record object with the same path is not found and
// gives -1.
int DictationListModel::row_of(const std::shared_ptr<DictationFile>& file) const {
    const auto it = _row_of.find(file.get());
    return it == _row_of.end() ? -1 : it->second;
}

// Matches the stored path character for character, unlike add(), which compares cleaned paths.
std::shared_ptr<DictationFile> DictationListModel::file_of(const QString& path) const {
    const auto it = std::find_if(_files.begin(), _files.end(),
                                 [&path](const auto& file) { return file->path == path; });
    return it == _files.end() ? nullptr : *it;
}

// The reference points into the cached row, so it must not be kept across a change to the list or
// a refill. A row or column out of range gives an empty text.
const QString& DictationListModel::text(int row, int column) const {
    if (row < 0 || row >= static_cast<int>(_rows.size()) || column < 0 || column >= COLUMN_COUNT)
        return empty_text();
    return _rows[static_cast<std::size_t>(row)].texts[static_cast<std::size_t>(column)];
}

StatusCounts DictationListModel::counts() const {
    StatusCounts counts;
    // Zeroing first gives a status without dictations an entry of 0. The tally then reads the
    // records themselves, not the cached rows.
    for (DictationStatus status : ALL_STATUSES)
        counts[status] = 0;
    for (const auto& file : _files)
        ++counts[file->status];
    return counts;
}

// Copies what a row shows out of the record, so that a later call can be compared with it after
// the record was edited in place. take_brushes() must have run before.
DictationListModel::Row DictationListModel::row_for(const DictationFile& file) const {
    Row row;
    row.outside = outside_folder(file);
    // A file elsewhere is told apart by a mark and its folder.
    QString name = shown_text(file.filename());
    // With "/d" set, "/autre/a.wav" reads "↗ a.wav  (/autre)". The length limit applies
    // afterwards, to the name and folder together.
    if (row.outside)
        name = QStringLiteral("↗ %1  (%2)")
                   .arg(name, shown_text(QDir::toNativeSeparators(
                                  QDir::cleanPath(file.path).section(QLatin1Char('/'), 0, -2))));
    // Texts are looked up by column number, so their order must match the column constants. The
    // first is empty because the colour cell shows only its brush.
    row.texts = {QString(),
                 cell_text(name),
                 file.job_number_text(),
                 cell_text(shown_text(file.author)),
                 cell_text(shown_text(file.work_type)),
                 file.duration_str(),
                 file.created.to_display(),
                 status_display(file.status)};
    row.brush = _brushes[static_cast<std::size_t>(file.status)];
    row.status = file.status;
    row.taken_by = file.taken_by;
    row.changed = file.changed;
    row.completed = file.completed;
    row.notes = file.notes;
    return row;
}

// Asks the look once per status for a whole batch rather than once per row. Without a brush
// function the entries are invalid variants, and views fall back on their own colours.
void DictationListModel::take_brushes() {
    for (DictationStatus status : ALL_STATUSES)
        _brushes[static_cast<std::size_t>(status)] =
            _look.status_brush ? _look.status_brush(status) : QVariant();
}

// Renumbers the records from the given row on. Only a start of 0 clears the map; with a later
// start, the caller must first erase the entries of records that have gone.
void DictationListModel::index_rows(std::size_t from) {
    if (from == 0)
        _row_of.clear();
    for (std::size_t i = from; i < _files.size(); ++i)
        _row_of[_files[i].get()] = static_cast<int>(i);
}

// The reset makes views drop their selection and current cell; take_merged() is the way to replace
// the list without that.
void DictationListModel::load(DictationList files) {
    beginResetModel();
    take_brushes();
    _files = std::move(files);
    _rows.clear();
    _rows.reserve(_files.size());
    for (const auto& file : _files)
        _rows.push_back(row_for(*file));
    _row_of.reserve(_files.size());
    index_rows(0);
    endResetModel();
}

// Refuses a record already held, and also a different record whose cleaned path is the same. A new
// one goes at the end, so no other row number changes.
bool DictationListModel::add(const std::shared_ptr<DictationFile>& file) {
    for (const auto& existing : _files) {
        if (existing == file || same_path(existing->path, file->path))
            return false;
    }
    const int row = static_cast<int>(_files.size());
    take_brushes();
    beginInsertRows({}, row, row);
    _files.push_back(file);
    _rows.push_back(row_for(*file));
    _row_of[file.get()] = row;
    endInsertRows();
    return true;
}

bool DictationListModel::remove(const std::shared_ptr<DictationFile>& file) {
    const int row = row_of(file);
    if (row < 0)
        return false;
    beginRemoveRows({}, row, row);
    _files.erase(_files.begin() + row);
    _rows.erase(_rows.begin() + row);
    // Erased by hand because index_rows() with a start above 0 leaves old entries alone. The rows
    // below then move up: removing row 2 of 5 turns old rows 3 and 4 into 2 and 3.
    _row_of.erase(file.get());
    index_rows(static_cast<std::size_t>(row));
    endRemoveRows();
    return true;
}

bool DictationListModel::set_status(const std::shared_ptr<DictationFile>& file,
                                    DictationStatus status) {
    return edit(file, [status](DictationFile& record) { record.set_status(status); });
}

bool DictationListModel::mark_picked(const std::shared_ptr<DictationFile>& file,
                                     const QString& by) {
    // Capturing the name by reference is sound because edit() runs the change before it returns.
    return edit(file, [&by](DictationFile& record) { record.take(by); });
}

bool DictationListModel::edit(const std::shared_ptr<DictationFile>& file, const Edit& change) {
    return edit(std::vector<Change>{{file, change}}) == 1;
}

// Applies all the changes first, then refills once, so views get few notices for a large batch. A
// record the list does not hold is neither edited nor counted; one named twice is edited twice and
// counted twice, but its row is refilled once.
int DictationListModel::edit(const std::vector<Change>& changes) {
    std::vector<int> rows;
    rows.reserve(changes.size());
    for (const Change& change : changes) {
        const int row = row_of(change.file);
        if (row < 0)
            continue;
        change.edit(*change.file);
        rows.push_back(row);
    }
    const int edited = static_cast<int>(rows.size());
    refill(std::move(rows));
    return edited;
}

// For records already changed in place. The result counts those found in the list, whether or not
// their rows turned out different.
int DictationListModel::refresh(const DictationList& files) {
    std::vector<int> rows;
    rows.reserve(files.size());
    for (const auto& file : files) {
        if (const int row = row_of(file); row >= 0)
            rows.push_back(row);
    }
    const int found = static_cast<int>(rows.size());
    refill(std::move(rows));
    return found;
}

void DictationListModel::refresh_all() {
    std::vector<int> rows(_files.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = static_cast<int>(i);
    refill(std::move(rows));
}

void DictationListModel::refill(std::vector<int> rows) {
    take_brushes();
    // Runs are recognised by each row following the last, which needs ascending order without
    // duplicates: 7, 3, 4, 4 becomes 3, 4, 7 and, if all changed, gives two notices, 3 to 4 and 7.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // One notice per run of neighbouring changed rows: a view repaints, and a sorting
    // proxy sorts again, those alone.
    int first = -1;
    int last = -1;
    auto tell = [&] {
        if (first >= 0)
            emit dataChanged(index(first, 0), index(last, COLUMN_COUNT - 1));
        first = -1;
    };
    for (int row : rows) {
        const auto i = static_cast<std::size_t>(row);
        Row filled = row_for(*_files[i]);
        // An unchanged row also splits a run: if 3 and 5 changed but 4 did not, each gets its own
        // notice.
        if (filled == _rows[i])
            continue;
        _rows[i] = std::move(filled);
        if (first >= 0 && row != last + 1)
            tell();
        if (first < 0)
            first = row;
        last = row;
    }
    // The last run is still open when the loop ends; with nothing changed, this sends nothing.
    tell();
}

// Reaches the merged list in steps views can follow, so selections survive. Holding A B C D and
// given C A E D, it removes B, reorders A C D to C A D, then inserts E at row 2. Each record must
// appear only once in the merged list, as the reordering and the insertion loop rely on it.
void DictationListModel::take_merged(const DictationList& files, const DictationList& changed) {
    // The same records in the same order: only their values can differ, so a refresh is enough.
    if (files == _files) {
        refresh(changed);
        return;
    }
    take_brushes();
    // Rows of records the merged list no longer holds go, in runs, from the bottom up.
    const std::unordered_set<const DictationFile*> kept = [&] {
        std::unordered_set<const DictationFile*> set;
        set.reserve(files.size());
        for (const auto& file : files)
            set.insert(file.get());
        return set;
    }();
    // Going upwards leaves the numbers of rows still to be examined unchanged. If rows 4 and 5 of
    // six must go, one notice covers both and the loop resumes at row 3.
    for (int row = static_cast<int>(_files.size()) - 1; row >= 0;) {
        if (kept.count(_files[static_cast<std::size_t>(row)].get())) {
            --row;
            continue;
        }
        int first = row;
        while (first > 0 && !kept.count(_files[static_cast<std::size_t>(first - 1)].get()))
            --first;
        beginRemoveRows({}, first, row);
        for (int r = row; r >= first; --r)
            _row_of.erase(_files[static_cast<std::size_t>(r)].get());
        _files.erase(_files.begin() + first, _files.begin() + row + 1);
        _rows.erase(_rows.begin() + first, _rows.begin() + row + 1);
        endRemoveRows();
        row = first - 1;
    }
    // The removals work by position, so one renumbering after them is enough; the reordering below
    // needs the exact old rows.
    index_rows(0);

    // The records left, in the merged list's order: moved as one change of layout.
    DictationList order;
    order.reserve(_files.size());
    for (const auto& file : files) {
        if (_row_of.count(file.get()))
            order.push_back(file);
    }
    if (order != _files) {
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        std::vector<Row> rows;
        rows.reserve(_rows.size());
        // Maps old row to new row: going from A C D to C A D gives 1, 0, 2.
        std::vector<int> new_row(_files.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            const int old = _row_of.at(order[i].get());
            new_row[static_cast<std::size_t>(old)] = static_cast<int>(i);
            // Snapshots travel with their records instead of being rebuilt, so the final refresh
            // can still tell which values changed.
            rows.push_back(std::move(_rows[static_cast<std::size_t>(old)]));
        }
        // Read after the first layout signal, since listeners may create persistent indexes in
        // answer to it. Selections rest on these indexes and would point at the wrong records if
        // they were not remapped before the second signal.
        const QModelIndexList before = persistentIndexList();
        QModelIndexList after;
        after.reserve(before.size());
        for (const QModelIndex& old : before)
            after << index(new_row[static_cast<std::size_t>(old.row())], old.column());
        _files = std::move(order);
        _rows = std::move(rows);
        index_rows(0);
        changePersistentIndexList(before, after);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

    // New records where the merged list has them, in runs.
    for (std::size_t i = 0; i < files.size();) {
        // Up to this position both lists agree. The kept records are already in merged order, so a
        // mismatch here means the merged list has a new record.
        if (i < _files.size() && _files[i] == files[i]) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < files.size() && !_row_of.count(files[end].get()))
            ++end;
        beginInsertRows({}, static_cast<int>(i), static_cast<int>(end) - 1);
        _files.insert(_files.begin() + static_cast<std::ptrdiff_t>(i), files.begin() + i,
                      files.begin() + end);
        std::vector<Row> added;
        for (std::size_t k = i; k < end; ++k)
            added.push_back(row_for(*files[k]));
        _rows.insert(_rows.begin() + static_cast<std::ptrdiff_t>(i),
                     std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
        // The inserted rows push later ones down, and the map must know all of them before
        // listeners hear of the insertion and before the next run is measured.
        index_rows(i);
        endInsertRows();
        i = end;
    }
    // The records kept may hold merged values: those are the changed ones.
    refresh(changed);
}

// A table has no rows below a cell, so a valid parent gives 0.
int DictationListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(_rows.size());
}

int DictationListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : COLUMN_COUNT;
}

// Texts, brushes and status come from the cached row, while the record role and tooltips read the
// live record. A record changed in place therefore needs edit() or refresh() before its cells
// follow.
QVariant DictationListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(_rows.size()))
        return {};
    const auto i = static_cast<std::size_t>(index.row());
    const int column = index.column();
    const Row& row = _rows[i];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return row.texts[static_cast<std::size_t>(column)];
    case RECORD_ROLE:
        // The colour cell carries no record.
        if (column != COLOUR)
            return QVariant::fromValue(_files[i]);
        break;
    case STATUS_ROLE:
        return static_cast<int>(row.status);
    case Qt::FontRole:
        if (mono_column(column))
            return _look.mono_font;
        break;
    case Qt::BackgroundRole:
        if (column == COLOUR)
            return row.brush;
        break;
    case Qt::ForegroundRole:
        if (column == STATUS)
            return row.brush;
        break;
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole: {
        if (column == COLOUR)
            break;
        if (QString tip = tooltip(i, column); !tip.isEmpty())
            return tip;
        break;
    }
    // Other cells give no answer here, and Qt's accessibility then reads their display text.
    case Qt::AccessibleTextRole:
        // The mark is no word: a screen reader says where the file is.
        if (column == NAME && row.outside)
            return QStringLiteral("%1, hors du dossier, dans %2")
                .arg(shown_text(_files[i]->filename()),
                     shown_text(QDir::toNativeSeparators(
                         QDir::cleanPath(_files[i]->path).section(QLatin1Char('/'), 0, -2))));
        break;
    default:
        break;
    }
    return {};
}

QString DictationListModel::tooltip(std::size_t row, int column) const {
    const DictationFile& file = *_files[row];
    QStringList lines;
    if (_rows[row].outside)
        lines << QStringLiteral("Hors du dossier : ") + QDir::toNativeSeparators(file.path);
    // When the status cell's dictation was finished; who took one "En cours", over the
    // whole row; the recorder's comment.
    QString state = column == STATUS ? file.completed_text() : QString();
    if (state.isEmpty())
        state = file.taken_text();
    if (!state.isEmpty())
        lines << state;
    if (!file.notes.trimmed().isEmpty())
        lines << QStringLiteral("Commentaire : ") + cell_text(file.notes.trimmed());
    return shown_text(lines.join(QLatin1Char('\n')));
}

// Anything but a horizontal title goes to Qt's default, which numbers the rows from 1.
QVariant DictationListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < COLUMN_COUNT)
        return COLUMNS[static_cast<std::size_t>(section)].toString();
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags DictationListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // The colour cell cannot be selected.
    if (index.column() == COLOUR)
        return Qt::ItemIsEnabled;
    // No cell is editable, even though data() answers the edit role.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace orvalis
