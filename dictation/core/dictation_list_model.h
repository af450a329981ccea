#pragma once

#include "dictation/core/dictation_file.h"
#include "dictation/core/dictation_status.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orvalis {

// The dictation list of the opened folder, one row per record in the list file's order.
// It alone holds the records, as values keyed by their path: everyone else keeps a path and
// asks it. Loading, adding, removing, picking, status changes and every edit of a record go
// through it, and it tells its views of exactly the rows whose shown values changed. Rows
// keep the texts and the look they were last given, so a view reads them without going
// back to the records. Rows here are the list's rows, whatever order a view shows.
class DictationListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { COLOUR, NAME, JOB_NUMBER, AUTHOR, WORK_TYPE, DURATION, CREATED, STATUS };
    static constexpr int COLUMN_COUNT = 8;
    // The record's key, its path (every column but the colour one), and its status as an
    // int.
    static constexpr int PATH_ROLE = Qt::UserRole;
    static constexpr int STATUS_ROLE = Qt::UserRole + 1;
    // What a column sorts by: the shown text, written so that comparing it unit by unit
    // orders by character code (characters past U+FFFF after those below). Equal keys keep
    // the list's order, which a sorting view takes from the rows.
    static constexpr int SORT_ROLE = Qt::UserRole + 2;

    // The header texts, which also fix the number and order of the columns.
    static constexpr std::array<QStringView, COLUMN_COUNT> COLUMNS{
        u"", u"Nom du fichier", u"N° tâche", u"Auteur", u"Type", u"Durée", u"Créé", u"Statut"};
    // Job numbers, lengths and dates show in a fixed-pitch font.
    static bool mono_column(int column);

    // What the widgets give the rows, as the core knows neither fonts nor palettes: the
    // font of the fixed-pitch columns and the brush of a status, taken when a row is filled.
    struct Look {
        QVariant mono_font;
        std::function<QVariant(DictationStatus)> status_brush;
    };

    explicit DictationListModel(QObject* parent = nullptr);

    void set_look(Look look);
    // The open folder: a record of a file elsewhere shows its folder after its name, and is
    // told as outside the folder in its tooltip and to assistive technologies.
    void set_folder(const QString& folder);
    bool outside_folder(const DictationFile& file) const;

    // The records, in the order they were listed or added.
    const std::vector<DictationFile>& files() const { return _files; }
    // The record listed under `path`, to read until the list next changes; null when there
    // is none.
    const DictationFile* file(const QString& path) const;
    // The path of a row; empty when there is no such row.
    QString path_at(int row) const;
    // The row of the record listed under `path`; -1 when there is none.
    int row_of(const QString& path) const;
    bool contains(const QString& path) const { return row_of(path) >= 0; }
    // A row's text in a column, as shown.
    const QString& text(int row, int column) const;
    // A row's sort key in a column (SORT_ROLE).
    const QString& sort_key(int row, int column) const;
    StatusCounts counts() const;
    // Copies of the records, for work beside the GUI thread.
    DictationList snapshot() const;
    // True when `files` holds the listed paths in their order.
    bool same_paths(const DictationList& files) const;

    // A new list: every row is made again. Of records of the same path the first is taken.
    void load(const DictationList& files);
    // Appends a record; false when a record of the same audio file is listed already.
    bool add(const DictationFile& file);
    // False when it is not listed.
    bool remove(const QString& path);

    // A status chosen for the record (DictationFile::set_status); false when not listed.
    bool set_status(const QString& path, DictationStatus status);
    // A picked dictation is in progress, taken by `by` when given, and stamped when that
    // changes anything but a finished one's completion time.
    bool mark_picked(const QString& path, const QString& by = {});

    // Changes to listed records: each change is made to its record, then the rows whose
    // shown values changed are told, one notice per run of neighbouring rows. The number of
    // listed records the changes were made to.
    using Edit = std::function<void(DictationFile& file)>;
    struct Change {
        QString path;
        Edit edit;
    };
    int edit(const std::vector<Change>& changes);
    bool edit(const QString& path, const Edit& change);

    // Records changed elsewhere (merged with what another window saved): the listed ones
    // take the values given, their rows are filled again and told as above; the number of
    // them listed.
    int refresh(const DictationList& files);
    // Every row filled again from its record, with the look of now.
    void refresh_all();
    // The list merged with what others saved: when it holds the same paths in the same
    // order, `changed` alone take their values; otherwise the list is taken whole, each
    // path keeping its row when it has one.
    void take_merged(const DictationList& files, const DictationList& changed);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // A listed record shows another status, told after its row's dataChanged.
    void status_changed(const QString& path);

private:
    // What a row shows, and what its tooltips are made from.
    struct Row {
        std::array<QString, COLUMN_COUNT> texts;
        QVariant brush;
        DictationStatus status = DictationStatus::TODO;
        QString taken_by;
        std::optional<IsoDateTime> changed;
        std::optional<IsoDateTime> completed;
        QString notes;
        bool outside = false;
        // The sort keys, when one differs from its shown text (a character past U+D7FF).
        std::shared_ptr<const std::array<QString, COLUMN_COUNT>> sort_keys;

        // The sort keys follow from the texts.
        bool operator==(const Row& other) const;
    };

    Row _row_for(const DictationFile& file) const;
    // A cell's tooltip, which assistive technologies read as its description.
    QString _tooltip(std::size_t row, int column) const;
    // The brushes of the look now, one per status, taken before rows are filled: making one
    // per row would parse its colour each time.
    void _take_brushes();
    // Fills the rows again and tells the changed ones.
    void _refill(std::vector<int> rows);
    void _index_rows(std::size_t from);
    std::vector<DictationFile> _files;
    std::vector<Row> _rows;
    QHash<QString, int> _row_of;
    Look _look;
    QString _folder;
    std::array<QVariant, ALL_STATUSES.size()> _brushes;
};

} // namespace orvalis
