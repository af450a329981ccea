// The dictation list's model and its sorting: the rows it shows, the notices it gives for
// exactly the rows that changed, loads, additions, removals and merged lists, and the
// order of the rows by a column.
#include "dictation/core/dictation_list_model.h"
#include "dictation/core/dictation_sort_model.h"

#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace orvalis;

namespace {

// The path is always under /dictees/, and `created` must be a valid ISO date because the parsed
// result is dereferenced unchecked. The status is assigned as a field, without set_status().
std::shared_ptr<DictationFile> record(const QString& name,
                                      const char* created = "2025-03-14T09:26:53",
                                      DictationStatus status = DictationStatus::TODO) {
    auto file = std::make_shared<DictationFile>(QStringLiteral("/dictees/") + name);
    file->created = *IsoDateTime::parse(QString::fromLatin1(created));
    file->status = status;
    return file;
}

// The index is padded to five digits so that the order of the names as texts is that of the list:
// f00002 before f00010, where f10 would come before f2.
DictationList records(int count) {
    DictationList files;
    for (int i = 0; i < count; ++i)
        files.push_back(record(QStringLiteral("f%1.wav").arg(i, 5, 10, QLatin1Char('0'))));
    return files;
}

// The keys of records, in their order.
QStringList paths(const std::vector<DictationFile>& files) {
    QStringList keys;
    for (const DictationFile& file : files)
        keys << file.path;
    return keys;
}
// The model gives its records as values while the tests hold shared pointers; with one overload
// for each, both sides can be compared by their keys.
QStringList paths(const DictationList& files) {
    QStringList keys;
    for (const auto& file : files)
        keys << file->path;
    return keys;
}

// Takes any item model, so it reads the rows of the list model in list order and those of the sort
// model in sorted order.
QStringList column_texts(const QAbstractItemModel& model, int column) {
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts << model.index(row, column).data().toString();
    return texts;
}

// The rows each dataChanged named, as "first-last", with every column.
QStringList ranges(const QSignalSpy& spy) {
    QStringList seen;
    for (const QList<QVariant>& args : spy) {
        // The first two arguments of dataChanged are its top left and bottom right cells.
        const QModelIndex from = args.at(0).toModelIndex();
        const QModelIndex to = args.at(1).toModelIndex();
        seen << QStringLiteral("%1-%2").arg(from.row()).arg(to.row());
        // A notice that leaves out a column adds a second text, so a comparison with the expected
        // rows fails on it too.
        if (from.column() != 0 || to.column() != DictationListModel::COLUMN_COUNT - 1)
            seen << QStringLiteral("columns %1-%2").arg(from.column()).arg(to.column());
    }
    return seen;
}

// A look the core can hold without Qt Gui: the brush of a status stands as its name.
DictationListModel::Look named_look() {
    // A cell's colour can then be compared as text: the background of a finished row's strip reads
    // "DONE".
    return {QVariant(QStringLiteral("mono")),
            [](DictationStatus status) { return QVariant(status_name(status)); }};
}

} // namespace

// Each test gets a new model from init(), puts records in with load() and changes them through the
// model's methods, by path. The model keeps values of its own, so results are read back with
// file(path) and not from the records a test made; signal spies tell what a view would be told.
class TestDictationListModel : public QObject {
    Q_OBJECT

    std::unique_ptr<DictationListModel> _model;

private slots:
    void init() {
        _model = std::make_unique<DictationListModel>();
        _model->set_look(named_look());
    }
    // Spies and sort models are locals of the tests, so they are gone before the model they watch
    // is destroyed here.
    void cleanup() { _model.reset(); }

    // Three records cover the cells: one with most fields filled, one finished with a job number,
    // and one whose author is far too long to show.
    void rows_show_their_records() {
        auto file = record(QStringLiteral("Réunion.wav"), "2025-03-04T09:05:00");
        file->author = QStringLiteral("Dr Lefèvre");
        file->work_type = QStringLiteral("COURRIER");
        // The seconds are cut down, not rounded: 75.9 shows as 01:15 and not 01:16.
        file->duration_s = 75.9;
        auto second = record(QStringLiteral("b.mp3"));
        second->job_number = 42;
        second->set_status(DictationStatus::DONE);
        auto long_author = record(QStringLiteral("c.wav"));
        long_author->author = QString(100000, QLatin1Char('x'));
        _model->load({file, second, long_author});

        QCOMPARE(_model->rowCount(), 3);
        QCOMPARE(_model->columnCount(), 8);
        QStringList headers;
        for (int c = 0; c < 8; ++c)
            headers << _model->headerData(c, Qt::Horizontal).toString();
        // The first heading is empty, since the colour strip has no title to show; its name is
        // given to screen readers alone, as cells_speak_words() checks.
        QCOMPARE(headers, QStringList({"", "Nom du fichier", "N° tâche", "Auteur", "Type", "Durée",
                                       "Créé", "Statut"}));
        QStringList columns;
        for (const QStringView text : DictationListModel::COLUMNS)
            columns << text.toString();
        QCOMPARE(headers, columns);
        QStringList row;
        for (int c = 0; c < 8; ++c)
            row << _model->index(0, c).data().toString();
        // The strip has no text, and the job number, never set, shows as empty rather than as 0.
        QCOMPARE(row, QStringList({"", "Réunion.wav", "", "Dr Lefèvre", "COURRIER", "01:15",
                                   "04/03/2025 09:05", "À faire"}));
        QCOMPARE(_model->index(1, 2).data().toString(), QStringLiteral("42"));
        QCOMPARE(_model->index(1, 7).data().toString(), QStringLiteral("Terminé"));
        // A huge text shows its beginning; the record keeps it whole.
        const QString cut = _model->index(2, 3).data().toString();
        // The 500 characters include the ellipsis U+2026 at the end, so 499 of the author's
        // remain.
        QCOMPARE(cut.size(), 500);
        QVERIFY(cut.endsWith(QChar(0x2026)));
        QCOMPARE(_model->file(long_author->path)->author.size(), 100000);

        // The colour strip can be neither selected nor asked for a path, unlike the seven cells
        // beside it.
        QCOMPARE(_model->flags(_model->index(0, 0)), Qt::ItemIsEnabled);
        QVERIFY(!_model->index(0, 0).data(DictationListModel::PATH_ROLE).isValid());
        QCOMPARE(_model->index(0, 0).data(Qt::BackgroundRole).toString(), QStringLiteral("TODO"));
        QCOMPARE(_model->index(1, 0).data(Qt::BackgroundRole).toString(), QStringLiteral("DONE"));
        QCOMPARE(_model->index(1, 7).data(Qt::ForegroundRole).toString(), QStringLiteral("DONE"));
        for (int c = 1; c < 8; ++c) {
            const QModelIndex cell = _model->index(0, c);
            QCOMPARE(_model->flags(cell), Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            // The record's key.
            QCOMPARE(cell.data(DictationListModel::PATH_ROLE).toString(), file->path);
            // Columns 2, 5 and 6, the job number, the length and the creation time, have a font of
            // their own; the others leave it to the view.
            QCOMPARE(cell.data(Qt::FontRole).isValid(), c == 2 || c == 5 || c == 6);
            QCOMPARE(cell.data(Qt::BackgroundRole).isValid(), false);
            QCOMPARE(cell.data(Qt::ForegroundRole).isValid(), c == 7);
        }
        // The status is given as a number even by the strip, which has no path and no text.
        QCOMPARE(_model->index(1, 0).data(DictationListModel::STATUS_ROLE).toInt(),
                 static_cast<int>(DictationStatus::DONE));
        QCOMPARE(_model->path_at(1), second->path);
        // A row outside the list gives an empty path and no failure, so the -1 that row_of()
        // returns for an unlisted record can be passed on.
        QVERIFY(_model->path_at(3).isEmpty());
        QVERIFY(_model->path_at(-1).isEmpty());
        // A value of its own, equal to the record it was loaded from.
        QVERIFY(*_model->file(second->path) == *second);
        // Another address with an equal value: the model copied the record at load(), so what the
        // caller does to its own object afterwards is not seen by the model.
        QVERIFY(_model->file(second->path) != second.get());
        QCOMPARE(_model->file(QStringLiteral("/dictees/absent.mp3")), nullptr);
        QCOMPARE(_model->row_of(long_author->path), 2);
        QCOMPARE(_model->row_of(QStringLiteral("/dictees/absent.mp3")), -1);
        // A status that no record has is still listed, with a count of 0.
        QCOMPARE(_model->counts(), (StatusCounts{{DictationStatus::TODO, 2},
                                                 {DictationStatus::IN_PROGRESS, 0},
                                                 {DictationStatus::SUSPENDED, 0},
                                                 {DictationStatus::DONE, 1}}));
    }

    // The tooltip follows the state of the record: none while it is new, who took it once it is
    // picked, and when it was finished once it is done.
    void tooltips_follow_the_record() {
        auto a = record(QStringLiteral("a.wav"));
        _model->load({a});
        // An untouched record in no need of explanation gives no value at all, not an empty text.
        for (int c = 0; c < 8; ++c)
            QVERIFY(!_model->index(0, c).data(Qt::ToolTipRole).isValid());
        QVERIFY(_model->mark_picked(a->path, QStringLiteral("Léa")));
        QVERIFY(!_model->index(0, 0).data(Qt::ToolTipRole).isValid());
        for (int c = 1; c < 8; ++c)
            QCOMPARE(_model->index(0, c).data(Qt::ToolTipRole).toString(),
                     _model->file(a->path)->taken_text());
        // Just the beginning is compared, since what follows "depuis" depends on when the test
        // runs.
        QVERIFY(_model->file(a->path)->taken_text().startsWith(
            QStringLiteral("Dictée prise par Léa depuis ")));
        QVERIFY(_model->set_status(a->path, DictationStatus::DONE));
        // Once finished, the completion time is told by the status cell alone, and the text about
        // the pick leaves the other cells.
        QCOMPARE(_model->index(0, 7).data(Qt::ToolTipRole).toString(),
                 QStringLiteral("Terminé le ") + _model->file(a->path)->completed->to_display());
        QVERIFY(!_model->index(0, 1).data(Qt::ToolTipRole).isValid());
    }

    // A file of another folder shows its folder after a mark, says where it is in its
    // tooltip and to assistive technologies; names show direction marks as codes; the
    // recorder's comment is in the tooltip.
    void how_records_are_told_apart_data() {
        // For each path and note the columns give the name shown, the tooltip and the text spoken;
        // an empty text means that the cell has nothing of the kind to add.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<QString>("spoken");
        QTest::newRow("in the folder") << "/dictees/a.wav"
                                       << ""
                                       << "a.wav"
                                       << ""
                                       << "";
        // The mark and the folder are added to what is shown, while the spoken text says the same
        // in words, as a screen reader would make little of an arrow.
        QTest::newRow("elsewhere")
            << "/etc/passwd"
            << "" << QString::fromUtf8("↗ passwd  (/etc)") << "Hors du dossier : /etc/passwd"
            << "passwd, hors du dossier, dans /etc";
        // The path begins with the folder's own name but leads out of it, so comparing beginnings
        // is not enough. The shown folder is the resolved one, /outside, while the tooltip gives
        // the path as it is written in the list.
        QTest::newRow("climbing out") << "/dictees/../outside/secret.wav"
                                      << "" << QString::fromUtf8("↗ secret.wav  (/outside)")
                                      << "Hors du dossier : /dictees/../outside/secret.wav"
                                      << "secret.wav, hors du dossier, dans /outside";
        // A relative path is not resolved against the folder: it counts as outside, and its folder
        // is shown as written.
        QTest::newRow("relative") << "../outside/secret.wav"
                                  << "" << QString::fromUtf8("↗ secret.wav  (../outside)")
                                  << "Hors du dossier : ../outside/secret.wav"
                                  << "secret.wav, hors du dossier, dans ../outside";
        // U+202E turns the direction of what follows, so that the name would be displayed as
        // zzexe.wav and hide its real ending. Shown as a code, the mark has no such effect and the
        // ending stays readable.
        QTest::newRow("direction mark") << QString::fromUtf8("/dictees/zz\u202Evaw.exe") << ""
                                        << "zz[U+202E]vaw.exe"
                                        << ""
                                        << "";
        // The spaces and the line break around the note are left out of the tooltip.
        QTest::newRow("recorder comment") << "/dictees/b.dss"
                                          << "  Rappeler le patient\n"
                                          << "b.dss"
                                          << "Commentaire : Rappeler le patient"
                                          << "";
    }
    void how_records_are_told_apart() {
        QFETCH(QString, path);
        QFETCH(QString, notes);
        QFETCH(QString, name);
        QFETCH(QString, tooltip);
        QFETCH(QString, spoken);
        auto file = std::make_shared<DictationFile>(path);
        file->notes = notes;
        // The folder is given with a slash at its end here and without one to the second model
        // below; both must give the same names.
        _model->set_folder(QStringLiteral("/dictees/"));
        _model->load({file});
        const QModelIndex cell = _model->index(0, DictationListModel::NAME);
        QCOMPARE(cell.data().toString(), name);
        QCOMPARE(cell.data(Qt::ToolTipRole).toString(), tooltip);
        // The description for assistive technologies is the same text as the tooltip, so what is
        // seen on hovering can also be heard.
        QCOMPARE(cell.data(Qt::AccessibleDescriptionRole).toString(), tooltip);
        QCOMPARE(cell.data(Qt::AccessibleTextRole).toString(), spoken);
        QCOMPARE(_model->index(0, DictationListModel::AUTHOR).data(Qt::ToolTipRole).toString(),
                 tooltip);
        // The folder given after the records shows them the same.
        DictationListModel later;
        // Here the records are loaded first, so the names must be worked out again when the folder
        // becomes known.
        later.load({file});
        later.set_folder(QStringLiteral("/dictees"));
        QCOMPARE(later.index(0, DictationListModel::NAME).data().toString(), name);
    }

    // A pick, a status change or an edit tells its one row, and nothing when the row shows
    // the same; a record not listed is left alone.
    // What a screen reader says of a row: the colour strip and the status cell its status,
    // the length in words; a new status is told, another change is not.
    void cells_speak_words() {
        const DictationList files = records(2);
        // 130 seconds are two times 60 and 10, spoken as "2 minutes 10"; a reader given 02:10
        // could take it for a time of day.
        files[1]->duration_s = 130.0;
        files[1]->status = DictationStatus::DONE;
        _model->load(files);
        // The strip shows its status by colour alone, so for a screen reader it has to say the
        // same word as the status cell.
        QCOMPARE(_model->index(1, DictationListModel::COLOUR).data(Qt::AccessibleTextRole),
                 QVariant(QStringLiteral("Terminé")));
        QCOMPARE(_model->index(1, DictationListModel::STATUS).data(Qt::AccessibleTextRole),
                 QVariant(QStringLiteral("Terminé")));
        QCOMPARE(_model->index(1, DictationListModel::DURATION).data(Qt::AccessibleTextRole),
                 QVariant(QStringLiteral("2 minutes 10")));
        // An unknown length is left to its shown text.
        QCOMPARE(_model->index(0, DictationListModel::DURATION).data(Qt::AccessibleTextRole),
                 QVariant());
        QCOMPARE(
            _model->headerData(DictationListModel::COLOUR, Qt::Horizontal, Qt::AccessibleTextRole),
            QVariant(QStringLiteral("Couleur du statut")));
        // The painting roles stay as they were.
        QCOMPARE(_model->index(1, DictationListModel::COLOUR).data().toString(), QString());

        // This signal is apart from dataChanged: editing the author changes the row but does not
        // raise it, since the status stays the same.
        QSignalSpy told(_model.get(), &DictationListModel::status_changed);
        QVERIFY(_model->edit(files[0]->path, [](DictationFile& file) { file.author = "Léa"; }));
        QCOMPARE(told.count(), 0);
        QVERIFY(_model->set_status(files[0]->path, DictationStatus::SUSPENDED));
        QCOMPARE(told.count(), 1);
        QCOMPARE(told.first().first().toString(), files[0]->path);
        // The answer is true because the record is listed, not because something changed; the
        // count of signals stays at 1.
        QVERIFY(_model->set_status(files[0]->path, DictationStatus::SUSPENDED));
        QCOMPARE(told.count(), 1);
    }

    void one_row_changes_tell_that_row() {
        const DictationList files = records(5);
        // Set before load(), since the model takes its copy there and would not see a later change
        // of this record.
        files[2]->status = DictationStatus::DONE;
        _model->load(files);
        // The three spies stay for the whole test. Each change must show up as a dataChanged for
        // its row, while layoutChanged and modelReset must not come at all, as they would make a
        // view work through every row.
        QSignalSpy changed(_model.get(), &QAbstractItemModel::dataChanged);
        QSignalSpy layout(_model.get(), &QAbstractItemModel::layoutChanged);
        QSignalSpy reset(_model.get(), &QAbstractItemModel::modelReset);

        // A pick changes three fields at once, the status, the typist and the stamp, and still
        // gives one notice.
        QVERIFY(_model->mark_picked(files[3]->path, QStringLiteral("Léa")));
        QCOMPARE(_model->file(files[3]->path)->status, DictationStatus::IN_PROGRESS);
        QCOMPARE(_model->file(files[3]->path)->taken_by, QStringLiteral("Léa"));
        QVERIFY(_model->file(files[3]->path)->changed);
        QCOMPARE(ranges(changed), QStringList{"3-3"});
        QCOMPARE(_model->index(3, 7).data().toString(), QStringLiteral("En cours"));
        QCOMPARE(_model->index(3, 0).data(Qt::BackgroundRole).toString(),
                 QStringLiteral("IN_PROGRESS"));
        // Emptied after each step, so that the next comparison holds the notices of the next call
        // alone.
        changed.clear();

        // Picked again by the same typist: nothing changes, nothing is told.
        const auto stamp = _model->file(files[3]->path)->changed;
        // The answer is true as the record is listed, but the stamp must stay: a new one would
        // make a repeated pick look like a later change.
        QVERIFY(_model->mark_picked(files[3]->path, QStringLiteral("Léa")));
        QCOMPARE(_model->file(files[3]->path)->changed, stamp);
        QCOMPARE(changed.count(), 0);
        // Picked again, finished: its completion time stays.
        const auto completed = _model->file(files[2]->path)->completed;
        QVERIFY(_model->mark_picked(files[2]->path));
        QCOMPARE(_model->file(files[2]->path)->completed, completed);
        // Unlike the repeated pick above, this one does change the record, so its row is told.
        QCOMPARE(ranges(changed), QStringList{"2-2"});
        changed.clear();

        QVERIFY(_model->set_status(files[0]->path, DictationStatus::SUSPENDED));
        QCOMPARE(ranges(changed), QStringList{"0-0"});
        changed.clear();
        // Notes show in the row's tooltip.
        QVERIFY(_model->edit(files[1]->path,
                             [](DictationFile& file) { file.notes = QStringLiteral("rappeler"); }));
        // The note has no column, yet the row is told, because the tooltip that shows it is data
        // of the row too.
        QCOMPARE(_model->file(files[1]->path)->notes, QStringLiteral("rappeler"));
        QCOMPARE(ranges(changed), QStringList{"1-1"});
        changed.clear();
        QVERIFY(_model->edit(files[1]->path, [](DictationFile& file) { file.duration_s = 65.0; }));
        QCOMPARE(ranges(changed), QStringList{"1-1"});
        QCOMPARE(_model->index(1, 5).data().toString(), QStringLiteral("01:05"));
        changed.clear();

        // A record that was never loaded: edit() must answer false without running the function,
        // mark_picked() must answer false without touching the caller's object, and refresh() must
        // count 0.
        const auto absent = record(QStringLiteral("absent.wav"));
        bool edited = false;
        QVERIFY(!_model->edit(absent->path, [&edited](DictationFile&) { edited = true; }));
        QVERIFY(!edited);
        QVERIFY(!_model->mark_picked(absent->path));
        QCOMPARE(absent->status, DictationStatus::TODO);
        QCOMPARE(_model->refresh({absent}), 0);
        QCOMPARE(changed.count(), 0);
        // Checked at the end, so it covers all the changes above as well as the refused ones.
        QCOMPARE(layout.count(), 0);
        QCOMPARE(reset.count(), 0);
    }

    // Lengths measured for many records at once: one notice per run of neighbouring rows
    // that changed, none for rows that show the same.
    void a_batch_tells_each_run_once_data() {
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<QStringList>("expected");
        // Two runs with a gap between them: 100 to 599 going up, then 1499 down to 1000. The rows
        // have to be put in order before neighbours can be joined, or the second run would fall
        // into single rows.
        QList<int> runs;
        for (int row = 100; row < 600; ++row)
            runs << row;
        for (int row = 1499; row >= 1000; --row) // given in any order
            runs << row;
        QTest::newRow("two runs of 500") << runs << QStringList({"100-599", "1000-1499"});
        QList<int> apart;
        // No two of these rows are neighbours, so nothing can be joined: rows 0, 2 up to 1998 need
        // 1000 notices, and one notice from 0 to 1998 would name rows that did not change.
        for (int row = 0; row < 2000; row += 2)
            apart << row;
        QStringList each;
        for (int row = 0; row < 2000; row += 2)
            each << QStringLiteral("%1-%1").arg(row);
        QTest::newRow("1000 rows apart") << apart << each;
        QList<int> all;
        for (int row = 0; row < 1000; ++row)
            all << row;
        QTest::newRow("1000 in a run") << all << QStringList{"0-999"};
    }
    void a_batch_tells_each_run_once() {
        QFETCH(QList<int>, rows);
        QFETCH(QStringList, expected);
        // The cases use rows up to 1998, which leaves 2998 as a row nobody changes and 2999 for
        // the change that shows nothing new.
        const DictationList files = records(3000);
        _model->load(files);
        QSignalSpy changed(_model.get(), &QAbstractItemModel::dataChanged);
        QSignalSpy layout(_model.get(), &QAbstractItemModel::layoutChanged);
        std::vector<DictationListModel::Change> changes;
        for (int row : rows) {
            changes.push_back({files[static_cast<std::size_t>(row)]->path,
                               [](DictationFile& file) { file.duration_s = 61.0; }});
        }
        // A record whose length is set to the one it shows changes no row.
        files[2999]->duration_s = 61.0;
        // Brings the model's copy of this record to 61 seconds beforehand; the notice this gives
        // is cleared, as it is not part of the batch.
        _model->refresh({files[2999]});
        changed.clear();
        // The length is already 61 seconds, so this change is counted in the answer but must not
        // add a notice for row 2999.
        changes.push_back({files[2999]->path, [](DictationFile& file) { file.duration_s = 61.0; }});
        changes.push_back({record(QStringLiteral("absent.wav"))->path,
                           [](DictationFile& file) { file.duration_s = 1.0; }});
        // Counted are the records found, changed or not: the rows of the case and row 2999, but
        // not absent.wav. With two runs of 500 that makes 1001.
        QCOMPARE(_model->edit(changes), rows.size() + 1);
        QCOMPARE(ranges(changed), expected);
        QCOMPARE(layout.count(), 0);
        for (int row : rows)
            QCOMPARE(_model->text(row, DictationListModel::DURATION), QStringLiteral("01:01"));
        // Row 2998 was in no change and still shows the 00:00 of an unknown length.
        QCOMPARE(_model->text(2998, DictationListModel::DURATION), QStringLiteral("00:00"));
    }

    // The ways the list can grow or shrink, each with the signal it must give: a reset for a load,
    // one inserted or removed row for a single record. After each step the lookup by path must
    // agree with the rows.
    void loads_additions_and_removals() {
        QSignalSpy reset(_model.get(), &QAbstractItemModel::modelReset);
        QSignalSpy inserted(_model.get(), &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(_model.get(), &QAbstractItemModel::rowsRemoved);
        const DictationList files = records(4);
        _model->load(files);
        QCOMPARE(reset.count(), 1);
        QCOMPARE(paths(_model->files()), paths(files));

        auto added = record(QStringLiteral("a.wav"));
        QVERIFY(_model->add(*added));
        QCOMPARE(inserted.count(), 1);
        // The arguments of rowsInserted are the parent, the first row and the last; 4 and 4 mean
        // one row at the end of the four loaded.
        QCOMPARE(inserted.first().at(1).toInt(), 4);
        QCOMPARE(inserted.first().at(2).toInt(), 4);
        QVERIFY(_model->files().back() == *added);
        QCOMPARE(_model->row_of(added->path), 4);
        // A file listed already is not listed twice.
        QVERIFY(!_model->add(*record(QStringLiteral("a.wav"))));
        // Written differently, this path names the same file, so the record is refused as the
        // others are.
        QVERIFY(!_model->add(DictationFile(QStringLiteral("/dictees/./a.wav"))));
        QVERIFY(!_model->add(*added));
        QCOMPARE(_model->rowCount(), 5);
        QCOMPARE(inserted.count(), 1);

        QVERIFY(_model->remove(files[1]->path));
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.first().at(1).toInt(), 1);
        QCOMPARE(removed.first().at(2).toInt(), 1);
        // The rest keeps its order, without a gap where files[1] was.
        QCOMPARE(paths(_model->files()), paths(DictationList{files[0], files[2], files[3], added}));
        // Rows below moved up with their records.
        QCOMPARE(_model->row_of(files[3]->path), 2);
        QCOMPARE(_model->row_of(added->path), 3);
        // The path must leave the lookup with its row; otherwise it would point at the record that
        // moved into row 1.
        QCOMPARE(_model->row_of(files[1]->path), -1);
        QCOMPARE(_model->index(2, 1).data().toString(), files[3]->filename());
        QVERIFY(!_model->remove(files[1]->path));
        QCOMPARE(removed.count(), 1);

        // An empty list is a load like any other: it resets the model and forgets the earlier
        // paths.
        _model->load({});
        QCOMPARE(_model->rowCount(), 0);
        QCOMPARE(reset.count(), 2);
        QCOMPARE(_model->row_of(files[0]->path), -1);

        // A path is one record's key: of two records of one path the first is listed, in a
        // new list as in a merged one.
        auto twice = record(QStringLiteral("f00001.wav"));
        // The author tells which of the two records of this path was kept: an empty one means the
        // first.
        twice->author = QStringLiteral("second");
        _model->load({files[0], files[1], twice, files[2]});
        QCOMPARE(paths(_model->files()), paths(DictationList{files[0], files[1], files[2]}));
        QCOMPARE(_model->row_of(files[2]->path), 2);
        QVERIFY(_model->file(twice->path)->author.isEmpty());
        // Here `twice` stands before files[1], which sets the row's place, but the author stays
        // empty: the second argument names no record as changed, so the listed value is kept.
        _model->take_merged({files[2], twice, files[1], files[3]}, {});
        QCOMPARE(paths(_model->files()), paths(DictationList{files[2], files[1], files[3]}));
        QVERIFY(_model->file(twice->path)->author.isEmpty());
    }

    // A merged list of the same records tells the changed rows alone; another list moves
    // the kept rows, and the selection a view holds on a record follows it.
    void merged_lists() {
        // The first merge keeps the same records in the same order, the second removes, moves and
        // adds some. Both must spare the view a reset, which would lose its selection and its
        // place.
        const DictationList files = records(6);
        _model->load(files);
        QSignalSpy changed(_model.get(), &QAbstractItemModel::dataChanged);
        QSignalSpy reset(_model.get(), &QAbstractItemModel::modelReset);
        // The change is made in the test's record; the model learns of it when take_merged() names
        // that record as changed.
        files[4]->status = DictationStatus::DONE;
        _model->take_merged(files, {files[4]});
        QCOMPARE(ranges(changed), QStringList{"4-4"});
        changed.clear();

        // Stands for what a view holds: the cell at row 4, column 3 of the record files[4], which
        // moves to row 1 in the next merge.
        const QPersistentModelIndex held(_model->index(4, 3));
        auto new_one = record(QStringLiteral("new.wav"));
        auto last = record(QStringLiteral("zlast.wav"));
        files[5]->author = QStringLiteral("Léa");
        // 1 and 2 gone, 3 after 4, a new record between them, one at the end.
        const DictationList merged{files[0], files[4], new_one, files[3], files[5], last};
        // The rows become 0, 4, new, 3, 5, last; files[5], the one named as changed, goes from row
        // 5 to row 4.
        _model->take_merged(merged, {files[5]});
        QCOMPARE(paths(_model->files()), paths(merged));
        // Not named as changed this time, the record keeps the DONE it got from the merge before.
        QCOMPARE(_model->file(files[4]->path)->status, DictationStatus::DONE);
        QCOMPARE(reset.count(), 0);
        QCOMPARE(column_texts(*_model, 1), QStringList({"f00000.wav", "f00004.wav", "new.wav",
                                                        "f00003.wav", "f00005.wav", "zlast.wav"}));
        QCOMPARE(_model->index(4, 3).data().toString(), QStringLiteral("Léa"));
        QVERIFY(held.isValid());
        // The index followed its record from row 4 to row 1 and kept its column, as a selection
        // would.
        QCOMPARE(held.row(), 1);
        QCOMPARE(held.column(), 3);
        for (std::size_t i = 0; i < merged.size(); ++i)
            QCOMPARE(_model->row_of(merged[i]->path), static_cast<int>(i));
        // The notice uses the new row of files[5]. Rows that merely moved or came in are not told
        // as changed.
        QCOMPARE(ranges(changed), QStringList{"4-4"});
    }

    // The order goes through the table as an int and is cast back in the test. The expected
    // numbers are rows of the unsorted list, so they show where each record came from, even
    // between equal texts.
    void sorting_rules_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("order");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<int>>("expected"); // list rows, top to bottom
        const int up = Qt::AscendingOrder;
        const int down = Qt::DescendingOrder;
        // Texts of the author column, one record each.
        QTest::newRow("no column: the list's order")
            << -1 << up << QStringList({"b", "a", "c"}) << QList<int>({0, 1, 2});
        // Capitals come first because the texts are compared by their characters: C is 67 and a is
        // 97.
        QTest::newRow("case counts")
            << 3 << up << QStringList({"b", "a", "C"}) << QList<int>({2, 1, 0});
        // As texts, "10" is the beginning of "100", and both come before "9" because 1 is less
        // than 9.
        QTest::newRow("by character, not by number")
            << 3 << up << QStringList({"9", "10", "100"}) << QList<int>({1, 2, 0});
        QTest::newRow("a prefix first")
            << 3 << up << QStringList({"ab", "a", "abc"}) << QList<int>({1, 0, 2});
        // The é is U+00E9, after every unaccented letter, so f comes before it; a comparison by
        // language would put it next to e.
        QTest::newRow("accents after the letters")
            << 3 << up << QStringList({"é", "e", "f"}) << QList<int>({1, 2, 0});
        QTest::newRow("descending")
            << 3 << down << QStringList({"b", "a", "c"}) << QList<int>({2, 0, 1});
        QTest::newRow("equal texts in list order")
            << 3 << up << QStringList({"x", "", "x", ""}) << QList<int>({1, 3, 0, 2});
        // Turning the order round swaps the groups, not the rows within them: the x rows stay 0
        // then 2, the empty ones 1 then 3. Reading the ascending result backwards would give 2, 0,
        // 3, 1.
        QTest::newRow("equal texts in list order, descending")
            << 3 << down << QStringList({"x", "", "x", ""}) << QList<int>({0, 2, 1, 3});
        // The strip has no text to sort by, so even a descending sort leaves the list as it is.
        QTest::newRow("colour column: the list's order")
            << 0 << down << QStringList({"b", "a", "c"}) << QList<int>({0, 1, 2});
        // U+FFFD against U+1F600 (a surrogate pair): by code point, the pair comes after.
        QTest::newRow("code points")
            << 3 << up << QStringList({QStringLiteral("😀"), QStringLiteral("\uFFFD")})
            << QList<int>({1, 0});
    }
    void sorting_rules() {
        QFETCH(int, column);
        QFETCH(int, order);
        QFETCH(QStringList, texts);
        QFETCH(QList<int>, expected);
        DictationList files;
        for (int i = 0; i < texts.size(); ++i) {
            auto file = record(QStringLiteral("f%1.wav").arg(i));
            // The author is the one field that differs in a way column 3 sorts by; the other cases
            // check that it has no influence.
            file->author = texts[i];
            files.push_back(file);
        }
        _model->load(files);
        DictationSortModel sorted(_model.get());
        sorted.sort(column, static_cast<Qt::SortOrder>(order));
        QList<int> rows;
        // Each sorted row is traced back to its row in the list, which tells equal texts apart
        // where comparing the texts could not.
        for (int row = 0; row < sorted.rowCount(); ++row)
            rows << sorted.mapToSource(sorted.index(row, 0)).row();
        QCOMPARE(rows, expected);
        // The order is the sort role's: its keys, compared unit by unit, never go back
        // (forward when ascending), and rows of equal keys stand in the list's order.
        QCOMPARE(sorted.sortRole(), DictationListModel::SORT_ROLE);
        // Without a sort column there are no keys to read, and the order has been checked already.
        if (column < 0)
            return;
        // Each pair of neighbouring rows is checked against the keys themselves. For U+1F600 the
        // first UTF-16 unit is D83D, less than FFFD, so the raw texts compared unit by unit would
        // give the wrong order; the key must differ from the text so that a plain comparison gives
        // the order by code point.
        for (int row = 1; row < sorted.rowCount(); ++row) {
            const QModelIndex above = sorted.index(row - 1, column);
            const QModelIndex below = sorted.index(row, column);
            const int keys = above.data(DictationListModel::SORT_ROLE)
                                 .toString()
                                 .compare(below.data(DictationListModel::SORT_ROLE).toString());
            QVERIFY(keys == 0 || (keys < 0) == (order == Qt::AscendingOrder));
            // Holds for both directions: equal keys stay in list order when descending as well.
            if (keys == 0)
                QVERIFY(sorted.mapToSource(above).row() < sorted.mapToSource(below).row());
        }
    }

    // Columns of numbers and dates sort by their texts as shown.
    void sorting_by_shown_texts() {
        // The values are chosen so that the order as texts differs from the order as numbers and
        // dates in each column checked.
        auto nine = record(QStringLiteral("b.wav"), "2025-03-09T10:00:00");
        nine->job_number = 9;
        auto ten = record(QStringLiteral("a.wav"), "2025-02-10T10:00:00");
        ten->job_number = 10;
        auto upper = record(QStringLiteral("C.wav"), "2024-12-31T10:00:00");
        upper->job_number = 100;
        _model->load({nine, ten, upper});
        DictationSortModel sorted(_model.get());
        sorted.sort(2, Qt::AscendingOrder);
        // By number this would be 9, 10, 100.
        QCOMPARE(column_texts(sorted, 2), QStringList({"10", "100", "9"}));
        sorted.sort(1, Qt::AscendingOrder);
        QCOMPARE(column_texts(sorted, 1), QStringList({"C.wav", "a.wav", "b.wav"}));
        // By date the order would be the exact opposite: December 2024, February 2025, March 2025.
        sorted.sort(6, Qt::AscendingOrder); // by day of the month first
        QCOMPARE(column_texts(sorted, 6),
                 QStringList({"09/03/2025 10:00", "10/02/2025 10:00", "31/12/2024 10:00"}));
        // The list keeps its own order.
        QCOMPARE(paths(_model->files()), paths(DictationList{nine, ten, upper}));
    }

    // A row whose sort text changes goes where sorting the whole list puts it: after the
    // rows of equal text that come before it in the list.
    void changed_rows_take_their_sorted_place() {
        // All four lengths are unknown and show 00:00, so sorting by length starts from the list's
        // order. Each step below then changes some lengths and reads the names from top to bottom.
        const DictationList files = records(4);
        _model->load(files);
        DictationSortModel sorted(_model.get());
        sorted.sort(5, Qt::AscendingOrder);
        QCOMPARE(column_texts(sorted, 1),
                 QStringList({"f00000.wav", "f00001.wav", "f00002.wav", "f00003.wav"}));
        // Row 1 becomes 01:05 and row 2 becomes 02:05, so both go below the two rows left at
        // 00:00.
        _model->edit({{files[1]->path, [](DictationFile& file) { file.duration_s = 65.0; }},
                      {files[2]->path, [](DictationFile& file) { file.duration_s = 125.0; }}});
        QCOMPARE(column_texts(sorted, 1),
                 QStringList({"f00000.wav", "f00003.wav", "f00001.wav", "f00002.wav"}));
        // Both get 00:30, the later row being given first: their order comes from the list, 0
        // before 3, not from the order of the changes.
        _model->edit({{files[3]->path, [](DictationFile& file) { file.duration_s = 30.0; }},
                      {files[0]->path, [](DictationFile& file) { file.duration_s = 30.0; }}});
        QCOMPARE(column_texts(sorted, 1),
                 QStringList({"f00000.wav", "f00003.wav", "f00001.wav", "f00002.wav"}));
        // 70 seconds show as 01:10, which places the row between 01:05 and 02:05.
        QVERIFY(_model->edit(files[0]->path, [](DictationFile& file) { file.duration_s = 70.0; }));
        QCOMPARE(column_texts(sorted, 1),
                 QStringList({"f00003.wav", "f00001.wav", "f00000.wav", "f00002.wav"}));
        // Now equal to row 3 at 00:30, row 2 goes above it because it comes first in the list,
        // although it got that length later.
        QVERIFY(_model->edit(files[2]->path, [](DictationFile& file) { file.duration_s = 30.0; }));
        QCOMPARE(column_texts(sorted, 1),
                 QStringList({"f00002.wav", "f00003.wav", "f00001.wav", "f00000.wav"}));
        // A new record is the last of the list, so among the rows at 00:30 it goes below the other
        // two, yet above 01:05.
        auto added = record(QStringLiteral("added.wav"));
        added->duration_s = 30.0;
        QVERIFY(_model->add(*added));
        QCOMPARE(column_texts(sorted, 1), QStringList({"f00002.wav", "f00003.wav", "added.wav",
                                                       "f00001.wav", "f00000.wav"}));
    }
};

QTEST_MAIN(TestDictationListModel)
#include "tst_dictation_list_model.moc"
