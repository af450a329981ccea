// Three-way merge of dictation lists: each field of an entry, and entries added or removed
// on either side, with base the list as this window last had it, mine its list now and
// theirs what the disk holds now.
#include "dictation/core/list_merge.h"
#include "support/test_files.h"

#include <QStringList>
#include <QTest>

using namespace orvalis;

namespace {

using test::q;

// The entry of a.wav with the members of `overrides` (JSON, quotes written ').
std::shared_ptr<DictationFile> entry(const char* overrides) {
    // The path and the creation time are fixed here so that the entries built for the three sides
    // count as the same dictation and differ in nothing but their overrides.
    Json dict = Json::parse(R"({"path": "/dictées/a.wav", "created": "2025-03-14T09:26:53"})");
    // An override replaces the default of the same key, so a case can give its own 'created'. A
    // null stays in the object as a value, which is how "{'completed': null}" writes a completion
    // taken away.
    dict.update(Json::parse(q(overrides).toStdString()));
    auto file = DictationFile::from_dict(dict);
    // In a debug build, a case whose JSON makes no entry stops here, at its cause, instead of
    // reaching the merge as a null record.
    Q_ASSERT(file);
    return file;
}

// A list written "a b! c~": one entry per word, the audio file named after the word; a
// trailing ! makes it "DONE", ~ "IN_PROGRESS", ? "SUSPENDED" (then + for a counted change).
DictationList list(const char* words) {
    DictationList files;
    // Skipping empty parts makes "" an empty list rather than a list of one nameless entry; the
    // cases "all removed there" and "nothing before" need this.
    const QStringList tokens = QString::fromUtf8(words).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString token : tokens) {
        // A trailing + counts one more change of its status.
        const bool counted = token.endsWith(QLatin1Char('+'));
        // The + stands last, so it has to come off before the status mark can be seen: "n!+" is
        // counted, then "n!" gives DONE, then "n" is left as the name.
        if (counted)
            token.chop(1);
        auto status = DictationStatus::TODO;
        if (token.endsWith(QLatin1Char('!')))
            status = DictationStatus::DONE;
        else if (token.endsWith(QLatin1Char('~')))
            status = DictationStatus::IN_PROGRESS;
        else if (token.endsWith(QLatin1Char('?')))
            status = DictationStatus::SUSPENDED;
        // A word without a mark must keep its last letter, so nothing is cut from a plain "a".
        if (status != DictationStatus::TODO)
            token.chop(1);
        auto file = std::make_shared<DictationFile>(QStringLiteral("/dictées/%1.wav").arg(token));
        // One creation time for all entries, so that two entries of the same word differ by status
        // and revision alone and the merge has no other field to settle.
        file->created = *IsoDateTime::parse(u"2025-03-14T09:26:53");
        file->status = status;
        // Written as a plain field, the count is exactly the 1 or 0 the word asks for, with no
        // stamp set beside it here.
        file->revision = counted ? 1 : 0;
        files.push_back(std::move(file));
    }
    return files;
}

// The way back from list(), for comparing results as short texts. The revision is not written, so
// an entry given as "n!+" reads "n!" here.
QString words(const DictationList& files) {
    QStringList tokens;
    for (const auto& file : files) {
        // The last four characters are the ".wav" that list() put after the word.
        QString token = file->filename().chopped(4);
        switch (file->status) {
        case DictationStatus::DONE:
            token += QLatin1Char('!');
            break;
        case DictationStatus::IN_PROGRESS:
            token += QLatin1Char('~');
            break;
        case DictationStatus::SUSPENDED:
            token += QLatin1Char('?');
            break;
        case DictationStatus::TODO:
            break;
        }
        tokens << token;
    }
    return tokens.join(QLatin1Char(' '));
}

// Every field that to_dict() writes takes part, as does the order of the entries, so two equal
// dumps mean equal lists as far as they are saved. words() would miss a changed note or stamp.
QString dump(const DictationList& files) {
    Json entries = Json::array();
    for (const auto& file : files)
        entries.push_back(file->to_dict());
    return QString::fromStdString(entries.dump());
}

// The columns of a merge case: the three lists and the merged one.
void add_columns() {
    // The names must be those the tests pass to QFETCH, and their order the one in which row()
    // streams its values.
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("mine");
    QTest::addColumn<QString>("theirs");
    QTest::addColumn<QString>("expected");
}

// The texts are read as UTF-8 because some cases hold accents, such as 'Me Dupré'.
void row(const char* name, const char* base, const char* mine, const char* theirs,
         const char* expected) {
    QTest::newRow(name) << QString::fromUtf8(base) << QString::fromUtf8(mine)
                        << QString::fromUtf8(theirs) << QString::fromUtf8(expected);
}

} // namespace

// Two tables drive the merge: fields() gives it lists of a single entry and compares the whole
// entry as JSON, entries() gives it lists of several and compares names, order and status. The
// tests after them look at which objects the merge, adopt() and copy() hand back, which neither
// table can show.
class TestListMerge : public QObject {
    Q_OBJECT

private slots:
    void fields_data() {
        add_columns();
        row("nobody changed it", "{}", "{}", "{}", "{}");
        row("changed here", "{}", "{'status': 'IN_PROGRESS'}", "{}", "{'status': 'IN_PROGRESS'}");
        row("changed there", "{}", "{}", "{'status': 'DONE'}", "{'status': 'DONE'}");
        row("different fields", "{}", "{'status': 'IN_PROGRESS'}", "{'notes': 'relu par Anne'}",
            "{'status': 'IN_PROGRESS', 'notes': 'relu par Anne'}");
        // Neither side has a stamp or a count to tell the two changes apart, so the side that is
        // saving now keeps its value.
        row("same field: mine is the later save", "{}", "{'status': 'SUSPENDED'}",
            "{'status': 'DONE'}", "{'status': 'SUSPENDED'}");
        row("same field, same value", "{}", "{'notes': 'urgent'}", "{'notes': 'urgent'}",
            "{'notes': 'urgent'}");
        row("changed and changed back here", "{'status': 'DONE'}", "{'status': 'DONE'}",
            "{'status': 'TODO'}", "{'status': 'TODO'}");
        row("completion here, author there", "{}", "{'completed': '2025-03-15T10:00:00'}",
            "{'author': 'Me Dupré'}", "{'completed': '2025-03-15T10:00:00', 'author': 'Me Dupré'}");
        // Theirs still holds the completion of the base, so its removal here is the one change of
        // that field, while the note added there comes in beside it.
        row("completion removed here", "{'completed': '2025-03-15T10:00:00'}",
            "{'completed': null}", "{'completed': '2025-03-15T10:00:00', 'notes': 'x'}",
            "{'completed': null, 'notes': 'x'}");
        // The two creation times read the same but for the offset; the added offset counts as a
        // change and is kept.
        row("creation there, work type here", "{}", "{'work_type': 'COURRIER'}",
            "{'created': '2025-03-14T09:26:53+01:00'}",
            "{'work_type': 'COURRIER', 'created': '2025-03-14T09:26:53+01:00'}");
        // If 12.0 were taken for a change of 12, mine would win as the later save and the 13 from
        // the disk would be lost.
        row("12 read as 12.0 is no change", "{'job_number': 12}", "{'job_number': 12.0}",
            "{'job_number': 13}", "{'job_number': 13}");
        row("duration here, job number there", "{}", "{'duration_s': 61.5}", "{'job_number': 7}",
            "{'duration_s': 61.5, 'job_number': 7}");
        row("every field changed on both sides", "{}",
            "{'job_number': 1, 'author': 'A', 'work_type': 'W', 'status': 'DONE', 'created': "
            "'2025-01-01', 'completed': '2025-01-02', 'duration_s': 1.0, 'notes': 'n'}",
            "{'job_number': 2, 'author': 'B', 'work_type': 'X', 'status': 'SUSPENDED', 'created': "
            "'2025-02-01', 'completed': '2025-02-02', 'duration_s': 2.0, 'notes': 'm'}",
            "{'job_number': 1, 'author': 'A', 'work_type': 'W', 'status': 'DONE', 'created': "
            "'2025-01-01', 'completed': '2025-01-02', 'duration_s': 1.0, 'notes': 'n'}");
        // Of two changes of the status, the one made after seeing the other wins whatever
        // the stamps (the clocks of two computers) say.
        row("a change made after the other wins over a later stamp", "{'revision': 1}",
            "{'status': 'IN_PROGRESS', 'taken_by': 'B', 'changed': '2025-03-15T10:01:00', "
            "'revision': 2}",
            "{'status': 'DONE', 'completed': '2025-03-15T10:00:30', 'taken_by': 'A', 'changed': "
            "'2025-03-15T10:00:10', 'revision': 3}",
            "{'status': 'DONE', 'completed': '2025-03-15T10:00:30', 'taken_by': 'A', 'changed': "
            "'2025-03-15T10:00:10', 'revision': 3}");
        // Revision 3 beats 2 although the stamp 09:00:00 is before 10:00:30. The completion set
        // there does not come along, even though nobody changed it here: it belongs to the status
        // change that lost, and a SUSPENDED entry would otherwise carry a completion time.
        row("mine made after theirs wins over their later stamp", "{'revision': 1}",
            "{'status': 'SUSPENDED', 'changed': '2025-03-15T09:00:00', 'revision': 3}",
            "{'status': 'DONE', 'completed': '2025-03-15T10:00:30', 'changed': "
            "'2025-03-15T10:00:30', 'revision': 2}",
            "{'status': 'SUSPENDED', 'changed': '2025-03-15T09:00:00', 'revision': 3}");
        // Both sides went from revision 1 to 2, so the counts cannot tell which came after, and
        // 10:00:30 wins over 10:00:00.
        row("changes that never saw each other: the later stamp", "{'revision': 1}",
            "{'status': 'SUSPENDED', 'changed': '2025-03-15T10:00:00', 'revision': 2}",
            "{'status': 'DONE', 'changed': '2025-03-15T10:00:30', 'revision': 2}",
            "{'status': 'DONE', 'changed': '2025-03-15T10:00:30', 'revision': 2}");
        // Theirs changed the status but kept the base's revision 1, so the higher count of mine
        // proves nothing about order. The stamp 10:05 beats 10:00, and the result takes the DONE
        // with the higher revision 2, so that the count does not go back.
        row("an uncounted change goes by the stamps, the count kept", "{'revision': 1}",
            "{'status': 'SUSPENDED', 'changed': '2025-03-15T10:00:00', 'revision': 2}",
            "{'status': 'DONE', 'changed': '2025-03-15T10:05:00', 'revision': 1}",
            "{'status': 'DONE', 'changed': '2025-03-15T10:05:00', 'revision': 2}");
        // Theirs has neither a revision nor a stamp to compare, so the rule for a field changed on
        // both sides applies and mine is kept.
        row("against an older window's unstamped change, this save wins as it did",
            "{'revision': 1}",
            "{'status': 'SUSPENDED', 'changed': '2025-03-15T10:00:00', 'revision': 2}",
            "{'status': 'DONE'}",
            "{'status': 'SUSPENDED', 'changed': '2025-03-15T10:00:00', 'revision': 2}");
    }
    void fields() {
        QFETCH(QString, base);
        QFETCH(QString, mine);
        QFETCH(QString, theirs);
        QFETCH(QString, expected);
        // The pointers from qPrintable last until the end of the full expression, so they are
        // passed on directly and not kept in variables.
        const DictationList merged = ListMerge::merge(
            {entry(qPrintable(base))}, {entry(qPrintable(mine))}, {entry(qPrintable(theirs))});
        // The expected entry is built by entry() too, so defaults are written alike on both sides
        // and any difference comes from the merge.
        QCOMPARE(dump(merged), dump({entry(qPrintable(expected))}));
    }

    void entries_data() {
        add_columns();
        row("two picks", "a b", "a b~", "a~ b", "a~ b~");
        // The entry c is as it was in the base on the disk, so nothing is lost by its removal
        // here; in the next case it became c! there, and the change outweighs the removal.
        row("removed here, unchanged there", "a b c", "a b", "a b c", "a b");
        row("removed here, changed there", "a b c", "a b", "a b c!", "a b c!");
        row("removed there, unchanged here", "a b c", "a b c", "a c", "a c");
        row("removed there, changed here", "a b c", "a b! c", "a c", "a b! c");
        row("removed on both sides", "a b", "a", "a", "a");
        // Mine gives the order "b a"; what the disk alone has follows it in disk order, y before
        // x, and not at the places it had there.
        row("added there, after mine in disk order", "a b", "b a", "y a x b", "b a y x");
        row("added here", "a", "a n", "a", "a n");
        row("added on both sides: mine is the later save", "a", "a n~", "a n!", "a n~");
        // No base exists for n, so the counts decide: theirs has revision 1 against 0. In the case
        // before, both have 0 and mine is kept.
        row("added on both sides: theirs changed more", "a", "a n~", "a n!+", "a n!");
        row("mine's order", "a b c", "c a b", "b c a", "c a b");
        // Both a and b were removed here but changed there, so they come back after c in the order
        // of the disk, b before a.
        row("kept from the disk alone, in disk order", "a b c", "c", "b! a? c", "c b! a?");
        // Entries of one path are paired by their turn: the first a takes the pick made there, the
        // second the completion made here.
        row("a path listed twice", "a a", "a a!", "a~ a", "a~ a!");
        row("all removed there", "a b", "a b~", "", "b~");
        row("nothing before", "", "a", "b", "a b");
    }
    void entries() {
        QFETCH(QString, base);
        QFETCH(QString, mine);
        QFETCH(QString, theirs);
        QFETCH(QString, expected);
        const DictationList merged = ListMerge::merge(
            list(qPrintable(base)), list(qPrintable(mine)), list(qPrintable(theirs)));
        QCOMPARE(words(merged), expected);
    }

    // The lists hold shared pointers, so a const list does not protect its records. The dumps show
    // that no value was written into them, and the loop that the merged list shares no object with
    // an input, not even for d, which comes from theirs alone.
    void merge_leaves_its_inputs_alone() {
        const DictationList base = list("a b c");
        const DictationList mine = list("a b~");
        const DictationList theirs = list("a! c! d");
        const QString before = dump(base) + dump(mine) + dump(theirs);
        const DictationList merged = ListMerge::merge(base, mine, theirs);
        QCOMPARE(dump(base) + dump(mine) + dump(theirs), before);
        for (const auto& file : merged) {
            for (const DictationList* input : {&base, &mine, &theirs}) {
                for (const auto& other : *input)
                    QVERIFY(file != other);
            }
        }
    }

    // What adopt() gives back is the record objects of mine with the merged values written into
    // them, so whoever holds such a pointer sees the new state. For d, which mine lacks, the
    // merged object itself is taken.
    void adopt_keeps_mine_objects() {
        const DictationList mine = list("a b~ c");
        const DictationList merged = ListMerge::merge(list("a b c"), mine, list("a! c d"));
        QCOMPARE(words(merged), QStringLiteral("a! b~ c d"));
        const DictationList adopted = ListMerge::adopt(mine, merged);
        QCOMPARE(words(adopted), QStringLiteral("a! b~ c d"));
        QCOMPARE(adopted[0], mine[0]);
        QCOMPARE(adopted[1], mine[1]);
        QCOMPARE(adopted[2], mine[2]);
        QCOMPARE(adopted[3], merged[3]);
        // The shared record itself carries the merged value, as every holder sees it.
        QCOMPARE(mine[0]->status, DictationStatus::DONE);
    }

    // The b given as merged is another object than mine[1]; the two are matched as records, and
    // the one of mine is returned. The a, absent from the merged list, is absent from the result.
    void adopt_leaves_out_what_the_merge_dropped() {
        const DictationList mine = list("a b");
        const DictationList adopted = ListMerge::adopt(mine, list("b"));
        QCOMPARE(adopted.size(), std::size_t(1));
        QCOMPARE(adopted[0], mine[1]);
    }

    void copy_is_deep() {
        const DictationList files = list("a b");
        const DictationList copies = ListMerge::copy(files);
        // Changing a copy shows whether the records were copied or just their pointers; with
        // shared records, files[0] would turn DONE as well.
        copies[0]->status = DictationStatus::DONE;
        QCOMPARE(files[0]->status, DictationStatus::TODO);
        QCOMPARE(words(copies), QStringLiteral("a! b"));
    }
};

QTEST_GUILESS_MAIN(TestListMerge)
#include "tst_dictation_list_merge.moc"
