// The dictation record: statuses, derived texts, and how an entry of the list file becomes a
// record and goes back to the file.
#include "dictation/core/dictation_file.h"

#include <QDateTime>
#include <QTest>

using namespace orvalis;

namespace {

// JSON written with single quotes, to keep the tables readable.
QString q(const char* text) {
    // Every single quote becomes a double quote, so a text passed through here cannot contain an
    // apostrophe of its own. Values that need one, or that need escaped double quotes, have to be
    // written as plain JSON instead.
    return QString::fromUtf8(text).replace(QLatin1Char('\''), QLatin1Char('"'));
}

// Malformed text makes the parser throw, so a typing mistake in a table shows up as an exception
// in the test and not as an empty value.
Json js(const char* text) {
    return Json::parse(q(text).toStdString());
}

// The smallest entry that still loads: path and created are both required, as the "no path" and
// "no created" rows below show. Tests add or replace one member on top of it, so a rejected entry
// can be blamed on that member.
Json base_entry() {
    return js("{'path': '/dictees/a.wav', 'created': '2025-03-14T09:26:53'}");
}

// The written form of one member of the entry that a record read from `entry` gives back.
std::string written(const Json& entry, const char* key) {
    // Reads the entry into a record, turns the record back into JSON and returns one member as its
    // dumped text. Comparing dumps keeps the number type visible: 0 and 0.0 are equal as JSON
    // values but differ as text. The fallback text for a rejected entry is not valid JSON, so it
    // cannot match an expected dump. The key must be one that to_dict writes, because at() throws
    // on a missing member.
    const auto file = DictationFile::from_dict(entry);
    if (!file)
        return "<unreadable>";
    return file->to_dict().at(key).dump();
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot whose name ends in _data fills the
// table for the slot of the same name without that ending. The test slot then runs once per row.
// Renaming one of a pair without the other leaves the test without its rows.
class TestDictationRecord : public QObject {
    Q_OBJECT

private slots:
    void statuses_data() {
        // The column names and types here must match the QFETCH lines of the test slot, which
        // looks the values up by name at run time.
        QTest::addColumn<DictationStatus>("status");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("key");
        QTest::newRow("todo") << DictationStatus::TODO << "TODO"
                              << "À faire"
                              << "warning";
        QTest::newRow("in progress") << DictationStatus::IN_PROGRESS << "IN_PROGRESS"
                                     << "En cours"
                                     << "accent";
        QTest::newRow("suspended") << DictationStatus::SUSPENDED << "SUSPENDED"
                                   << "Suspendu"
                                   << "text_dim";
        QTest::newRow("done") << DictationStatus::DONE << "DONE"
                              << "Terminé"
                              << "success";
    }
    void statuses() {
        QFETCH(DictationStatus, status);
        QFETCH(QString, name);
        QFETCH(QString, display);
        QFETCH(QString, key);
        QCOMPARE(status_name(status), name);
        QCOMPARE(status_display(status), display);
        QCOMPARE(status_palette_key(status), key);
        QCOMPARE(status_from_name(name.toStdString()), std::optional<DictationStatus>(status));
        QCOMPARE(status_from_name(name.toLower().toStdString()), std::nullopt);
    }

    void status_order_is_the_submenu_order() {
        // The positions themselves are pinned, so inserting or reordering a status in the array
        // fails here even when its names and texts stay right.
        QCOMPARE(ALL_STATUSES[0], DictationStatus::TODO);
        QCOMPARE(ALL_STATUSES[1], DictationStatus::IN_PROGRESS);
        QCOMPARE(ALL_STATUSES[2], DictationStatus::SUSPENDED);
        QCOMPARE(ALL_STATUSES[3], DictationStatus::DONE);
    }

    void new_record_writes_its_defaults() {
        // One second of slack is needed because the creation time is cut to whole seconds further
        // down. A record made at 10:00:00.900 is compared as 10:00:00, which would lie before a
        // start time of 10:00:00.850 taken without the slack.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        DictationFile file(QStringLiteral("/dictees/Dictée-réunion.wav"));
        const QDateTime after = QDateTime::currentDateTime().addSecs(1);

        // The member order is part of what is checked: the names are collected in iteration order
        // and compared with a list that is not alphabetical. This needs a JSON type that keeps
        // insertion order, and to_dict must insert the members in this sequence.
        const Json entry = file.to_dict();
        QStringList keys;
        for (const auto& [key, value] : entry.items())
            keys << QString::fromStdString(key);
        QCOMPARE(keys, QStringList({"path", "job_number", "author", "work_type", "status",
                                    "created", "completed", "duration_s", "notes"}));
        QCOMPARE(entry["path"].get<std::string>(), std::string("/dictees/Dictée-réunion.wav"));
        QCOMPARE(entry["job_number"].dump(), std::string("0"));
        QCOMPARE(entry["author"].dump(), std::string("\"\""));
        QCOMPARE(entry["work_type"].dump(), std::string("\"GENERAL\""));
        QCOMPARE(entry["status"].dump(), std::string("\"TODO\""));
        QCOMPARE(entry["completed"].dump(), std::string("null"));
        // The default duration is a floating-point zero, written 0.0, whereas the default job
        // number above is an integer and is written 0.
        QCOMPARE(entry["duration_s"].dump(), std::string("0.0"));
        QCOMPARE(entry["notes"].dump(), std::string("\"\""));

        // Made now, in local time without a zone.
        const QString created = QString::fromStdString(entry["created"].get<std::string>());
        QVERIFY(!created.contains(QLatin1Char('+')) && !created.endsWith(QLatin1Char('Z')));
        // The first 19 characters are the date and time down to the second, as in
        // 2025-03-14T09:26:53. Cutting there removes a possible fraction before Qt parses the
        // rest.
        const QDateTime made = QDateTime::fromString(created.left(19), Qt::ISODate);
        QVERIFY2(made >= before && made <= after, qPrintable(created));
        // The full text is parsed again, fraction included, so the written form must lose nothing
        // of the time held in the record.
        QCOMPARE(IsoDateTime::parse(created), std::optional<IsoDateTime>(file.created));
    }

    // The change stamp and who took the dictation are written only once set, so a list of
    // records that never had them reads, for an older window, exactly as before; once set
    // they come back from the file.
    void stamp_and_taker_are_written_only_when_set() {
        DictationFile file(QStringLiteral("/dictées/a.wav"));
        Json entry = file.to_dict();
        QVERIFY(!entry.contains("changed"));
        QVERIFY(!entry.contains("taken_by"));
        QVERIFY(entry.size() == 9);

        // Setting the status is also what sets the change stamp: nothing else here touches it, yet
        // "changed" appears in the next to_dict. The taker is a plain field and is assigned
        // separately.
        file.set_status(DictationStatus::IN_PROGRESS);
        file.taken_by = QStringLiteral("Alice");
        entry = file.to_dict();
        QVERIFY(entry.contains("changed"));
        QVERIFY(entry["taken_by"] == "Alice");
        const auto back = DictationFile::from_dict(entry);
        QVERIFY(back);
        QCOMPARE(*back, file);
        // Unlike the creation time of a new record, which is written without a zone, the change
        // stamp carries an offset from UTC, and that offset survives the trip through the file.
        QVERIFY(back->changed->offset_minutes.has_value());
        // Just the opening of the sentence is compared, because the stamp was taken from the clock
        // a moment ago and the text after it is not a fixed value.
        QVERIFY(file.taken_text().startsWith(QStringLiteral("Dictée prise par Alice depuis ")));

        // Back to "À faire", nobody holds it; a stamp that does not read is as if absent.
        file.set_status(DictationStatus::TODO);
        QVERIFY(file.taken_by.isEmpty());
        QVERIFY(file.taken_text().isEmpty());
        // The entry is a copy made before the reset, so it still holds IN_PROGRESS and Alice. An
        // unreadable stamp leaves the record without one but does not reject the entry, whereas
        // the same word in "created" or "completed" does.
        entry["changed"] = "hier";
        QVERIFY(!DictationFile::from_dict(entry)->changed);
    }

    void derived_texts() {
        DictationFile file(QStringLiteral("/dictees/sous dossier/Réunion.MP3"));
        QCOMPARE(file.filename(), QStringLiteral("Réunion.MP3"));
        // Job number 0, the value of a new record, stands for no number and gives an empty text
        // instead of "0".
        QCOMPARE(file.job_number_text(), QString());
        file.job_number = 42;
        QCOMPARE(file.job_number_text(), QStringLiteral("42"));
        // Numbers as the list file wrote them.
        for (const char* number : {"-7", "18446744073709551615", "12.5", "12.0", "1e+20"}) {
            // The text must come out exactly as the JSON wrote it, so the number cannot pass
            // through a single C++ type. 18446744073709551615 is the largest unsigned 64-bit value
            // and would be rounded as a double, while 12.0 would lose its fraction as an integer.
            file.job_number = Json::parse(number);
            QCOMPARE(file.job_number_text(), QString::fromLatin1(number));
        }
        // Seconds are cut off, not rounded: 09:05:59.999999 is shown as 09:05. The parse result is
        // dereferenced unchecked, so the literal must be a readable date.
        file.created = *IsoDateTime::parse(u"2025-03-04T09:05:59.999999");
        QCOMPARE(file.created.to_display(), QStringLiteral("04/03/2025 09:05"));
        // The year is padded to four digits, so year 1 is shown as 0001 and the text keeps its
        // width.
        file.created = *IsoDateTime::parse(u"0001-12-31T23:59");
        QCOMPARE(file.created.to_display(), QStringLiteral("31/12/0001 23:59"));
    }

    void duration_str_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "00:00";
        // The fraction is dropped before the split: 75.9 becomes 75 seconds, which is 1 minute and
        // 15 seconds. Rounding would give 01:16 here, and would carry the next two rows over to
        // 01:00 and to a full hour.
        QTest::newRow("fraction dropped") << 75.9 << "01:15";
        QTest::newRow("just under a minute") << 59.999 << "00:59";
        QTest::newRow("just under an hour") << 3599.99 << "59:59";
        // From 3600 seconds on, an hours field is added in front. Below that the text has minutes
        // and seconds alone, as the 59:59 of the row before shows.
        QTest::newRow("one hour") << 3600.0 << "01:00:00";
        QTest::newRow("hours minutes seconds") << 3661.0 << "01:01:01";
        // 45296 is 12 × 3600 + 34 × 60 + 56, so each of the three fields gets a different value
        // and a swapped pair would be noticed.
        QTest::newRow("twelve and a half hours") << 45296.0 << "12:34:56";
        // The hours are not wrapped at 24 nor limited to two digits: 360000 / 3600 gives 100.
        QTest::newRow("hundred hours") << 360000.0 << "100:00:00";
        QTest::newRow("negative") << -5.0 << "00:00";
    }
    void duration_str() {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        DictationFile file(QStringLiteral("/a.wav"));
        file.duration_s = seconds;
        QCOMPARE(file.duration_str(), text);
    }

    void duration_read_as_integer() {
        Json entry = base_entry();
        // A whole number without a decimal point is accepted as a duration, and the derived text
        // works from it just as from 75.0.
        entry["duration_s"] = 75;
        QCOMPARE(DictationFile::from_dict(entry)->duration_str(), QStringLiteral("01:15"));
    }

    // Several spellings of a date are accepted but one is written: T as separator, seconds
    // present, a fraction of six digits or none, and an offset with a colon. The rows pair what is
    // read with that normal form.
    void dates_written_back_as_read_data() {
        QTest::addColumn<QString>("read");
        QTest::addColumn<QString>("written");
        QTest::newRow("microseconds") << "2025-03-14T09:26:53.120458"
                                      << "2025-03-14T09:26:53.120458";
        QTest::newRow("whole seconds") << "2025-03-14T09:00:00"
                                       << "2025-03-14T09:00:00";
        QTest::newRow("positive offset") << "2025-03-14T09:26:53+01:00"
                                         << "2025-03-14T09:26:53+01:00";
        // The zeros in front of the fraction count: .000120 is 120 microseconds and must not come
        // back as .120. The sign of the offset applies to the hours and minutes together.
        QTest::newRow("negative offset with fraction") << "2025-03-14T09:26:53.000120-05:30"
                                                       << "2025-03-14T09:26:53.000120-05:30";
        QTest::newRow("offset without colon") << "2025-03-14T09:26:53+0100"
                                              << "2025-03-14T09:26:53+01:00";
        QTest::newRow("offset in hours") << "2025-03-14T09:26:53-03"
                                         << "2025-03-14T09:26:53-03:00";
        // Z is read as an offset of zero and written as +00:00. It stays distinct from a time
        // without any offset, which is written without one.
        QTest::newRow("Z") << "2025-03-14T09:26:53Z"
                           << "2025-03-14T09:26:53+00:00";
        QTest::newRow("date alone") << "2025-03-14"
                                    << "2025-03-14T00:00:00";
        QTest::newRow("space separator") << "2025-03-14 09:26:53"
                                         << "2025-03-14T09:26:53";
        QTest::newRow("to the minute") << "2025-03-14T09:26"
                                       << "2025-03-14T09:26:00";
        QTest::newRow("to the minute with offset") << "2025-03-14T09:26+02:00"
                                                   << "2025-03-14T09:26:00+02:00";
        // A short fraction is filled with zeros on the right, so .1 means 100000 microseconds and
        // not 1.
        QTest::newRow("one fraction digit") << "2025-03-14T09:26:53.1"
                                            << "2025-03-14T09:26:53.100000";
        QTest::newRow("three fraction digits") << "2025-03-14T09:26:53.120"
                                               << "2025-03-14T09:26:53.120000";
        QTest::newRow("comma fraction") << "2025-03-14T09:26:53,120458"
                                        << "2025-03-14T09:26:53.120458";
        // The seventh digit is cut off without rounding: .1204589 gives 120458, where rounding
        // would give 120459.
        QTest::newRow("digits after the sixth ignored") << "2025-03-14T09:26:53.1204589"
                                                        << "2025-03-14T09:26:53.120458";
        // A fraction of zero is left out when writing, so this text comes back shorter than it was
        // read.
        QTest::newRow("zero fraction") << "2025-03-14T09:26:53.000000"
                                       << "2025-03-14T09:26:53";
        QTest::newRow("leap day") << "2024-02-29T23:59:59"
                                  << "2024-02-29T23:59:59";
        QTest::newRow("first year") << "0001-01-01T00:00:00"
                                    << "0001-01-01T00:00:00";
    }
    void dates_written_back_as_read() {
        QFETCH(QString, read);
        QFETCH(QString, written);
        const std::string expected = Json(written.toStdString()).dump();

        Json entry = base_entry();
        entry["created"] = read.toStdString();
        // The leading :: is needed because the fetched variable of the same name hides the helper
        // function inside this slot.
        QCOMPARE(::written(entry, "created"), expected);

        entry = base_entry();
        entry["completed"] = read.toStdString();
        QCOMPARE(::written(entry, "completed"), expected);
    }

    void unreadable_dates_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("words") << "hier";
        QTest::newRow("french order") << "14/03/2025";
        QTest::newRow("short month") << "2025-3-14";
        QTest::newRow("month 13") << "2025-13-01";
        // Having two digits in the right places is not enough: the day must exist in that month
        // and year. 29 February is refused for 2023 here but accepted for 2024 in the table above.
        QTest::newRow("30 February") << "2025-02-30";
        QTest::newRow("29 February of a common year") << "2023-02-29";
        QTest::newRow("year zero") << "0000-01-01";
        QTest::newRow("hour 25") << "2025-03-14T25:00";
        QTest::newRow("second 60") << "2025-03-14T09:26:60";
        // A time needs at least hours and minutes; a date with no time at all is accepted, as
        // "date alone" shows.
        QTest::newRow("hour alone") << "2025-03-14T09";
        QTest::newRow("empty fraction") << "2025-03-14T09:26:53.";
        QTest::newRow("offset beyond a day") << "2025-03-14T09:26:53+25:00";
        // The whole text must be used up by the parser. A space left at the end is enough to
        // refuse it, so callers that want tolerance must trim first.
        QTest::newRow("trailing space") << "2025-03-14T09:26:53 ";
        QTest::newRow("other separator") << "2025-03-14_09:26:53";
        QTest::newRow("zone name") << "2025-03-14T09:26:53 CET";
    }
    void unreadable_dates() {
        QFETCH(QString, text);
        QCOMPARE(IsoDateTime::parse(text), std::nullopt);
        Json entry = base_entry();
        entry["created"] = text.toStdString();
        // An unreadable date makes from_dict return no record at all, so a wrong creation time is
        // not replaced by a default.
        QVERIFY(!DictationFile::from_dict(entry));
        entry = base_entry();
        entry["completed"] = text.toStdString();
        if (!text.isEmpty()) // an empty text means "not completed"
            QVERIFY(!DictationFile::from_dict(entry));
    }

    void unreadable_entries_data() {
        QTest::addColumn<QString>("entry");
        // The first four rows are valid JSON but not objects, and from_dict must answer them with
        // an empty result instead of throwing.
        QTest::newRow("array") << q("['/a.wav', '2025-03-14']");
        QTest::newRow("text") << q("'/a.wav'");
        QTest::newRow("number") << "3";
        QTest::newRow("null") << "null";
        QTest::newRow("no path") << q("{'created': '2025-03-14'}");
        QTest::newRow("no created") << q("{'path': '/a.wav'}");
        QTest::newRow("path not text") << q("{'path': 12, 'created': '2025-03-14'}");
        QTest::newRow("path null") << q("{'path': null, 'created': '2025-03-14'}");
        // The status is matched against its stored name alone. Display text, lower case, null and
        // a number each reject the entry, unlike a wrongly typed author or duration, which falls
        // back to its default.
        QTest::newRow("display value as status")
            << q("{'path': '/a.wav', 'created': '2025-03-14', 'status': 'À faire'}");
        QTest::newRow("status in lower case")
            << q("{'path': '/a.wav', 'created': '2025-03-14', 'status': 'todo'}");
        QTest::newRow("status null")
            << q("{'path': '/a.wav', 'created': '2025-03-14', 'status': null}");
        QTest::newRow("status number")
            << q("{'path': '/a.wav', 'created': '2025-03-14', 'status': 0}");
        // The digits spell a date, but a number is not converted to text before parsing.
        QTest::newRow("created number") << q("{'path': '/a.wav', 'created': 20250314}");
        QTest::newRow("created null") << q("{'path': '/a.wav', 'created': null}");
        // True, 1 and a filled list are refused, while their empty counterparts false, 0 and []
        // are read as "not completed" in a later test. A value that claims a completion must be a
        // readable date.
        QTest::newRow("completed true")
            << q("{'path': '/a.wav', 'created': '2025-03-14', 'completed': true}");
        QTest::newRow("completed number")
            << q("{'path': '/a.wav', 'created': '2025-03-14', 'completed': 1}");
        QTest::newRow("completed not a date")
            << q("{'path': '/a.wav', 'created': '2025-03-14', 'completed': 'demain'}");
        QTest::newRow("completed list")
            << q("{'path': '/a.wav', 'created': '2025-03-14', 'completed': ['2025-03-14']}");
    }
    void unreadable_entries() {
        QFETCH(QString, entry);
        QVERIFY(!DictationFile::from_dict(Json::parse(entry.toStdString())));
    }

    void no_completion_time_data() {
        QTest::addColumn<QString>("value");
        // Null, false, zero and empty text, list or object all mean that there is no completion
        // time. The entry loads, and null is what gets written back whichever of them was read.
        QTest::newRow("null") << "null";
        QTest::newRow("false") << "false";
        QTest::newRow("zero") << "0";
        QTest::newRow("zero float") << "0.0";
        QTest::newRow("empty text") << q("''");
        QTest::newRow("empty list") << "[]";
        QTest::newRow("empty object") << "{}";
    }
    void no_completion_time() {
        QFETCH(QString, value);
        Json entry = base_entry();
        entry["completed"] = Json::parse(value.toStdString());
        const auto file = DictationFile::from_dict(entry);
        QVERIFY(file);
        QVERIFY(!file->completed);
        QCOMPARE(file->to_dict()["completed"].dump(), std::string("null"));
    }

    void missing_members_take_new_record_values() {
        const auto file = DictationFile::from_dict(base_entry());
        QVERIFY(file);
        QCOMPARE(file->path, QStringLiteral("/dictees/a.wav"));
        QCOMPARE(file->status, DictationStatus::TODO);
        QCOMPARE(file->work_type, QStringLiteral("GENERAL"));
        QCOMPARE(file->author, QString());
        QCOMPARE(file->notes, QString());
        QVERIFY(!file->completed);
        // Comparing the whole dump checks member order and number types along with the values, so
        // the expected text must list the members in the order to_dict writes them.
        QCOMPARE(file->to_dict().dump(),
                 js("{'path': '/dictees/a.wav', 'job_number': 0, 'author': '',"
                    " 'work_type': 'GENERAL', 'status': 'TODO', 'created': '2025-03-14T09:26:53',"
                    " 'completed': null, 'duration_s': 0.0, 'notes': ''}")
                     .dump());
    }

    void values_written_back_unchanged_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("integer duration") << "duration_s"
                                          << "12";
        QTest::newRow("zero float duration") << "duration_s"
                                             << "0.0";
        // An integer zero stays 0 even though the default is 0.0, so a duration read from the file
        // must keep its JSON number type and not just its value.
        QTest::newRow("zero integer duration") << "duration_s"
                                               << "0";
        QTest::newRow("fractional duration") << "duration_s"
                                             << "75.9";
        QTest::newRow("long duration") << "duration_s"
                                       << "45296.125";
        QTest::newRow("job number") << "job_number"
                                    << "42";
        // This is 2^53 + 1, the first whole number a double cannot hold. Passing through one would
        // give 9007199254740992.
        QTest::newRow("large job number") << "job_number"
                                          << "9007199254740993";
        QTest::newRow("float job number") << "job_number"
                                          << "7.0";
        QTest::newRow("author") << "author" << q("'Dr Lefèvre'");
        QTest::newRow("work type") << "work_type" << q("'COURRIER'");
        // Written as plain JSON because the value itself contains escaped double quotes, along
        // with a line break, a tab and a backslash.
        QTest::newRow("notes with quotes") << "notes"
                                           << "\"ligne 1\\nligne \\\"2\\\"\\t\\\\\"";
        QTest::newRow("status") << "status" << q("'SUSPENDED'");
    }
    void values_written_back_unchanged() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        Json entry = base_entry();
        entry[key.toStdString()] = Json::parse(value.toStdString());
        // The key's temporary byte array lives until the end of the full expression, long enough
        // for the helper to use its pointer; storing that pointer in a variable first would leave
        // it dangling.
        QCOMPARE(written(entry, key.toLatin1().constData()),
                 Json::parse(value.toStdString()).dump());
        // This second comparison is against the table text itself, so the rows must already be in
        // the compact form that dump() produces.
        QCOMPARE(QString::fromStdString(written(entry, key.toLatin1().constData())), value);
    }

    void unknown_members_are_dropped() {
        Json entry = base_entry();
        entry["priority"] = "haute";
        entry["status"] = "DONE";
        const auto file = DictationFile::from_dict(entry);
        QVERIFY(file);
        const Json back = file->to_dict();
        QVERIFY(!back.contains("priority"));
        // Nine members also means that loading an entry with status DONE adds no change stamp:
        // that comes from set_status, not from reading.
        QCOMPARE(back.size(), std::size_t(9));
        QCOMPARE(back["status"].get<std::string>(), std::string("DONE"));
    }

    // A detail of the wrong type falls back to its new-record value; the entry still loads.
    void wrongly_typed_details_fall_back_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("written");
        QTest::newRow("job number as text") << "job_number" << q("'A-17'") << "0";
        // Neither text nor a boolean counts as a number: true becomes 0 and not 1.
        QTest::newRow("job number true") << "job_number"
                                         << "true"
                                         << "0";
        QTest::newRow("duration as text") << "duration_s" << q("'01:15'") << "0.0";
        QTest::newRow("duration null") << "duration_s"
                                       << "null"
                                       << "0.0";
        QTest::newRow("author number") << "author"
                                       << "5" << q("''");
        QTest::newRow("work type null") << "work_type"
                                        << "null" << q("'GENERAL'");
        QTest::newRow("notes list") << "notes" << q("['a']") << q("''");
    }
    void wrongly_typed_details_fall_back() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, written);
        Json entry = base_entry();
        entry[key.toStdString()] = Json::parse(value.toStdString());
        // DONE differs from the default status, so finding it in the record shows that the rest of
        // the entry was still read, and that the fallback did not replace the whole record.
        entry["status"] = "DONE";
        const auto file = DictationFile::from_dict(entry);
        QVERIFY(file);
        QCOMPARE(file->status, DictationStatus::DONE);
        QCOMPARE(QString::fromStdString(file->to_dict().at(key.toStdString()).dump()), written);
    }

    void non_ascii_kept() {
        Json entry = base_entry();
        entry["path"] = "/dictées/Dictée-réunion.wav";
        entry["author"] = "Émilie Ørsted 山田";
        const auto file = DictationFile::from_dict(entry);
        QVERIFY(file);
        QCOMPARE(file->filename(), QStringLiteral("Dictée-réunion.wav"));
        QCOMPARE(file->author, QStringLiteral("Émilie Ørsted 山田"));
        // The comparison is on UTF-8 bytes, with letters of two bytes and of three, so a
        // conversion through Latin-1 on the way in or out would fail.
        QCOMPARE(file->to_dict()["author"].get<std::string>(), std::string("Émilie Ørsted 山田"));
    }

    void equality_over_all_fields() {
        Json entry =
            js("{'path': '/d/a.wav', 'job_number': 3, 'author': 'A',"
               " 'work_type': 'T', 'status': 'DONE', 'created': '2025-03-14T09:26:53.5+01:00',"
               " 'completed': '2025-03-15', 'duration_s': 12, 'notes': 'n'}");
        const auto a = DictationFile::from_dict(entry);
        // The second record is read from the normal form of the first: '2025-03-15' has become
        // '2025-03-15T00:00:00' and '.5' has become '.500000'. The two must still be equal, so
        // equality rests on the parsed values and not on the spelling.
        const auto b = DictationFile::from_dict(a->to_dict());
        QVERIFY(a && b);
        QVERIFY(*a == *b);
        QCOMPARE(a->to_dict().dump(), b->to_dict().dump());

        // Each pair changes one of the nine members written by default, and the record must then
        // differ from the original. The created row removes nothing but the offset, so the same
        // clock time with and without +01:00 counts as different. A new member that takes part in
        // equality needs its own pair here.
        const std::pair<const char*, Json> changes[] = {
            {"path", "/d/b.wav"},   {"job_number", 4},  {"author", "B"},
            {"work_type", "U"},     {"status", "TODO"}, {"created", "2025-03-14T09:26:53.5"},
            {"completed", nullptr}, {"duration_s", 13}, {"notes", "m"}};
        for (const auto& [key, value] : changes) {
            Json other = entry;
            other[key] = value;
            const auto c = DictationFile::from_dict(other);
            // The key is passed as the failure message, to tell which member of the loop was
            // ignored by the comparison.
            QVERIFY2(c && *c != *a, key);
        }
    }
};

// The generated main sets up a core application without a GUI, so the tests run without a display.
// The moc output is included after the class because a Q_OBJECT class defined in a .cpp file needs
// its generated code in the same translation unit.
QTEST_GUILESS_MAIN(TestDictationRecord)
#include "tst_dictation_record.moc"
