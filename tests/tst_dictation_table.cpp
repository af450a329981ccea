// The dictation table: columns and cells, sorting, picking a row, rebuilding without
// losing the picked row, the context menu, the theme, and the file manager command.
#include "appearance/palette.h"
#include "dictation/core/dictation_list_model.h"
#include "dictation/core/file_manager_launch.h"
#include "dictation/ui/dictation_table.h"
#include "dictation/ui/status_color.h"
#include "support/table_cells.h"

#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QApplication>
#include <QBrush>
#include <QContextMenuEvent>
#include <QDir>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <memory>

using namespace orvalis;

namespace {

std::shared_ptr<DictationFile> record(const QString& name,
                                      const char* created = "2025-03-14T09:26:53",
                                      DictationStatus status = DictationStatus::TODO) {
    auto file = std::make_shared<DictationFile>(QStringLiteral("/dictees/") + name);
    file->created = *IsoDateTime::parse(QString::fromLatin1(created));
    file->status = status;
    return file;
}

// A pick taken, as the window marks it: the list changes the record, the table shows its
// row, following it where its new status moved it.
void mark_picked(DictationTable& table, const QString& path) {
    // Read before the status changes. In a table sorted by status the change can move the record
    // at once, and show_picked() is given the row where it stood before that.
    const int shown = table.shown_row(path);
    table.list()->mark_picked(path);
    table.show_picked(path, shown);
}

// The record as the table's list holds it now.
const DictationFile& listed(const DictationTable& table, const QString& path) {
    // The lookup result is dereferenced unchecked, so the path must be in the list. A test that
    // may have removed the record asks contains() first.
    return *table.list()->file(path);
}

// A right click at `pos` in the viewport, as the window system gives it.
void right_click(DictationTable& table, const QPoint& pos) {
    // The event takes both viewport and screen coordinates. sendEvent() delivers it on the spot,
    // so if the handler opens a menu with its own loop, this function returns only after that menu
    // has closed.
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, table.viewport()->mapToGlobal(pos));
    QApplication::sendEvent(table.viewport(), &event);
}

// Lists one level of the menu, with a submenu shown by its title alone. Separators count as
// actions in Qt, so they are written as "---" and their place can be compared too.
QStringList action_texts(const QMenu& menu) {
    QStringList texts;
    for (QAction* action : menu.actions())
        texts << (action->isSeparator() ? QStringLiteral("---") : action->text());
    return texts;
}

// Searches depth first and compares the whole text. An entry is tested before its own submenu is
// entered, so a status such as "Terminé" is found from the top menu without naming "Changer le
// statut". Gives null when nothing matches; tests that trigger the result directly rely on the
// entry being there.
QAction* action_named(const QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions()) {
        if (action->text() == text)
            return action;
        if (action->menu()) {
            if (QAction* inner = action_named(*action->menu(), text))
                return inner;
        }
    }
    return nullptr;
}

} // namespace

// Qt Test calls init() before and cleanup() after every test function, and again for each data
// row, so each run has its own table. The theme and the application style sheet are global and
// outlive the table: init() puts the theme back to light, while a test that sets a style sheet
// also takes it off.
class TestDictationTable : public QObject {
    Q_OBJECT

    std::unique_ptr<DictationTable> _table;

private slots:
    void status_color_follows_the_palette() {
        // Pointers to palette members rather than colour values: the same pairs can then be read
        // through COLORS after each change of theme.
        const std::pair<DictationStatus, QString Palette::*> cases[] = {
            {DictationStatus::TODO, &Palette::warning},
            {DictationStatus::IN_PROGRESS, &Palette::accent},
            {DictationStatus::SUSPENDED, &Palette::text_dim},
            {DictationStatus::DONE, &Palette::success}};
        for (const char* theme : {"light", "dark"}) {
            set_theme(QString::fromLatin1(theme));
            for (const auto& [status, colour] : cases) {
                QCOMPARE(status_color(status), COLORS.*colour);
                // The colour of the key the record names.
                const QString key = status_palette_key(status);
                // The key is a field's name, so it is looked up in Palette::FIELDS to reach the
                // colour it stands for. This ties the key and status_color() together: a key that
                // names another field, or none, fails even when the colour itself is right.
                const auto field = std::find_if(
                    Palette::FIELDS.begin(), Palette::FIELDS.end(),
                    [&](const Palette::Field& f) { return key == QLatin1String(f.name); });
                QVERIFY(field != Palette::FIELDS.end());
                QCOMPARE(status_color(status), COLORS.*(field->colour));
            }
        }
        // The loop compares two values read under the same theme, and would also pass if the theme
        // changed nothing. Reading one status under both themes shows that the colour really
        // moves.
        set_theme(QStringLiteral("light"));
        const QString light = status_color(DictationStatus::TODO);
        set_theme(QStringLiteral("dark"));
        QVERIFY(status_color(DictationStatus::TODO) != light);
    }

    // The theme comes first because rows keep the colours of the theme they were built in, and the
    // test before may have ended in dark. The fixed size matters to the scrolling test: 60 rows of
    // 32 pixels need 1920, far more than 400.
    void init() {
        set_theme(QStringLiteral("light"));
        _table = std::make_unique<DictationTable>();
        _table->resize(900, 400);
    }
    // Also runs when a check failed and left the test early, so the next test does not meet a
    // table that is still shown.
    void cleanup() { _table.reset(); }

    void columns_and_behaviour() {
        QCOMPARE(_table->columnCount(), 8);
        QCOMPARE(_table->rowCount(), 0);
        QStringList headers;
        for (int c = 0; c < 8; ++c)
            headers << _table->model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(headers, QStringList({"", "Nom du fichier", "N° tâche", "Auteur", "Type", "Durée",
                                       "Créé", "Statut"}));
        QStringList columns;
        for (const QStringView text : DictationTable::COLUMNS)
            columns << text.toString();
        // The header texts are held against the written list and against COLUMNS, so neither the
        // model nor the constant can change a title alone.
        QCOMPARE(headers, columns);
        QHeaderView* header = _table->horizontalHeader();
        QVERIFY(!header->stretchLastSection());
        QCOMPARE(header->sectionResizeMode(0), QHeaderView::Fixed);
        QCOMPARE(header->sectionSize(0), 24);
        QCOMPARE(header->sectionResizeMode(1), QHeaderView::Stretch);
        // These columns follow the width of their contents, which the width tests further down
        // depend on. The name column takes the space that is left, and the strip keeps its 24
        // pixels.
        for (int c = 2; c < 8; ++c)
            QCOMPARE(header->sectionResizeMode(c), QHeaderView::ResizeToContents);
        QCOMPARE(_table->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(_table->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(_table->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(_table->alternatingRowColors());
        QVERIFY(!_table->verticalHeader()->isVisible());
        QVERIFY(_table->showGrid());
        QVERIFY(_table->isSortingEnabled());
        QCOMPARE(_table->contextMenuPolicy(), Qt::CustomContextMenu);
        // The alternate rows in the surface colour, from the application's style sheet.
        qApp->setStyleSheet(APPLICATION_STYLESHEET);
        // The table has not been shown here, and Qt puts off polishing a widget until then.
        // Without this call the palette would be read before the style sheet had reached it.
        _table->ensurePolished();
        QCOMPARE(_table->palette().color(QPalette::AlternateBase), QColor(COLORS.surface));
        // The style sheet belongs to the application, so it would carry over into the tests that
        // follow.
        qApp->setStyleSheet(QString());
    }

    void cells() {
        auto file = record(QStringLiteral("Réunion.wav"), "2025-03-04T09:05:00");
        file->author = QStringLiteral("Dr Lefèvre");
        file->work_type = QStringLiteral("COURRIER");
        // The length is cut to whole seconds, not rounded: 75.9 gives 75, which is 1 minute 15 and
        // shows as "01:15".
        file->duration_s = 75.9;
        auto second = record(QStringLiteral("b.mp3"));
        second->job_number = 42;
        second->status = DictationStatus::DONE;
        _table->list()->load({file, second});

        QCOMPARE(_table->rowCount(), 2);
        QStringList row;
        for (int c = 0; c < 8; ++c)
            row << test::cell_text(_table.get(), 0, c);
        // A record without a job number shows an empty cell. The date is written day first and
        // without its seconds, so 2025-03-04T09:05:00 becomes "04/03/2025 09:05".
        QCOMPARE(row, QStringList({"", "Réunion.wav", "", "Dr Lefèvre", "COURRIER", "01:15",
                                   "04/03/2025 09:05", "À faire"}));
        QCOMPARE(test::cell_text(_table.get(), 1, 2), QStringLiteral("42"));
        QCOMPARE(test::cell_text(_table.get(), 1, 7), QStringLiteral("Terminé"));

        // The strip is enabled but not selectable, and carries no key under Qt::UserRole. A
        // selected row therefore has seven selected cells out of eight, the number the picking
        // test counts.
        QCOMPARE(test::cell(_table.get(), 0, 0).flags(), Qt::ItemIsEnabled);
        QCOMPARE(test::cell_background(_table.get(), 0, 0), QColor(COLORS.warning));
        QCOMPARE(test::cell_background(_table.get(), 1, 0), QColor(COLORS.success));
        QCOMPARE(test::cell_foreground(_table.get(), 0, 7), QColor(COLORS.warning));
        QCOMPARE(test::cell_foreground(_table.get(), 1, 7), QColor(COLORS.success));
        QVERIFY(!test::cell(_table.get(), 0, 0).data(Qt::UserRole).isValid());
        for (int c = 1; c < 8; ++c) {
            const QModelIndex index = test::cell(_table.get(), 0, c);
            QCOMPARE(index.flags(), Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            // The record's key.
            QCOMPARE(index.data(Qt::UserRole).toString(), file->path);
            // Job number, length and date are set in the fixed-pitch font. The other columns must
            // give no font at all, so that the view's own font applies.
            const bool mono = c == 2 || c == 5 || c == 6;
            QCOMPARE(index.data(Qt::FontRole).isValid(), mono);
            if (mono)
                QCOMPARE(index.data(Qt::FontRole).value<QFont>().families().value(0),
                         QStringLiteral("JetBrains Mono"));
        }
        const QFont mono = DictationTable::mono_font();
        QCOMPARE(mono.families(), QStringList({"JetBrains Mono", "Fira Mono", "DejaVu Sans Mono",
                                               "Liberation Mono", "Courier New", "monospace"}));
        QCOMPARE(mono.pointSize(), 11);
        QCOMPARE(_table->rowHeight(0), 32);
        QCOMPARE(_table->rowHeight(1), 32);
        QCOMPARE(_table->shown_path(1), second->path);
        // A row outside the table gives an empty path, and a path that is not shown gives -1, so
        // callers can test the answer instead of checking the range first.
        QVERIFY(_table->shown_path(2).isEmpty());
        QVERIFY(_table->shown_path(-1).isEmpty());
        QCOMPARE(_table->shown_row(second->path), 1);
        QCOMPARE(_table->shown_row(QStringLiteral("/dictees/absent.wav")), -1);
    }

    void stats() {
        // Every status has its entry, at zero, even for an empty list. A reader of the counts need
        // not handle a missing key.
        QCOMPARE(_table->list()->counts(), (StatusCounts{{DictationStatus::TODO, 0},
                                                         {DictationStatus::IN_PROGRESS, 0},
                                                         {DictationStatus::SUSPENDED, 0},
                                                         {DictationStatus::DONE, 0}}));
        _table->list()->load({record("a", "2025-01-01", DictationStatus::DONE),
                              record("b", "2025-01-01", DictationStatus::DONE),
                              record("c", "2025-01-01", DictationStatus::IN_PROGRESS),
                              record("d", "2025-01-01", DictationStatus::TODO),
                              record("e", "2025-01-01", DictationStatus::SUSPENDED)});
        QCOMPARE(_table->list()->counts(), (StatusCounts{{DictationStatus::TODO, 1},
                                                         {DictationStatus::IN_PROGRESS, 1},
                                                         {DictationStatus::SUSPENDED, 1},
                                                         {DictationStatus::DONE, 2}}));
    }

    void sorting_by_text() {
        auto nine = record(QStringLiteral("b.wav"), "2025-03-09T10:00:00");
        nine->job_number = 9;
        auto ten = record(QStringLiteral("a.wav"), "2025-02-10T10:00:00");
        ten->job_number = 10;
        auto upper = record(QStringLiteral("C.wav"), "2024-12-31T10:00:00");
        upper->job_number = 100;
        _table->list()->load({nine, ten, upper});
        // Until a column is chosen the list's order stands.
        QCOMPARE(test::column_texts(_table.get(), 1), QStringList({"b.wav", "a.wav", "C.wav"}));

        // A click on a header sorts by that column's texts.
        _table->show();
        QVERIFY(QTest::qWaitForWindowExposed(_table.get()));
        QHeaderView* header = _table->horizontalHeader();
        // The middle of the section, in the header viewport's coordinates, keeps the click clear
        // of the edges shared with the neighbouring columns.
        const int x = header->sectionViewportPosition(2) + header->sectionSize(2) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
        QCOMPARE(header->sortIndicatorSection(), 2);
        // The direction a first click gives is not what is tested, so a descending result is
        // turned round before comparing. The order is that of texts, not numbers: "10", "100",
        // "9", where numbers would give 9, 10, 100.
        const Qt::SortOrder order = header->sortIndicatorOrder();
        QStringList jobs = test::column_texts(_table.get(), 2);
        if (order == Qt::DescendingOrder)
            std::reverse(jobs.begin(), jobs.end());
        QCOMPARE(jobs, QStringList({"10", "100", "9"}));

        _table->sortByColumn(1, Qt::AscendingOrder);
        // Capitals sort before small letters, so "C.wav" leads "a.wav"; the comparison does not
        // fold case.
        QCOMPARE(test::column_texts(_table.get(), 1), QStringList({"C.wav", "a.wav", "b.wav"}));
        _table->sortByColumn(6, Qt::AscendingOrder); // by day of the month first
        QCOMPARE(test::column_texts(_table.get(), 6),
                 QStringList({"09/03/2025 10:00", "10/02/2025 10:00", "31/12/2024 10:00"}));

        // The order chosen survives a rebuild, and the list keeps its own order.
        _table->refresh();
        QCOMPARE(test::column_texts(_table.get(), 6),
                 QStringList({"09/03/2025 10:00", "10/02/2025 10:00", "31/12/2024 10:00"}));
        // Sorting belongs to the table's view of the list. The list still answers with b, a, C as
        // loaded, although the table now shows another order.
        QCOMPARE(_table->list()->path_at(0), nine->path);
        QCOMPARE(_table->list()->path_at(1), ten->path);
        QCOMPARE(_table->list()->path_at(2), upper->path);
    }

    void equal_texts_keep_their_order() {
        DictationList files;
        // Names in neither rising nor falling order, so that a sort which reversed or reordered
        // equal keys would show in the name column.
        for (const char* name : {"d", "a", "c", "b"})
            files.push_back(record(QString::fromLatin1(name)));
        _table->list()->load(files);
        _table->sortByColumn(3, Qt::AscendingOrder); // every author empty
        QCOMPARE(test::column_texts(_table.get(), 1), QStringList({"d", "a", "c", "b"}));
    }

    void add_file_takes_its_sorted_place() {
        _table->list()->load({record("b.wav"), record("d.wav")});
        _table->sortByColumn(1, Qt::AscendingOrder);
        auto added = record(QStringLiteral("c.wav"));
        added->author = QStringLiteral("Moi");
        // The list appends the record while the sorted table shows it between its neighbours:
        // "c.wav" is row 1 on screen and last in files(). The loop below then checks that each
        // shown row still leads to the record whose name it displays, and that the new row has its
        // height too.
        QVERIFY(_table->list()->add(*added));
        QCOMPARE(test::column_texts(_table.get(), 1), QStringList({"b.wav", "c.wav", "d.wav"}));
        QCOMPARE(test::cell_text(_table.get(), 1, 3), QStringLiteral("Moi"));
        for (int row = 0; row < 3; ++row) {
            for (int c = 0; c < 8; ++c)
                QVERIFY(test::cell(_table.get(), row, c).isValid());
            QCOMPARE(test::shown_record(_table.get(), row)->filename(),
                     test::cell_text(_table.get(), row, 1));
            QCOMPARE(_table->rowHeight(row), 32);
        }
        QVERIFY(_table->list()->files().back() == *added);

        // A file listed already is not listed twice.
        QVERIFY(!_table->list()->add(*record(QStringLiteral("c.wav"))));
        QCOMPARE(_table->rowCount(), 3);
        QCOMPARE(_table->list()->files().size(), std::size_t(3));
    }

    void picking_emits_the_record() {
        auto a = record("a.wav");
        auto b = record("b.wav");
        _table->list()->load({a, b});
        QSignalSpy spy(_table.get(), &DictationTable::file_selected);
        _table->selectRow(1);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.takeFirst().at(0).toString(), b->path);
        // Selecting the selected row again changes nothing.
        _table->selectRow(1);
        QCOMPARE(spy.count(), 0);
        // Row 1 is still the selected one, so the path of row 0 shows that a double click reports
        // the row it lands on, whatever the selection is.
        emit _table->doubleClicked(test::cell(_table.get(), 0, 4));
        QCOMPARE(spy.takeFirst().at(0).toString(), a->path);
        _table->clearSelection();
        QCOMPARE(spy.count(), 0);
    }

    // The main window marks a picked record from inside the signal: the table updates the
    // one row, or is rebuilt whole; either way the picked row stays picked.
    void rebuild_after_a_pick_keeps_the_row_picked_data() {
        QTest::addColumn<bool>("one_row");
        QTest::newRow("one row") << true;
        QTest::newRow("all rows") << false;
    }
    void rebuild_after_a_pick_keeps_the_row_picked() {
        QFETCH(bool, one_row);
        DictationList files;
        // Two digits with a leading zero, f00 to f59, so the order by name is also the order of
        // loading.
        for (int i = 0; i < 60; ++i)
            files.push_back(record(QStringLiteral("f%1.wav").arg(i, 2, 10, QLatin1Char('0'))));
        _table->list()->load(files);
        _table->show();
        QVERIFY(QTest::qWaitForWindowExposed(_table.get()));

        int picks = 0;
        // The slot runs while the selection change is still being handled, so the model is altered
        // underneath the view that is reporting it. That is the case under test. `picks` also
        // counts any pick the update itself might cause: a rebuild that selected the row afresh
        // would raise it above one.
        connect(_table.get(), &DictationTable::file_selected, this, [&](const QString& path) {
            ++picks;
            if (one_row) {
                mark_picked(*_table, path);
            } else {
                // The record is changed through the list, and then the whole table is rebuilt, as
                // opposed to mark_picked(), which follows the one row.
                _table->list()->edit(
                    path, [](DictationFile& file) { file.status = DictationStatus::IN_PROGRESS; });
                _table->refresh();
            }
        });
        _table->scrollToBottom();
        // Kept for comparison after the pick. It must be above zero, or a rebuild that jumped back
        // to the top could not be told from one that held its place.
        const int scroll = _table->verticalScrollBar()->value();
        QVERIFY(scroll > 0);
        _table->selectRow(55); // in view at the bottom
        QCOMPARE(picks, 1);
        QCOMPARE(listed(*_table, files[55]->path).status, DictationStatus::IN_PROGRESS);
        QCOMPARE(test::cell_text(_table.get(), 55, 7), QStringLiteral("En cours"));
        QCOMPARE(_table->currentRow(), 55);
        // Eight columns less the strip, which cannot be selected.
        QCOMPARE(_table->selectionModel()->selectedIndexes().size(), 7);
        QCOMPARE(_table->selectionModel()->selectedIndexes().first().row(), 55);
        QCOMPARE(_table->verticalScrollBar()->value(), scroll);

        // Stepping on from the picked row picks the next one.
        _table->selectRow(_table->currentRow() + 1);
        QCOMPARE(picks, 2);
        QCOMPARE(_table->currentRow(), 56);
        QCOMPARE(_table->shown_path(56), files[56]->path);

        // Sorted by status, a pick moves the row ("En cours" before "À faire"); it stays
        // picked and in view.
        _table->sortByColumn(7, Qt::AscendingOrder);
        // By now two records, 55 and 56, are "En cours" and stand at the top. The pick takes the
        // last row, an "À faire", and makes it the third "En cours". Equal texts keep the list's
        // order and f59 comes after f55 and f56, so it lands on row 2, far from where the view was
        // scrolled.
        _table->scrollToBottom();
        _table->selectRow(_table->rowCount() - 1);
        QCOMPARE(picks, 3);
        const int row = _table->currentRow();
        QCOMPARE(row, 2);
        QCOMPARE(test::shown_record(_table.get(), row)->status, DictationStatus::IN_PROGRESS);
        QCOMPARE(_table->selectionModel()->selectedIndexes().first().row(), row);
        QVERIFY(_table->viewport()->rect().intersects(test::cell_rect(_table.get(), row, 1)));

        // A new list starts with nothing picked.
        _table->list()->load(files);
        QCOMPARE(_table->selectionModel()->selectedIndexes().size(), 0);
        QCOMPARE(picks, 3);
    }

    void a_pick_updates_its_row_alone() {
        const auto a =
            record(QStringLiteral("a.wav"), "2025-03-14T09:26:53", DictationStatus::DONE);
        const auto b = record(QStringLiteral("b.wav"));
        const auto c =
            record(QStringLiteral("c.wav"), "2025-03-14T09:26:53", DictationStatus::DONE);
        _table->list()->load({a, b, c});
        set_theme(QStringLiteral("dark")); // rows built before keep their colours
        // The three spies tell the kinds of update apart: a change of some cells, a new order of
        // rows, and a full reset. One notice of the first kind and none of the others means that
        // the view had only the one row to redraw.
        QSignalSpy changed(_table->model(), &QAbstractItemModel::dataChanged);
        QSignalSpy layout(_table->model(), &QAbstractItemModel::layoutChanged);
        QSignalSpy reset(_table->model(), &QAbstractItemModel::modelReset);

        mark_picked(*_table, b->path);

        QCOMPARE(listed(*_table, b->path).status, DictationStatus::IN_PROGRESS);
        QCOMPARE(test::column_texts(_table.get(), 7),
                 QStringList({"Terminé", "En cours", "Terminé"}));
        QCOMPARE(test::cell_background(_table.get(), 1, 0),
                 QColor(status_color(DictationStatus::IN_PROGRESS)));
        QCOMPARE(test::cell_foreground(_table.get(), 1, 7),
                 QColor(status_color(DictationStatus::IN_PROGRESS)));
        // The other rows were not touched: they keep the colours of the theme they were
        // built in, as they would until the next rebuild.
        set_theme(QStringLiteral("light"));
        // status_color() answers for the theme in force, so the light value is fetched by
        // switching to light for a moment. Nothing is rebuilt by this, and the rows stay as they
        // were.
        const QColor light_done(status_color(DictationStatus::DONE));
        set_theme(QStringLiteral("dark"));
        QCOMPARE(test::cell_background(_table.get(), 0, 0), light_done);
        QCOMPARE(test::cell_foreground(_table.get(), 2, 7), light_done);
        QCOMPARE(changed.count(), 1);
        const QModelIndex top_left = changed.first().at(0).toModelIndex();
        const QModelIndex bottom_right = changed.first().at(1).toModelIndex();
        QCOMPARE(top_left.row(), 1);
        QCOMPARE(bottom_right.row(), 1);
        QCOMPARE(layout.count(), 0);
        QCOMPARE(reset.count(), 0);
        // The count returned is of records found in the list. An unknown one is passed over and
        // not added.
        QCOMPARE(_table->list()->refresh({record(QStringLiteral("absent.wav"))}), 0);
        set_theme(QStringLiteral("light"));
    }

    // Lengths measured for many records at once: their rows only, in one notice, and one
    // rebuild when the rows are sorted by the column that changed.
    void lengths_update_their_rows_in_one_notice() {
        DictationList files;
        for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav"})
            files.push_back(record(QString::fromLatin1(name)));
        _table->list()->load(files);
        QSignalSpy changed(_table->model(), &QAbstractItemModel::dataChanged);
        QSignalSpy layout(_table->model(), &QAbstractItemModel::layoutChanged);
        // The shared records are changed first, then handed to refresh() to be shown. 65 seconds
        // give "01:05" and 125 give "02:05". The unlisted record between them is skipped, so the
        // answer is 2 out of the 3 given.
        files[1]->duration_s = 65.0;
        files[2]->duration_s = 125.0;
        QCOMPARE(
            _table->list()->refresh({files[1], record(QStringLiteral("absent.wav")), files[2]}), 2);
        QCOMPARE(test::column_texts(_table.get(), 5),
                 QStringList({"00:00", "01:05", "02:05", "00:00"}));
        // One notice spans the first changed row to the last, here rows 1 to 2, so the view reacts
        // once however many lengths arrive together.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 1);
        QCOMPARE(changed.first().at(1).toModelIndex().row(), 2);
        QCOMPARE(layout.count(), 0);
        QCOMPARE(_table->list()->refresh({record(QStringLiteral("absent.wav"))}), 0);
        QCOMPARE(changed.count(), 1);

        _table->sortByColumn(5, Qt::AscendingOrder);
        QCOMPARE(test::column_texts(_table.get(), 1),
                 QStringList({"a.wav", "d.wav", "b.wav", "c.wav"}));
        layout.clear();
        files[3]->duration_s = 30.0;
        files[0]->duration_s = 30.0;
        // The records are given as d, a, yet a.wav stays above d.wav: with equal lengths the order
        // of loading decides, not the order of this call.
        QCOMPARE(_table->list()->refresh({files[3], files[0]}), 2);
        // Equal texts in the list's order, as a rebuild gives them.
        QCOMPARE(test::column_texts(_table.get(), 1),
                 QStringList({"a.wav", "d.wav", "b.wav", "c.wav"}));
        QCOMPARE(test::column_texts(_table.get(), 5),
                 QStringList({"00:30", "00:30", "01:05", "02:05"}));
        // 70 seconds is "01:10", between b at "01:05" and c at "02:05", so a.wav drops from the
        // first row to the third.
        files[0]->duration_s = 70.0;
        QCOMPARE(_table->list()->refresh({files[0]}), 1);
        QCOMPARE(test::column_texts(_table.get(), 1),
                 QStringList({"d.wav", "b.wav", "a.wav", "c.wav"}));
        for (int row = 0; row < 4; ++row)
            QCOMPARE(test::shown_record(_table.get(), row)->filename(),
                     test::cell_text(_table.get(), row, 1));
    }

    void rebuild_shows_changed_contents_data() {
        QTest::addColumn<int>("sort_column");
        // A column of -1 leaves the table in the list's order. b.wav is row 1 either way, so the
        // same checks serve both cases.
        QTest::newRow("unsorted") << -1;
        QTest::newRow("sorted by name") << 1;
    }
    void rebuild_shows_changed_contents() {
        QFETCH(int, sort_column);
        auto a = record("a.wav");
        auto b = record("b.wav");
        _table->list()->load({a, b});
        if (sort_column >= 0)
            _table->sortByColumn(sort_column, Qt::AscendingOrder);
        _table->show();
        QVERIFY(QTest::qWaitForWindowExposed(_table.get()));
        const int before = _table->horizontalHeader()->sectionSize(3);

        // Changed elsewhere: the list takes the values, the table is rebuilt.
        b->author = QString(40, QLatin1Char('W'));
        b->status = DictationStatus::DONE;
        _table->list()->refresh({b});
        _table->refresh();
        // The view may put off its layout until the event loop runs. The column width is read
        // after that.
        QCoreApplication::processEvents();
        QCOMPARE(test::cell_text(_table.get(), 1, 3), b->author);
        QCOMPARE(test::cell_text(_table.get(), 1, 7), QStringLiteral("Terminé"));
        QCOMPARE(test::cell_background(_table.get(), 1, 0), QColor(COLORS.success));
        QCOMPARE(_table->shown_path(1), b->path);
        // The author column sized itself to the longer text.
        QVERIFY(_table->horizontalHeader()->sectionSize(3) > before + 100);
    }

    // Each sized column is measured once per change of its texts: the widths still follow
    // a wider text however it came.
    void column_widths_follow_texts_and_font_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("row update") << QStringLiteral("update");
        QTest::newRow("rebuild") << QStringLiteral("rebuild");
        QTest::newRow("added row") << QStringLiteral("add");
        QTest::newRow("cell text") << QStringLiteral("cell");
    }
    void column_widths_follow_texts_and_font() {
        QFETCH(QString, change);
        auto a = record(QStringLiteral("a.wav"));
        _table->list()->load({a, record(QStringLiteral("b.wav"))});
        _table->show();
        QVERIFY(QTest::qWaitForWindowExposed(_table.get()));
        QHeaderView* header = _table->horizontalHeader();
        const int author = header->sectionSize(3);
        const int length = header->sectionSize(5);

        const QString wide(40, QLatin1Char('W'));
        // Each branch brings the same wide author into the table by another way: a refresh of the
        // row, a refresh followed by a full rebuild, a new record, or an edit in place. A
        // remembered width that one of these failed to drop would leave the column too narrow.
        if (change == QLatin1String("update")) {
            a->author = wide;
            QCOMPARE(_table->list()->refresh({a}), 1);
        } else if (change == QLatin1String("rebuild")) {
            a->author = wide;
            _table->list()->refresh({a});
            _table->refresh();
        } else if (change == QLatin1String("add")) {
            auto c = record(QStringLiteral("c.wav"));
            c->author = wide;
            QVERIFY(_table->list()->add(*c));
        } else {
            QVERIFY(_table->list()->edit(a->path,
                                         [&wide](DictationFile& file) { file.author = wide; }));
        }
        QCoreApplication::processEvents();
        // Retried for a while, since the header may resize some time after the change of text. The
        // column for the length must not move: its texts are the same, also for the added record,
        // which has no length either.
        QTRY_VERIFY(header->sectionSize(3) > author + 100);
        QCOMPARE(header->sectionSize(5), length);
        QCOMPARE(header->sectionSize(0), 24);
    }

    // Sizes are remembered per text (digits alike in the fixed-pitch columns): the columns
    // come out as wide as when every cell is measured, in both themes.
    void remembered_sizes_give_the_measured_widths() {
        DictationList files;
        // Numbers with unlike digits and lengths, including a fraction. 1111, 9999 and 1000 have
        // the same number of characters, so they may share one remembered size only if the font
        // gives their digits the same width.
        const char* numbers[] = {"1111", "9999", "1000", "7", "12.5"};
        for (int i = 0; i < 5; ++i) {
            auto file = record(QStringLiteral("f%1.wav").arg(i), "2025-03-14T09:26:53");
            file->job_number = Json::parse(numbers[i]);
            // Texts of one length, narrow before wide.
            file->author = QString(6, QLatin1Char(i < 2 ? 'i' : 'W'));
            file->work_type = QStringLiteral("Courrier 1%1").arg(i);
            // Starts at 3599 seconds, one short of the hour, and goes on to 4710 and beyond, so
            // the lengths cover both sides of it.
            file->duration_s = 3599.0 + i * 1111;
            file->created.hour = 10 + i;
            file->created.minute = 11 * i;
            files.push_back(file);
        }
        const QString before = qApp->styleSheet();
        for (const char* theme : {"light", "dark"}) {
            set_theme(QString::fromLatin1(theme));
            qApp->setStyleSheet(STYLESHEET);
            DictationTable measured;
            // Qt's plain delegate takes the place of the table's own, which makes this table the
            // reference: its cells are measured without remembered sizes. The delegate is a child
            // of the table and goes with it at the end of each pass.
            measured.setItemDelegate(new QStyledItemDelegate(&measured));
            // `_table` lives through both themes while the reference is made anew, so sizes
            // remembered in the first pass are still at hand in the second. A size that no longer
            // fitted would show there as a difference.
            for (DictationTable* table : {_table.get(), &measured}) {
                table->list()->load(files);
                table->resize(1200, 400);
                table->show();
                QVERIFY(QTest::qWaitForWindowExposed(table));
            }
            // Starts at column 2 because the strip is fixed and the name column takes the
            // remaining width, so neither tells how a text was measured.
            for (int column = 2; column < 8; ++column)
                QCOMPARE(_table->horizontalHeader()->sectionSize(column),
                         measured.horizontalHeader()->sectionSize(column));
        }
        qApp->setStyleSheet(before);
        set_theme(QStringLiteral("light"));
    }

    void context_menu_entries() {
        auto file = record("a.wav");
        _table->list()->load({file});
        QMenu menu;
        // The menu is filled but not opened, so its entries can be read and triggered without
        // running its loop.
        _table->fill_context_menu(menu, file->path);
        QCOMPARE(action_texts(menu),
                 QStringList({"▶  Ouvrir / Lire", "---", "Changer le statut", "---",
                              "📂  Révéler dans le dossier", "🗑  Supprimer de la liste"}));
        QCOMPARE(menu.styleSheet(), STYLESHEET);
        // Separators have an index as well: 0 is the opening entry, 1 a separator and 2 the status
        // submenu.
        QMenu* statuses = menu.actions().at(2)->menu();
        QVERIFY(statuses);
        QCOMPARE(action_texts(*statuses),
                 QStringList({"À faire", "En cours", "Suspendu", "Terminé"}));
    }

    void status_change_through_the_menu() {
        auto a = record("a.wav");
        auto b = record("b.wav");
        _table->list()->load({a, b});
        QSignalSpy changed(_table.get(), &DictationTable::list_changed);
        QSignalSpy picked(_table.get(), &DictationTable::file_selected);
        QMenu menu;
        _table->fill_context_menu(menu, b->path);
        // Triggers the entry inside the submenu. The table was never clicked, so the change must
        // go to the record the menu was filled for, not to a selected one. It is announced once
        // through list_changed and does not count as a pick.
        action_named(menu, QStringLiteral("Terminé"))->trigger();
        QCOMPARE(listed(*_table, b->path).status, DictationStatus::DONE);
        QCOMPARE(test::cell_text(_table.get(), 1, 7), QStringLiteral("Terminé"));
        QCOMPARE(test::cell_foreground(_table.get(), 1, 7), QColor(COLORS.success));
        QCOMPARE(test::cell_background(_table.get(), 1, 0), QColor(COLORS.success));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(picked.count(), 0);
    }

    void open_through_the_menu() {
        auto a = record("a.wav");
        auto b = record("b.wav");
        _table->list()->load({a, b});
        QSignalSpy picked(_table.get(), &DictationTable::file_selected);
        QMenu menu;
        _table->fill_context_menu(menu, b->path);
        // Opening counts as a pick although no row was selected: file_selected comes out once.
        action_named(menu, QStringLiteral("▶  Ouvrir / Lire"))->trigger();
        QCOMPARE(picked.count(), 1);
        QCOMPARE(picked.at(0).at(0).toString(), b->path);
        QCOMPARE(_table->currentRow(), 1); // so stepping moves on from it
    }

    void removal_through_the_menu() {
        auto a = record("a.wav");
        auto b = record("b.wav");
        _table->list()->load({a, b});
        QSignalSpy changed(_table.get(), &DictationTable::list_changed);
        {
            // A menu is filled for one path, so each removal has its own, gone at the end of its
            // block before the next is filled. The second removal empties the list, and the table
            // must follow down to no rows.
            QMenu menu;
            _table->fill_context_menu(menu, a->path);
            action_named(menu, QStringLiteral("🗑  Supprimer de la liste"))->trigger();
        }
        QCOMPARE(_table->list()->files().size(), std::size_t(1));
        QCOMPARE(_table->list()->path_at(0), b->path);
        QCOMPARE(test::column_texts(_table.get(), 1), QStringList{"b.wav"});
        QCOMPARE(changed.count(), 1);
        {
            QMenu menu;
            _table->fill_context_menu(menu, b->path);
            action_named(menu, QStringLiteral("🗑  Supprimer de la liste"))->trigger();
        }
        QCOMPARE(_table->rowCount(), 0);
        QVERIFY(_table->list()->files().empty());
    }

    // Only the typist's selection picks: a change of the list (a removal through the menu, a
    // merge that drops rows or moves them, a sort) leaves the selection on the picked row
    // or on none, and picks nothing.
    void list_changes_pick_nothing_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("selected"); // afterwards
        QTest::newRow("selected row removed") << QStringLiteral("remove b") << QStringList{};
        QTest::newRow("row above removed") << QStringLiteral("remove a") << QStringList{"b.wav"};
        QTest::newRow("merge drops the selected row")
            << QStringLiteral("merge without b") << QStringList{};
        QTest::newRow("merge reorders") << QStringLiteral("merge reversed") << QStringList{"b.wav"};
        QTest::newRow("sort") << QStringLiteral("sort") << QStringList{"b.wav"};
        QTest::newRow("status change") << QStringLiteral("status") << QStringList{"b.wav"};
    }
    void list_changes_pick_nothing() {
        QFETCH(QString, change);
        QFETCH(QStringList, selected);
        auto a = record("a.wav", "2025-03-14T09:26:53", DictationStatus::DONE);
        auto b = record("b.wav");
        auto c = record("c.wav");
        _table->list()->load({a, b, c});
        _table->show();
        QVERIFY(QTest::qWaitForWindowExposed(_table.get()));
        // Picked by a click, which also makes it the current row.
        QTest::mouseClick(_table->viewport(), Qt::LeftButton, {},
                          test::cell_rect(_table.get(), 1, 1).center());
        // Made after the click, whose own pick is therefore not counted.
        QSignalSpy picked(_table.get(), &DictationTable::file_selected);

        QMenu menu;
        if (change == QLatin1String("remove b") || change == QLatin1String("remove a")) {
            _table->fill_context_menu(menu, (change.endsWith(QLatin1Char('b')) ? b : a)->path);
            action_named(menu, QStringLiteral("🗑  Supprimer de la liste"))->trigger();
        } else if (change == QLatin1String("merge without b")) {
            _table->list()->take_merged({a, c}, {});
        } else if (change == QLatin1String("merge reversed")) {
            _table->list()->take_merged({c, b, a}, {});
        } else if (change == QLatin1String("sort")) {
            // Gives the order b, c, a: "À faire" comes after "Terminé" as text, so it leads when
            // descending. The selected b.wav moves from row 1 to row 0 and has to keep its
            // selection on the way.
            _table->sortByColumn(7, Qt::DescendingOrder);
        } else {
            // Changes a.wav while b.wav is the selected row. The selection stays on b.wav and the
            // new status goes to a.wav.
            _table->fill_context_menu(menu, a->path);
            action_named(menu, QStringLiteral("À faire"))->trigger();
        }
        QCOMPARE(picked.count(), 0);
        QStringList shown;
        // Asks for column 1 because its text is the file name, which identifies the record
        // wherever its row has moved.
        for (const QModelIndex& index : _table->selectionModel()->selectedRows(1))
            shown << index.data().toString();
        QCOMPARE(shown, selected);
        // After "remove a" there is no such record, and listed() would have nothing to
        // dereference. In the other cases its status must be unchanged, except where the menu was
        // used to set it.
        if (_table->list()->contains(a->path))
            QCOMPARE(listed(*_table, a->path).status, change == QLatin1String("status")
                                                          ? DictationStatus::TODO
                                                          : DictationStatus::DONE);

        // A row the typist then selects is picked.
        const int row = _table->shown_row(c->path);
        QTest::mouseClick(_table->viewport(), Qt::LeftButton, {},
                          test::cell_rect(_table.get(), row, 1).center());
        QCOMPARE(picked.count(), 1);
        QCOMPARE(picked.at(0).at(0).toString(), c->path);
    }

    // Texts from a file or a colleague are shown as they are, never as markup.
    void tooltips_show_plain_text() {
        // The name and the colleague's name both hold tags, some left open. Read as markup, they
        // would vanish from the text and alter its look.
        auto file = record(QStringLiteral("<b>gras<font color=red size=6>ROUGE.wav"));
        file->status = DictationStatus::IN_PROGRESS;
        file->taken_by = QStringLiteral("<b>Bob</b>");
        _table->list()->load({file});
        _table->show();
        QVERIFY(QTest::qWaitForWindowExposed(_table.get()));
        const QPoint at = test::cell_rect(_table.get(), 0, 1).center();
        QHelpEvent event(QEvent::ToolTip, at, _table->viewport()->mapToGlobal(at));
        QApplication::sendEvent(_table->viewport(), &event);
        QTRY_VERIFY(QToolTip::isVisible());
        // What the tooltip shows: its text rendered as the toolkit renders a tooltip.
        const QString given = QToolTip::text();
        QString shown = given;
        // Qt guesses from the text whether a tooltip is rich. The same guess is made here, and a
        // rich text is rendered to plain, so the test accepts plain text as well as escaped
        // markup, provided that the reader sees the tags as written.
        if (Qt::mightBeRichText(given)) {
            QTextDocument document;
            document.setHtml(given);
            shown = document.toPlainText();
        }
        QCOMPARE(shown, file->taken_text());
        QVERIFY(shown.startsWith(QStringLiteral("Dictée prise par <b>Bob</b>")));
        // The tooltip is a window of its own and could stay up into the next test.
        QToolTip::hideText();
    }

    // A screen reader hears that a row's file is elsewhere, and the recorder's comment.
    void assistive_technologies_hear_where_and_what() {
        auto here = record("a.wav");
        // Built directly because record() puts every name under /dictees/, the very folder this
        // file must lie outside of.
        auto elsewhere = std::make_shared<DictationFile>(QStringLiteral("/etc/passwd"));
        elsewhere->notes = QStringLiteral("Rappeler");
        // The folder is what paths are measured against: a.wav lies in it and is read by its name
        // alone, while the other file is read with the folder where it really is.
        _table->list()->set_folder(QStringLiteral("/dictees"));
        _table->list()->load({here, elsewhere});
        _table->show();
        QVERIFY(QTest::qWaitForWindowExposed(_table.get()));
        QAccessibleInterface* view = QAccessible::queryAccessibleInterface(_table.get());
        QVERIFY(view && view->tableInterface());
        QAccessibleInterface* first = view->tableInterface()->cellAt(0, 1);
        QAccessibleInterface* second = view->tableInterface()->cellAt(1, 1);
        QVERIFY(first && second);
        QCOMPARE(first->text(QAccessible::Name), QStringLiteral("a.wav"));
        QCOMPARE(second->text(QAccessible::Name),
                 QStringLiteral("passwd, hors du dossier, dans /etc"));
        // The description carries the full path and, on a second line, the comment, while the name
        // stays short enough to be heard on each row.
        QCOMPARE(second->text(QAccessible::Description),
                 QStringLiteral("Hors du dossier : /etc/passwd\nCommentaire : Rappeler"));
    }

    // The colour strip says nothing a file name does not, and is no place for the focus:
    // a selected row, the keys and a click leave it on the file name.
    void the_colour_strip_is_no_focus_stop_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("row selected") << "select";
        QTest::newRow("left arrow") << "left";
        QTest::newRow("home") << "home";
        QTest::newRow("click") << "click";
    }
    void the_colour_strip_is_no_focus_stop() {
        QFETCH(QString, how);
        _table->list()->load({record("a.wav"), record("b.wav")});
        _table->show();
        QVERIFY(QTest::qWaitForWindowExposed(_table.get()));
        _table->setFocus();
        _table->selectRow(1);
        if (how == QLatin1String("left")) {
            QTest::keyClick(_table.get(), Qt::Key_Left);
        } else if (how == QLatin1String("home")) {
            // Moves off the file name first. Pressed there at once, Home would have no column to
            // come back over.
            QTest::keyClick(_table.get(), Qt::Key_Right);
            QTest::keyClick(_table.get(), Qt::Key_Home);
        } else if (how == QLatin1String("click")) {
            // The strip of row 0, while row 1 is the selected one. The current row must change to
            // a.wav, which proves that the click was taken and only its column was moved.
            const QRect strip = _table->visualRect(_table->model()->index(0, 0));
            QTest::mouseClick(_table->viewport(), Qt::LeftButton, {}, strip.center());
        }
        QCOMPARE(_table->currentIndex().column(), int(DictationListModel::NAME));
        // Asks for the focus as a screen reader would see it: the current index alone does not
        // show which cell is announced.
        QAccessibleInterface* view = QAccessible::queryAccessibleInterface(_table.get());
        QAccessibleInterface* focused = view->focusChild();
        QVERIFY(focused);
        QCOMPARE(focused->text(QAccessible::Name),
                 QString::fromLatin1(how == QLatin1String("click") ? "a.wav" : "b.wav"));
    }

    void right_click_opens_the_menu_on_a_row_only() {
        auto a = record("a.wav");
        _table->list()->load({a});
        _table->show();
        QVERIFY(QTest::qWaitForWindowExposed(_table.get()));

        QStringList seen;
        // The menu runs a loop of its own: a click comes back once the menu it opened has
        // closed. Its closing ends with the test.
        QObject closing;
        auto close_popup = [&seen, &closing](const QString& choose) {
            // Has to be armed before the right click, which does not return while the menu is
            // open. The timer fires inside the menu's loop, notes its entries, triggers the chosen
            // one and closes it, and that lets right_click() return.
            QTimer::singleShot(100, &closing, [&seen, choose] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                if (!menu)
                    return;
                seen = action_texts(*menu);
                if (QAction* action = action_named(*menu, choose))
                    action->trigger();
                menu->close();
            });
        };

        close_popup(QStringLiteral("Suspendu"));
        right_click(*_table, test::cell_rect(_table.get(), 0, 1).center());
        QCOMPARE(seen.value(0), QStringLiteral("▶  Ouvrir / Lire"));
        QCOMPARE(listed(*_table, a->path).status, DictationStatus::SUSPENDED);
        QCOMPARE(test::cell_text(_table.get(), 0, 7), QStringLiteral("Suspendu"));

        seen.clear();
        close_popup(QString());
        // Two pixels above the bottom of the viewport, well below the single row of 32. If a menu
        // did open, the call would wait until the timer had closed it and filled `seen`; still
        // empty on return, it shows that no menu came.
        right_click(*_table, QPoint(10, _table->viewport()->height() - 2));
        QVERIFY(seen.isEmpty());
    }

    void theme_change() {
        auto a = record("a.wav");
        _table->list()->load({a});
        // Copied into a QColor now, because COLORS gives the dark value as soon as the theme
        // changes.
        const QColor light_todo(COLORS.warning);
        set_theme(QStringLiteral("dark"));
        qApp->setStyleSheet(APPLICATION_STYLESHEET);
        // Brings the table's own palette up to date but does not rebuild the rows; that takes
        // refresh(), further down.
        _table->apply_theme();
        QCOMPARE(_table->palette().color(QPalette::AlternateBase), QColor(COLORS.surface));
        qApp->setStyleSheet(QString());
        // Rows keep the colours they were built with until the next rebuild.
        QCOMPARE(test::cell_background(_table.get(), 0, 0), light_todo);
        _table->refresh();
        QCOMPARE(test::cell_background(_table.get(), 0, 0), QColor(COLORS.warning));
        // Makes the checks above mean something: were the two themes to share this colour, an old
        // row and a rebuilt one would look the same.
        QVERIFY(light_todo != QColor(COLORS.warning));
    }

    void status_colour_is_painted_under_the_application_style() {
        // The application style sheet draws item panels itself; the colour column must
        // still show the status colour on screen, not only in the cell's data.
        qApp->setStyleSheet(APPLICATION_STYLESHEET);
        auto done = record("b.wav", "2025-03-14T09:26:53", DictationStatus::DONE);
        _table->list()->load({record("a.wav"), done});
        _table->show();
        QVERIFY(QTest::qWaitForWindowExposed(_table.get()));
        // Takes the viewport as it is really drawn, with the style sheet at work. The pixel is
        // read at the centre of each strip, clear of the grid lines, and no row is selected, so no
        // highlight is mixed in.
        const QImage shot = _table->viewport()->grab().toImage();
        const QRect todo_cell = test::cell_rect(_table.get(), 0, 0);
        const QRect done_cell = test::cell_rect(_table.get(), 1, 0);
        QCOMPARE(shot.pixelColor(todo_cell.center()), QColor(COLORS.warning));
        QCOMPARE(shot.pixelColor(done_cell.center()), QColor(COLORS.success));
        qApp->setStyleSheet(QString());
    }

    void reveal_in_file_manager_data() {
        // The platform is a value given to the functions rather than the one the test runs on, so
        // all three commands are checked on any machine.
        QTest::addColumn<Platform>("platform");
        QTest::addColumn<QString>("program");
        QTest::newRow("linux") << Platform::Linux << "xdg-open";
        QTest::newRow("macos") << Platform::MacOS << "open";
        QTest::newRow("windows") << Platform::Windows << "explorer";
    }
    void reveal_in_file_manager() {
        QFETCH(Platform, platform);
        QFETCH(QString, program);
        QCOMPARE(file_manager_program(platform), program);
        FileManagerLaunch launch =
            file_manager_launch(QStringLiteral("/dictees/mars/a.wav"), platform);
        QCOMPARE(launch.program, program);
        // The argument is the folder that holds the file, not the file: /dictees/mars/a.wav gives
        // /dictees/mars. For Windows the same folder is written with backslashes.
        QCOMPARE(launch.arguments,
                 QStringList{platform == Platform::Windows ? QStringLiteral("\\dictees\\mars")
                                                           : QStringLiteral("/dictees/mars")});

        // A stored path that looks like an option still reaches the program as a folder.
        launch = file_manager_launch(QStringLiteral("--help/a.wav"), platform);
        QCOMPARE(launch.arguments.size(), 1);
        QVERIFY(!launch.arguments[0].startsWith(QLatin1Char('-')));
        // Backslashes are turned back into slashes, so that one expected path serves the three
        // platforms.
        QCOMPARE(QString(launch.arguments[0]).replace(QLatin1Char('\\'), QLatin1Char('/')),
                 QDir::current().filePath(QStringLiteral("--help")));
    }
};

// Supplies main() with a QApplication, which widgets need, and runs the private slots in the order
// they are declared. Slots ending in _data are not run as tests but fill the rows of the test they
// are named after. The moc output is included below because the Q_OBJECT class is declared in this
// source, not in a header.
QTEST_MAIN(TestDictationTable)
#include "tst_dictation_table.moc"
