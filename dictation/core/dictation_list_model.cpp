/*
 * Holds the records and, for each, a row of ready-made texts in two parallel vectors, with a hash
 * from path to row number. The three must agree whenever a view or slot can look, so they are
 * updated together between the model's begin and end notices. Edits change the record first, then
 * _refill() builds its row anew, compares it with the old one and announces it only if they
 * differ. Rows copy their brush from _brushes, so _take_brushes() has to run before rows are
 * filled.
 */
#include "dictation/core/dictation_list_model.h"

#include "base/clock_text.h"
#include "base/platform.h"
#include "base/shown_text.h"

#include <QDir>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace orvalis {

namespace {

// The header sizes columns to their contents, and laying out a text of millions of
// characters (from a damaged or hostile list file) would hold the window for minutes; a
// cell shows the beginning of such a text. The record keeps it whole.
constexpr qsizetype MAX_CELL_CHARS = 500;

QString cell_text(const QString& text) {
    // The ellipsis counts towards the limit: a text of 600 units becomes 499 and the ellipsis, 500
    // in all.
    return text.size() > MAX_CELL_CHARS ? text.left(MAX_CELL_CHARS - 1) + QChar(0x2026) : text;
}

// Compares two spellings of a path: "/a/b/../x.wav" matches "/a/x.wav", and on Windows letter case
// is ignored. It works on the text alone and does not touch the disk, so links are not followed.
bool same_path(const QString& a, const QString& b) {
    const Qt::CaseSensitivity cs =
        HOST_PLATFORM == Platform::Windows ? Qt::CaseInsensitive : Qt::CaseSensitive;
    return QDir::cleanPath(a).compare(QDir::cleanPath(b), cs) == 0;
}

// text() and sort_key() return references, so an index out of range needs an object that outlives
// the call.
const QString& empty_text() {
    static const QString empty;
    return empty;
}

// Code unit order is character code order but for surrogates, which come after
// U+E000..U+FFFF: units from U+D800 up are moved so that they do.
bool needs_sort_key(const QString& text) {
    // Units below 0xD800 are left alone by sort_key_of(), so a text without higher ones is its own
    // key and compares correctly with converted ones.
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= 0xD800; });
}

// Swaps the two upper ranges: U+FF01 becomes 0xF701, while a surrogate 0xD83D becomes 0xF83D and
// so sorts after it. The result is for comparing only and is not readable text.
QString sort_key_of(const QString& text) {
    QString key = text;
    for (QChar& c : key) {
        const char16_t u = c.unicode();
        if (u >= 0xE000)
            c = QChar(static_cast<char16_t>(u - 0x800));
        else if (u >= 0xD800)
            c = QChar(static_cast<char16_t>(u + 0x2000));
    }
    return key;
}

} // namespace

bool DictationListModel::mono_column(int column) {
    return column == JOB_NUMBER || column == DURATION || column == CREATED;
}

bool DictationListModel::Row::operator==(const Row& other) const {
    // Decides whether _refill() tells the views. Values that no cell shows, such as the notes, are
    // compared because the tooltip depends on them; a new field that affects what a view displays
    // must be added here, or its changes go unannounced.
    return texts == other.texts && brush == other.brush && status == other.status &&
           taken_by == other.taken_by && changed == other.changed && completed == other.completed &&
           notes == other.notes && outside == other.outside;
}

DictationListModel::DictationListModel(QObject* parent) : QAbstractTableModel(parent) {}

// Tells the views nothing, and filled rows keep their old brush until they are filled again, for
// example by refresh_all(). The font is read straight from the look by data().
void DictationListModel::set_look(Look look) {
    _look = std::move(look);
}

void DictationListModel::set_folder(const QString& folder) {
    // Cleaned before the comparison, so the same folder with a trailing slash does not cause every
    // row to be filled again.
    const QString clean = folder.isEmpty() ? QString() : QDir::cleanPath(folder);
    if (clean == _folder)
        return;
    _folder = clean;
    refresh_all();
}

// Compares the file's immediate parent with the folder, so a subfolder counts as outside: with
// "/a" open, "/a/b/x.wav" is outside. With no folder open nothing is, and a bare file name without
// a slash is.
bool DictationListModel::outside_folder(const DictationFile& file) const {
    if (_folder.isEmpty())
        return false;
    const QString path = QDir::cleanPath(file.path);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 || !same_path(path.left(slash), _folder);
}

const DictationFile* DictationListModel::file(const QString& path) const {
    const int row = row_of(path);
    return row < 0 ? nullptr : &_files[static_cast<std::size_t>(row)];
}

QString DictationListModel::path_at(int row) const {
    if (row < 0 || row >= static_cast<int>(_files.size()))
        return {};
    return _files[static_cast<std::size_t>(row)].path;
}

int DictationListModel::row_of(const QString& path) const {
    // Looks up the exact string, without the cleaning or case folding of same_path(): another
    // spelling of a listed path gives -1.
    return _row_of.value(path, -1);
}

const QString& DictationListModel::text(int row, int column) const {
    if (row < 0 || row >= static_cast<int>(_rows.size()) || column < 0 || column >= COLUMN_COUNT)
        return empty_text();
    return _rows[static_cast<std::size_t>(row)].texts[static_cast<std::size_t>(column)];
}

const QString& DictationListModel::sort_key(int row, int column) const {
    if (row < 0 || row >= static_cast<int>(_rows.size()) || column < 0 || column >= COLUMN_COUNT)
        return empty_text();
    const Row& shown = _rows[static_cast<std::size_t>(row)];
    const auto c = static_cast<std::size_t>(column);
    // Rows whose texts already sort correctly carry no keys, which spares them a second set of
    // strings.
    return shown.sort_keys ? (*shown.sort_keys)[c] : shown.texts[c];
}

DictationList DictationListModel::snapshot() const {
    DictationList copies;
    copies.reserve(_files.size());
    for (const DictationFile& file : _files)
        copies.push_back(std::make_shared<DictationFile>(file));
    return copies;
}

StatusCounts DictationListModel::counts() const {
    StatusCounts counts;
    // Statuses without a record are entered as zero, so the result has an entry for each one.
    for (DictationStatus status : ALL_STATUSES)
        counts[status] = 0;
    for (const DictationFile& file : _files)
        ++counts[file.status];
    return counts;
}

// Builds the row from the record, the folder and the brushes last taken, without changing the
// model. That lets _refill() compare the result with the row in place before deciding to replace
// it.
DictationListModel::Row DictationListModel::_row_for(const DictationFile& file) const {
    Row row;
    row.outside = outside_folder(file);
    // A file elsewhere is told apart by a mark and its folder.
    QString name = shown_text(file.filename());
    // On Windows "D:/Other/x.wav" shows as "↗ x.wav  (D:\Other)"; the section from 0 to -2 drops
    // the last path component.
    if (row.outside)
        name = QStringLiteral("↗ %1  (%2)")
                   .arg(name, shown_text(QDir::toNativeSeparators(
                                  QDir::cleanPath(file.path).section(QLatin1Char('/'), 0, -2))));
    // In the order of the Column enum, which is used to index this array.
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
    // One cell that needs a key gives the whole row a key array, the other cells repeating their
    // text, so sort_key() can index it by column without further tests.
    if (std::any_of(row.texts.begin(), row.texts.end(), needs_sort_key)) {
        auto keys = std::make_shared<std::array<QString, COLUMN_COUNT>>();
        for (std::size_t c = 0; c < row.texts.size(); ++c)
            (*keys)[c] = needs_sort_key(row.texts[c]) ? sort_key_of(row.texts[c]) : row.texts[c];
        row.sort_keys = std::move(keys);
    }
    return row;
}

void DictationListModel::_take_brushes() {
    // The status value serves as the index, here and in _row_for(). Without a brush function the
    // entries become invalid variants, which a view takes as no colour of its own.
    for (DictationStatus status : ALL_STATUSES)
        _brushes[static_cast<std::size_t>(status)] =
            _look.status_brush ? _look.status_brush(status) : QVariant();
}

// Renumbers the rows from the given one down. Only a start at 0 clears the hash; otherwise entries
// for removed paths would stay, so remove() deletes its path before calling this.
void DictationListModel::_index_rows(std::size_t from) {
    if (from == 0)
        _row_of.clear();
    for (std::size_t i = from; i < _files.size(); ++i)
        _row_of[_files[i].path] = static_cast<int>(i);
}

bool DictationListModel::same_paths(const DictationList& files) const {
    if (files.size() != _files.size())
        return false;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (files[i]->path != _files[i].path)
            return false;
    }
    return true;
}

void DictationListModel::load(const DictationList& files) {
    // A reset makes views drop their selection and persistent indexes, unlike take_merged(), which
    // carries them over.
    beginResetModel();
    _take_brushes();
    _files.clear();
    _rows.clear();
    _row_of.clear();
    _files.reserve(files.size());
    _rows.reserve(files.size());
    _row_of.reserve(static_cast<qsizetype>(files.size()));
    for (const auto& file : files) {
        // A path is one record's key: one look-up, which adds it when new.
        const qsizetype listed = _row_of.size();
        // The operator inserts a missing path, so an unchanged size means a duplicate. For paths
        // a, b, a the third look-up leaves the size at 2 and is skipped. The reference is written
        // before the hash can grow again and invalidate it.
        int& row = _row_of[file->path];
        if (_row_of.size() == listed)
            continue;
        row = static_cast<int>(_files.size());
        _files.push_back(*file);
        _rows.push_back(_row_for(_files.back()));
    }
    endResetModel();
}

bool DictationListModel::add(const DictationFile& file) {
    if (_row_of.contains(file.path))
        return false;
    // The hash finds an identical spelling at once; this slower pass catches the same file written
    // differently. load() does not make this check, so it tells records apart by exact path alone.
    for (const DictationFile& existing : _files) {
        if (same_path(existing.path, file.path))
            return false;
    }
    const int row = static_cast<int>(_files.size());
    _take_brushes();
    beginInsertRows({}, row, row);
    _files.push_back(file);
    _rows.push_back(_row_for(file));
    // Entered before endInsertRows(), as slots answering that signal may already ask for the new
    // row by its path.
    _row_of.insert(file.path, row);
    endInsertRows();
    return true;
}

bool DictationListModel::remove(const QString& path) {
    const int row = row_of(path);
    if (row < 0)
        return false;
    beginRemoveRows({}, row, row);
    // The path is not used after the erase below, so a caller may pass the one held in the record
    // being removed.
    _row_of.remove(path);
    _files.erase(_files.begin() + row);
    _rows.erase(_rows.begin() + row);
    // Rows after the removed one have moved up: with row 2 of five gone, the former rows 3 and 4
    // are numbered 2 and 3.
    _index_rows(static_cast<std::size_t>(row));
    endRemoveRows();
    return true;
}

bool DictationListModel::set_status(const QString& path, DictationStatus status) {
    // True means the record is listed, not that anything changed: choosing the status it already
    // has also returns true.
    return edit(path, [status](DictationFile& record) { record.set_status(status); });
}

bool DictationListModel::mark_picked(const QString& path, const QString& by) {
    return edit(path, [&by](DictationFile& record) { record.take(by); });
}

bool DictationListModel::edit(const QString& path, const Edit& change) {
    return edit(std::vector<Change>{{path, change}}) == 1;
}

int DictationListModel::edit(const std::vector<Change>& changes) {
    std::vector<int> rows;
    rows.reserve(changes.size());
    for (const Change& change : changes) {
        const int row = row_of(change.path);
        if (row < 0)
            continue;
        // Runs on the stored record itself. The edit must leave the path alone, since _row_of is
        // not updated here, and must not add or remove records, which could move the one it is
        // working on.
        change.edit(_files[static_cast<std::size_t>(row)]);
        rows.push_back(row);
    }
    // Counted before _refill() takes the vector and drops repeats: two changes to one path are
    // both applied, in order, and count as two while the row is filled once.
    const int edited = static_cast<int>(rows.size());
    _refill(std::move(rows));
    return edited;
}

int DictationListModel::refresh(const DictationList& files) {
    std::vector<int> rows;
    rows.reserve(files.size());
    for (const auto& file : files) {
        if (const int row = row_of(file->path); row >= 0) {
            // Replaces the whole record, including what is kept in memory only. The row was found
            // by the same path, so the hash stays right.
            _files[static_cast<std::size_t>(row)] = *file;
            rows.push_back(row);
        }
    }
    const int found = static_cast<int>(rows.size());
    _refill(std::move(rows));
    return found;
}

void DictationListModel::refresh_all() {
    std::vector<int> rows(_files.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = static_cast<int>(i);
    _refill(std::move(rows));
}

// Brings the given rows up to date with their records, in any order and with repeats allowed. Rows
// are stored before they are announced, so a view reading them in its slot gets the new texts. No
// rows at all means no signals.
void DictationListModel::_refill(std::vector<int> rows) {
    _take_brushes();
    // Runs can only be found in ascending order: 4, 2, 3, 7, 3 becomes 2, 3, 4, 7 and, if all
    // differ, gives one notice for 2 to 4 and one for 7.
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
    // Paths rather than row numbers, because a slot answering one of the signals may change the
    // list and shift the rows.
    QStringList new_statuses;
    for (int row : rows) {
        const auto i = static_cast<std::size_t>(row);
        Row filled = _row_for(_files[i]);
        // An unchanged row also ends a run: if 2 and 4 differ but 3 does not, two notices go out
        // and row 3 is left alone.
        if (filled == _rows[i])
            continue;
        if (filled.status != _rows[i].status)
            new_statuses << _files[i].path;
        _rows[i] = std::move(filled);
        if (first >= 0 && row != last + 1)
            tell();
        if (first < 0)
            first = row;
        last = row;
    }
    // The last run has no later row to close it.
    tell();
    // Once every view has the new rows, and a sorting view has moved them.
    for (const QString& path : std::as_const(new_statuses))
        emit status_changed(path);
}

// Turns the present list into the merged one in steps a view can follow: remove rows that are
// gone, reorder those kept, insert the new ones, then refresh changed values. Selections and
// persistent indexes therefore survive for the rows that remain. The order of the steps matters,
// as the reordering expects the remaining rows to be in the merged list and the insertion expects
// them to be in its order.
void DictationListModel::take_merged(const DictationList& files, const DictationList& changed) {
    if (same_paths(files)) {
        refresh(changed);
        return;
    }
    _take_brushes();
    // The merged list, one record per path.
    std::vector<const DictationFile*> merged;
    // These point into the caller's records, which the list passed in keeps alive for the whole
    // call.
    merged.reserve(files.size());
    QHash<QString, std::size_t> merged_at;
    merged_at.reserve(static_cast<qsizetype>(files.size()));
    for (const auto& file : files) {
        if (!merged_at.contains(file->path)) {
            merged_at.insert(file->path, merged.size());
            merged.push_back(file.get());
        }
    }
    // Rows of paths the merged list no longer holds go, in runs, from the bottom up.
    const auto kept = [&](int row) {
        return merged_at.contains(_files[static_cast<std::size_t>(row)].path);
    };
    // Going upwards keeps the rows still to be examined at their old numbers. With A, x, y, B and
    // both x and y gone, B is kept, rows 1 to 2 go in one notice, and the loop resumes at row 0.
    for (int row = static_cast<int>(_files.size()) - 1; row >= 0;) {
        if (kept(row)) {
            --row;
            continue;
        }
        int first = row;
        while (first > 0 && !kept(first - 1))
            --first;
        beginRemoveRows({}, first, row);
        // The paths are read from the records, so the hash entries must go before the records do.
        for (int r = row; r >= first; --r)
            _row_of.remove(_files[static_cast<std::size_t>(r)].path);
        _files.erase(_files.begin() + first, _files.begin() + row + 1);
        _rows.erase(_rows.begin() + first, _rows.begin() + row + 1);
        endRemoveRows();
        row = first - 1;
    }
    // The loop above left stale row numbers, and the look-ups that follow need the current ones.
    _index_rows(0);

    // The rows left, in the merged list's order: moved as one change of layout.
    std::vector<int> order;
    order.reserve(_files.size());
    for (const DictationFile* file : merged) {
        if (const int old = row_of(file->path); old >= 0)
            order.push_back(old);
    }
    bool moved = false;
    for (std::size_t i = 0; !moved && i < order.size(); ++i)
        moved = order[i] != static_cast<int>(i);
    if (moved) {
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        std::vector<DictationFile> records;
        records.reserve(_files.size());
        std::vector<Row> rows;
        rows.reserve(_rows.size());
        // The inverse of order, from old row to new: 2, 0, 1 gives 1, 2, 0, so the record from row
        // 0 ends up in row 1.
        std::vector<int> new_row(_files.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            const auto old = static_cast<std::size_t>(order[i]);
            new_row[old] = static_cast<int>(i);
            records.push_back(std::move(_files[old]));
            rows.push_back(std::move(_rows[old]));
        }
        // Asked for after layoutAboutToBeChanged, because a sorting proxy may create persistent
        // indexes in answer to that signal and those have to be moved too.
        const QModelIndexList before = persistentIndexList();
        QModelIndexList after;
        after.reserve(before.size());
        for (const QModelIndex& old : before)
            after << index(new_row[static_cast<std::size_t>(old.row())], old.column());
        _files = std::move(records);
        _rows = std::move(rows);
        _index_rows(0);
        // Without this, selections and the current cell would stay at their row numbers and point
        // to other records.
        changePersistentIndexList(before, after);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

    // New records where the merged list has them, in runs.
    for (std::size_t i = 0; i < merged.size();) {
        if (i < _files.size() && _files[i].path == merged[i]->path) {
            ++i;
            continue;
        }
        std::size_t end = i;
        // The run ends at the first path that already has a row. With C, A, B kept and C, A, N, B
        // merged, i stops at 2, end becomes 3, and N goes in before B.
        while (end < merged.size() && !_row_of.contains(merged[end]->path))
            ++end;
        beginInsertRows({}, static_cast<int>(i), static_cast<int>(end) - 1);
        std::vector<DictationFile> added;
        std::vector<Row> added_rows;
        added.reserve(end - i);
        added_rows.reserve(end - i);
        for (std::size_t k = i; k < end; ++k) {
            added.push_back(*merged[k]);
            added_rows.push_back(_row_for(added.back()));
        }
        _files.insert(_files.begin() + static_cast<std::ptrdiff_t>(i),
                      std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
        _rows.insert(_rows.begin() + static_cast<std::ptrdiff_t>(i),
                     std::make_move_iterator(added_rows.begin()),
                     std::make_move_iterator(added_rows.end()));
        // Rows from i on are new or pushed down. They are renumbered before endInsertRows(), whose
        // listeners may look up paths, and before the next run tests the hash.
        _index_rows(i);
        endInsertRows();
        i = end;
    }
    // The records kept may hold merged values: those are the changed ones.
    refresh(changed);
}

int DictationListModel::rowCount(const QModelIndex& parent) const {
    // Cells have no children: Qt expects a table to answer 0 for a valid parent, or it would look
    // like a tree.
    return parent.isValid() ? 0 : static_cast<int>(_rows.size());
}

int DictationListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : COLUMN_COUNT;
}

// Reads mostly from the filled row, so painting does not format anything; tooltips and some
// accessible texts are built from the record on demand. A break leads to an invalid variant, which
// leaves the choice to the view.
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
    case PATH_ROLE:
        // The colour cell carries no record.
        if (column != COLOUR)
            return _files[i].path;
        break;
    case SORT_ROLE:
        return sort_key(index.row(), column);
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
        if (QString tip = _tooltip(i, column); !tip.isEmpty())
            return tip;
        break;
    }
    case Qt::AccessibleTextRole:
        // The mark is no word: a screen reader says where the file is.
        if (column == NAME && row.outside)
            return QStringLiteral("%1, hors du dossier, dans %2")
                .arg(shown_text(_files[i].filename()),
                     shown_text(QDir::toNativeSeparators(
                         QDir::cleanPath(_files[i].path).section(QLatin1Char('/'), 0, -2))));
        // The colour strip says the status it shows; a length is said in words.
        if (column == COLOUR || column == STATUS)
            return status_display(row.status);
        if (column == DURATION) {
            const Json& length = _files[i].duration_s;
            const double seconds = length.is_number() ? length.get<double>() : 0.0;
            // Cut to whole seconds: 75.8 is spoken as 75, while 0.4 gives no spoken text. The
            // upper bound keeps the cast within qint64.
            if (std::isfinite(seconds) && seconds >= 1.0 && seconds < 9.0e15)
                return spoken_length(static_cast<qint64>(seconds));
        }
        break;
    default:
        break;
    }
    return {};
}

// Gathers up to three lines and returns an empty text when none applies. Completion shows in the
// status column alone; since completed_text() needs a finished record and taken_text() one in
// progress, the two cannot compete.
QString DictationListModel::_tooltip(std::size_t row, int column) const {
    const DictationFile& file = _files[row];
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
    // Applied to the joined text, so the path, the name of the taker and the notes all pass
    // through it.
    return shown_text(lines.join(QLatin1Char('\n')));
}

QVariant DictationListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < COLUMN_COUNT)
        return COLUMNS[static_cast<std::size_t>(section)].toString();
    // The colour strip's header shows no text.
    if (orientation == Qt::Horizontal && role == Qt::AccessibleTextRole && section == COLOUR)
        return QStringLiteral("Couleur du statut");
    // Covers the vertical header, where Qt numbers rows from 1, and the remaining roles.
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags DictationListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // The colour cell cannot be selected.
    if (index.column() == COLOUR)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace orvalis
