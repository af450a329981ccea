// The folder's list file: the bytes written, reading back, entries that are skipped or
// follow a moved folder, unreadable files, atomic replacement and the backup of an
// unreadable file.
#include "dictation/core/list_file.h"
#include "support/test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

using namespace orvalis;

namespace {

using test::q;
using test::read_file;

// The JSON in these tests is spelled with single quotes to keep the literals readable; q() turns
// them into double quotes. UTF-8 bytes are what the encoder and decoder work on.
QByteArray qb(const char* text) {
    return q(text).toUtf8();
}

// Returns false on a short write as well as on a failed open. The file closes when the helper
// returns, so a read that follows sees the whole content.
bool write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The date must be one that IsoDateTime::parse() accepts, since its result is dereferenced
// unchecked. Fields not set here keep the defaults of DictationFile.
std::shared_ptr<DictationFile> record(const QString& path, const char* created) {
    auto file = std::make_shared<DictationFile>(path);
    file->created = *IsoDateTime::parse(QString::fromLatin1(created));
    return file;
}

// The extra text goes in just before the closing brace, so it has to bring its own leading comma,
// as in ", 'status': 'DONE'". The three values are substituted in a single arg() call, so a
// percent sign in a path is not taken for a placeholder.
QString entry(const QString& path, const char* created = "2025-03-14T09:26:53",
              const char* extra = "") {
    return q("{'path': '%1', 'created': '%2'%3}").arg(path, QString::fromLatin1(created), q(extra));
}

// Joins the entries without line breaks, a layout the encoder does not produce, so the decoder is
// exercised on more than its own output.
QByteArray list_of(const QStringList& entries) {
    return (QLatin1Char('[') + entries.join(QLatin1Char(',')) + QLatin1Char(']')).toUtf8();
}

} // namespace

class TestDictationListFile : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;

    // Gives the absolute path without creating anything, so it also serves for files meant to be
    // missing.
    QString path(const QString& name) const { return _dir->filePath(name); }
    // Creates missing parent folders too: touch("ailleurs/b.wav") also leaves a folder "ailleurs",
    // which the moved-folder test relies on. The content is no real recording; the file just has
    // to exist.
    QString touch(const QString& name) const {
        const QString p = path(name);
        QDir().mkpath(QFileInfo(p).absolutePath());
        write_file(p, "RIFF");
        return p;
    }

private slots:
    void init() {
        _dir = std::make_unique<QTemporaryDir>();
        QVERIFY(_dir->isValid());
    }

    // With no record there is no line break either, so both platforms give the same bytes.
    void empty_list_is_two_characters() {
        QCOMPARE(ListFile::encode({}, Platform::Linux), QByteArray("[]"));
        QCOMPARE(ListFile::encode({}, Platform::Windows), QByteArray("[]"));
    }

    // The first record keeps its defaults and the second sets the remaining fields, so the
    // expected text fixes both the member order and how an unset value is written: null for the
    // completion date, empty text for the author.
    void written_byte_for_byte() {
        auto first =
            record(QStringLiteral("/dictées/Dictée-réunion.wav"), "2025-03-14T09:26:53.120458");
        auto second = record(QStringLiteral("/dictées/b.mp3"), "2025-03-14T09:00:00+01:00");
        second->job_number = 42;
        second->author = QStringLiteral("Dr Lefèvre");
        second->work_type = QStringLiteral("COURRIER");
        second->status = DictationStatus::DONE;
        second->completed = IsoDateTime::parse(u"2025-03-15T18:30:00");
        // Assigned as an integer and written as 12, while the untouched default is written as 0.0:
        // the kind of number survives encoding.
        second->duration_s = 12;
        // Holds a quote, a backslash, a line break and a tab, the characters that JSON text must
        // escape. Accented letters are expected as plain UTF-8, not as escapes.
        second->notes = QStringLiteral("dit \"urgent\"\\\n\tfin");

        const QByteArray expected = qb("[\n"
                                       "  {\n"
                                       "    'path': '/dictées/Dictée-réunion.wav',\n"
                                       "    'job_number': 0,\n"
                                       "    'author': '',\n"
                                       "    'work_type': 'GENERAL',\n"
                                       "    'status': 'TODO',\n"
                                       "    'created': '2025-03-14T09:26:53.120458',\n"
                                       "    'completed': null,\n"
                                       "    'duration_s': 0.0,\n"
                                       "    'notes': ''\n"
                                       "  },\n"
                                       "  {\n"
                                       "    'path': '/dictées/b.mp3',\n"
                                       "    'job_number': 42,\n"
                                       "    'author': 'Dr Lefèvre',\n"
                                       "    'work_type': 'COURRIER',\n"
                                       "    'status': 'DONE',\n"
                                       "    'created': '2025-03-14T09:00:00+01:00',\n"
                                       "    'completed': '2025-03-15T18:30:00',\n"
                                       "    'duration_s': 12,\n"
                                       "    'notes': 'dit \\'urgent\\'\\\\\\n\\tfin'\n"
                                       "  }\n"
                                       "]");
        QCOMPARE(ListFile::encode({first, second}, Platform::Linux), expected);

        QByteArray crlf = expected;
        // Only real line breaks change. The one in the notes is already escaped as a backslash and
        // an 'n', so it is the same on both platforms.
        crlf.replace("\n", "\r\n");
        QCOMPARE(ListFile::encode({first, second}, Platform::Windows), crlf);
        // The text ends at the closing bracket, without a final line end.
        QVERIFY(!crlf.endsWith('\n'));

        // Both line ends read back; only a.wav lies in the folder opened, so the first
        // entry follows it there and the second, whose file is nowhere, is dropped.
        const QString here = path(QStringLiteral("Dictée-réunion.wav"));
        QVERIFY(write_file(here, "RIFF"));
        for (const QByteArray& text : {expected, crlf}) {
            const auto result = ListFile::decode(text, _dir->path());
            QVERIFY(result.ok);
            QCOMPARE(result.files.size(), std::size_t(1));
            // The decoder put the path found in the opened folder into the record, so the original
            // takes the same path before the two are compared field by field.
            first->path = here;
            QVERIFY(*result.files[0] == *first);
        }
    }

    // The values are ones that a careless conversion would alter: microseconds with leading zeros,
    // a negative offset with a half hour, and a fractional duration.
    void reads_back_equal() {
        const QString a = touch(QStringLiteral("a.wav"));
        const QString b = touch(QStringLiteral("Dictée é.MP3"));
        auto first = record(a, "2025-03-14T09:26:53.000001");
        auto second = record(b, "2025-03-14T09:26:53-05:30");
        second->status = DictationStatus::SUSPENDED;
        second->duration_s = 0.5;
        second->job_number = 7;
        QString error;
        const QString db = path(ListFile::NAME());
        QVERIFY(ListFile::write(db, {first, second}, &error));
        const auto result = ListFile::read(db, _dir->path());
        QVERIFY(result.ok);
        QCOMPARE(result.files.size(), std::size_t(2));
        QVERIFY(*result.files[0] == *first);
        QVERIFY(*result.files[1] == *second);
        // Encoding what was read gives the file's own bytes, so opening and saving a list without
        // changes does not alter it.
        QCOMPARE(ListFile::encode(result.files), read_file(db));
    }

    void any_layout_is_read() {
        const QString a = touch(QStringLiteral("a.wav"));
        // A UTF-8 byte order mark, CR LF line ends, a tab and blanks around the entry, as a text
        // editor may leave them.
        const QByteArray text = "\xEF\xBB\xBF\r\n[ \r\n\t" + entry(a).toUtf8() + "\r\n ]\r\n";
        const auto result = ListFile::decode(text, _dir->path());
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(result.files.size(), std::size_t(1));
    }

    // The eight entries split three ways: three become records, four are kept as unread text, and
    // the one whose audio file is gone lands in neither list. The first entry for "c.wav" is
    // unreadable because of its status, and it does not stop the second from being accepted.
    void entries_skipped_or_dropped() {
        const QString a = touch(QStringLiteral("a.wav"));
        const QString c = touch(QStringLiteral("c.wav"));
        const QString d = touch(QStringLiteral("d.wav"));
        const QString gone = path(QStringLiteral("supprimé.wav"));
        const QByteArray text = list_of({
            entry(a),
            q("'not an entry'"),
            entry(gone),                                  // audio file deleted
            entry(c, "2025-03-14", ", 'status': 'todo'"), // unreadable status
            entry(c, "2025-03-14", ", 'job_number': 'A-17', 'author': 5, 'priority': 1"),
            entry(d, "hier"), // unreadable date
            q("{'created': '2025-03-14'}"),
            entry(d, "2025-03-14", ", 'status': 'DONE'"),
        });
        const auto result = ListFile::decode(text, _dir->path());
        QVERIFY(result.ok);
        QCOMPARE(result.files.size(), std::size_t(3));
        QCOMPARE(result.files[0]->path, a);
        QCOMPARE(result.files[1]->path, c);
        // A wrong type in a detail such as job_number or author costs that value alone. Status,
        // path and date are stricter: an unreadable one puts the whole entry among the unread.
        QCOMPARE(result.files[1]->job_number_text(), QString()); // wrongly typed, fell back
        QCOMPARE(result.files[2]->path, d);
        QCOMPARE(result.files[2]->status, DictationStatus::DONE);
        // What does not read is kept as it stands, for the next write.
        QCOMPARE(result.unread.size(), std::size_t(4));
        QCOMPARE(result.unread[0], qb("'not an entry'"));
        QCOMPARE(result.unread[3], qb("{'created': '2025-03-14'}"));
    }

    // Entries this version cannot read (a status of a newer version, a hand edit naming two
    // paths) are kept byte for byte and written back after the records, in any layout.
    void unread_entries_are_written_back_unchanged_data() {
        // The enum travels as an int in the data table and is cast back when the list is encoded.
        QTest::addColumn<int>("platform");
        QTest::newRow("LF") << int(Platform::Linux);
        QTest::newRow("CR LF") << int(Platform::Windows);
    }
    void unread_entries_are_written_back_unchanged() {
        QFETCH(int, platform);
        const QString a = touch(QStringLiteral("a.wav"));
        const QString b = touch(QStringLiteral("b.wav"));
        // The notes contain escaped quotes, brackets and braces, and the entry spans two lines.
        // Finding where it ends thus requires following JSON strings, not just counting brackets.
        // "b.wav" exists, so the status alone makes the entry unreadable.
        const QByteArray archived =
            qb("{'path': '%1', 'created': '2025-03-14', 'status': 'ARCHIVED',\n    'notes': "
               "'relu, voir \\'pièce [2]\\' {fin}'}")
                .replace("%1", b.toUtf8());
        // The second path names an existing file, so taking the last value would yield a record.
        // The entry must instead stay unread, unlike repeats of other members, where the later one
        // wins.
        const QByteArray two_paths = qb("{'path': '/ailleurs/x.wav', 'created': '2025-03-14', "
                                        "'path': '%1'}")
                                         .replace("%1", a.toUtf8());
        // Blanks and line ends around the commas vary on purpose; they belong to the layout and
        // must not end up in the kept text.
        const QByteArray text = "[\n" + entry(a).toUtf8() + ",  " + archived + ",\r\n" + two_paths +
                                " , 12.5, [1, [2]]]";
        const auto result = ListFile::decode(text, _dir->path());
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(result.files.size(), std::size_t(1));
        // The bytes run from the first to the last character of each entry, inner line break
        // included.
        const std::vector<QByteArray> kept{archived, two_paths, "12.5", "[1, [2]]"};
        QCOMPARE(result.unread, kept);
        // The second round has no records, which checks that the unread entries alone still form a
        // valid array without a stray leading comma.
        for (const DictationList& files : {result.files, DictationList{}}) {
            const QByteArray written =
                ListFile::encode(files, static_cast<Platform>(platform), result.unread);
            const auto again = ListFile::decode(written, _dir->path());
            QVERIFY2(again.ok, written.constData());
            QCOMPARE(again.files.size(), files.size());
            // Equal bytes after a CR LF write show that the platform's line ends apply to the
            // encoder's own lines and not inside kept entries. Equality also rules out an entry
            // being lost or doubled on a second pass.
            QCOMPARE(again.unread, kept);
        }
    }

    // The list is read from parser events, member by member; each entry must read as the
    // same entry parsed whole does.
    void streamed_entries_read_as_parsed_ones_data() {
        QTest::addColumn<QString>("entry");
        // These rows state no expected result, because parsing the same entry whole supplies it.
        // No audio file is created: parse_entries() is compared on reading alone, without the
        // lookup on disk that decode() does.
        QTest::newRow("plain") << q("{'path': 'a.wav', 'created': '2025-03-14T09:26:53'}");
        QTest::newRow("every member")
            << q("{'path': 'C:\\\\D\\\\b.wav', 'job_number': 12.0, 'author': 'Dr Ané', "
                 "'work_type': 'COURRIER', 'status': 'DONE', 'created': '2025-03-14', "
                 "'completed': '2025-03-15T10:00:00.5+01:00', 'duration_s': 61, "
                 "'notes': 'à rappeler', 'extra': [1, {'x': 2}]}");
        // A repeated member must replace the earlier value even when the new one is of the wrong
        // type. A reader that skipped the bad 'A' would keep job number 4, whereas in the whole
        // parse the 4 is already gone.
        QTest::newRow("later member wins")
            << q("{'path': 'a.wav', 'created': [], 'created': '2025-03-14', "
                 "'status': 'DONE', 'status': 'TODO', 'job_number': 4, 'job_number': 'A'}");
        // The scalar has to wipe out whatever the reader noted while passing through the earlier
        // array.
        QTest::newRow("container then scalar")
            << q("{'path': 'a.wav', 'created': '2025-03-14', 'completed': [1], 'completed': 0}");
        // The "completed" rows go through the JSON kinds in empty and filled form, since the two
        // readers must agree on which of them count as no date and which spoil the entry.
        QTest::newRow("completed empty array")
            << q("{'path': 'a.wav', 'created': '2025-03-14', 'status': 'DONE', 'completed': []}");
        QTest::newRow("completed empty object")
            << q("{'path': 'a.wav', 'created': '2025-03-14', 'completed': {}}");
        // The outer array holds one element and so is not empty, although the array inside it is.
        // A streaming reader must judge emptiness at the member's own depth.
        QTest::newRow("completed nested array")
            << q("{'path': 'a.wav', 'created': '2025-03-14', 'completed': [[]]}");
        // An empty name and a null value still make one member, so this object is not empty.
        QTest::newRow("completed object")
            << q("{'path': 'a.wav', 'created': '2025-03-14', 'completed': {'': null}}");
        QTest::newRow("completed false")
            << q("{'path': 'a.wav', 'created': '2025-03-14', 'completed': false}");
        QTest::newRow("completed true")
            << q("{'path': 'a.wav', 'created': '2025-03-14', 'completed': true}");
        QTest::newRow("completed null")
            << q("{'path': 'a.wav', 'created': '2025-03-14', 'completed': null}");
        QTest::newRow("completed zero float")
            << q("{'path': 'a.wav', 'created': '2025-03-14', 'completed': -0.0}");
        QTest::newRow("completed empty text")
            << q("{'path': 'a.wav', 'created': '2025-03-14', 'completed': ''}");
        QTest::newRow("status null")
            << q("{'path': 'a.wav', 'created': '2025-03-14', 'status': null}");
        QTest::newRow("path a number") << q("{'path': 5, 'created': '2025-03-14'}");
        QTest::newRow("path a container") << q("{'path': ['a.wav'], 'created': '2025-03-14'}");
        QTest::newRow("created a number") << q("{'path': 'a.wav', 'created': 20250314}");
        QTest::newRow("details wrongly typed")
            << q("{'path': 'a.wav', 'created': '2025-03-14', 'author': {'n': 1}, 'notes': [], "
                 "'work_type': null, 'duration_s': '61', 'job_number': true}");
        // The limits of 64-bit integers: the first is the largest unsigned value, 2^64 - 1, and
        // the second the smallest signed one, -2^63. They arrive as different parser events.
        QTest::newRow("large numbers")
            << q("{'path': 'a.wav', 'created': '2025-03-14', 'job_number': 18446744073709551615, "
                 "'duration_s': -9223372036854775808}");
        // The closing brackets inside the member must not be mistaken for the end of the entry.
        QTest::newRow("deep member")
            << q("{'path': 'a.wav', 'created': '2025-03-14', 'notes': [[[[{'a': [[]]}]]]]}");
        // Holds the same words as a valid entry, but as array elements; they must not be taken for
        // member names.
        QTest::newRow("not an object") << q("['path', 'a.wav', 'created', '2025-03-14']");
        QTest::newRow("a text") << q("'a.wav'");
    }
    void streamed_entries_read_as_parsed_ones() {
        QFETCH(QString, entry);
        const QByteArray text = "[" + entry.toUtf8() + "]";
        const auto streamed = ListFile::parse_entries(text, nullptr);
        QVERIFY(streamed);
        const auto whole = DictationFile::from_dict(Json::parse(text.toStdString()).at(0));
        // A null result from the whole parse means the entry was refused, and then the streamed
        // list must be empty as well.
        QCOMPARE(streamed->size(), std::size_t(whole ? 1 : 0));
        if (whole) {
            QVERIFY(*streamed->front() == *whole);
            // The dumped text is compared in addition to the fields, as it also shows how a number
            // is written, such as 61 or 61.0.
            QCOMPARE(streamed->front()->to_dict().dump(), whole->to_dict().dump());
        }
    }

    void entries_follow_a_moved_folder() {
        // The list was written when the folder was elsewhere; its files now lie here.
        const QString moved = touch(QStringLiteral("a.wav"));
        // This path still exists as recorded, so it must be left alone even though the opened
        // folder holds a file of the same name.
        const QString kept = touch(QStringLiteral("ailleurs/b.wav"));
        touch(QStringLiteral("b.wav")); // a same-named file does not capture an existing path
        const QByteArray text = list_of({
            entry(QStringLiteral("/ancien/chemin/a.wav"), "2025-03-14", ", 'status': 'DONE'"),
            entry(kept), entry(QStringLiteral("/ancien/chemin/absent.wav")),
            entry(QStringLiteral("/ancien/chemin/ailleurs")), // a name that is only a folder here
        });
        const auto result = ListFile::decode(text, _dir->path());
        QVERIFY(result.ok);
        // Four entries give three records: "absent.wav" is neither at its old path nor in the
        // opened folder.
        QCOMPARE(result.files.size(), std::size_t(3));
        QCOMPARE(result.files[0]->path, moved);
        QCOMPARE(result.files[0]->status, DictationStatus::DONE);
        QCOMPARE(result.files[1]->path, kept);
        // The lookup by name accepts whatever exists under that name, so a folder is enough to
        // keep the entry.
        QCOMPARE(result.files[2]->path, path(QStringLiteral("ailleurs")));
    }

    void one_record_per_file_data() {
        // Each entry: a path (relative names lie in the test folder, which holds ok.wav) and
        // its status; the expected records by status.
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<QStringList>("kept");
        // The first entry's path is gone, so it would follow its name to ok.wav. The second entry
        // names that file exactly and takes precedence, although it comes later.
        QTest::newRow("gone entry before the one naming the file")
            << QStringList{"/ailleurs/parti/ok.wav", "ok.wav"} << QStringList{"DONE", "SUSPENDED"}
            << QStringList{"SUSPENDED"};
        // The same pair in reverse order, so the outcome cannot depend on which entry is read
        // first.
        QTest::newRow("gone entry after the one naming the file")
            << QStringList{"ok.wav", "/ailleurs/parti/ok.wav"} << QStringList{"SUSPENDED", "DONE"}
            << QStringList{"SUSPENDED"};
        // Neither entry names the file exactly, so both lead to ok.wav by name and the earlier one
        // wins.
        QTest::newRow("two gone entries of the same name")
            << QStringList{"/ailleurs/un/ok.wav", "/ailleurs/deux/ok.wav"}
            << QStringList{"DONE", "SUSPENDED"} << QStringList{"DONE"};
        // Both claims are exact here; again the earlier one wins.
        QTest::newRow("the same path twice")
            << QStringList{"ok.wav", "ok.wav"} << QStringList{"DONE", "SUSPENDED"}
            << QStringList{"DONE"};
    }
    void one_record_per_file() {
        QFETCH(QStringList, paths);
        QFETCH(QStringList, statuses);
        QFETCH(QStringList, kept);
        const QString ok = touch(QStringLiteral("ok.wav"));
        QStringList entries;
        for (qsizetype i = 0; i < paths.size(); ++i) {
            // A leading slash marks a path to use as it stands; other names are placed in the test
            // folder.
            const QString shown = paths[i].startsWith(QLatin1Char('/')) ? paths[i] : path(paths[i]);
            entries << entry(shown, "2025-03-14",
                             qPrintable(QStringLiteral(", 'status': '%1'").arg(statuses[i])));
        }
        const auto result = ListFile::decode(list_of(entries), _dir->path());
        QVERIFY(result.ok);
        QStringList read;
        // The path is checked for every record kept, and the statuses then show which of the
        // competing entries survived.
        for (const auto& file : result.files) {
            QCOMPARE(file->path, ok);
            read << status_name(file->status);
        }
        QCOMPARE(read, kept);
    }

    // Two kinds of failure: text that is not valid JSON, and valid JSON whose top level is not an
    // array. Both must be refused, unlike a bad entry inside an array, which is merely set aside.
    void unreadable_files_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("not JSON") << QByteArray("ceci n'est pas du JSON");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("cut short") << QByteArray("[{\"path\": \"/a.wav\",");
        QTest::newRow("object") << qb("{'path': '/a.wav', 'created': '2025-03-14'}");
        QTest::newRow("text") << qb("'[]'");
        QTest::newRow("number") << QByteArray("3");
        QTest::newRow("null") << QByteArray("null");
        // C3 opens a two-byte UTF-8 sequence, but a '.' follows where a continuation byte is due.
        QTest::newRow("broken UTF-8") << QByteArray("[{\"path\": \"/a\xC3.wav\"}]");
        // The first array is complete and valid by itself, so a reader that stopped there would
        // accept the file.
        QTest::newRow("trailing text") << QByteArray("[] []");
    }
    void unreadable_files() {
        QFETCH(QByteArray, text);
        const QString db = path(ListFile::NAME());
        QVERIFY(write_file(db, text));
        const auto result = ListFile::read(db, _dir->path());
        QVERIFY(!result.ok);
        QVERIFY(!result.error.isEmpty());
        // A refused file yields no records, not even those read before the damage.
        QVERIFY(result.files.empty());
    }

    // The warning says in French where the file is damaged, as an editor shows it.
    void damage_is_told_by_line_and_column_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error");
        // Lines and columns count from 1. The second line has 20 characters: two blanks, eight for
        // the brace, name and colon, one blank, eight for the value and the comma. The text stops
        // just after them, at column 21. Reaching the end has its own wording, apart from damage
        // in the middle.
        QTest::newRow("cut short")
            << QByteArray("[\n  {\"path\": \"/a.wav\",")
            << "le fichier s'arrête avant la fin de la liste (ligne 2, colonne 21) ; il est "
               "incomplet.";
        // The position is that of the closing bracket, where another entry was due after the
        // comma, not that of the comma itself.
        QTest::newRow("a comma too many")
            << QByteArray("[\n  {\"path\": \"/é.wav\"},\n]")
            << "le fichier est endommagé ligne 3, colonne 1 : ce n'est plus du texte JSON "
               "valide à cet endroit.";
        QTest::newRow("not JSON")
            << QByteArray("ceci n'est pas du JSON")
            << "le fichier est endommagé ligne 1, colonne 1 : ce n'est plus du texte JSON "
               "valide à cet endroit.";
    }
    void damage_is_told_by_line_and_column() {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        const auto result = ListFile::decode(text, _dir->path());
        QVERIFY(!result.ok);
        QCOMPARE(result.error, error);
    }

    void file_that_cannot_be_opened() {
        auto result = ListFile::read(path(QStringLiteral("absent.json")), _dir->path());
        QVERIFY(!result.ok);
        QVERIFY(!result.error.isEmpty());
        // A folder under the list's name exists but cannot be read as a file, a different failure
        // from a missing one.
        QVERIFY(QDir().mkdir(path(ListFile::NAME())));
        result = ListFile::read(path(ListFile::NAME()), _dir->path());
        QVERIFY(!result.ok);
    }

    // At 200000 levels, a parser that calls itself for each level could exhaust the stack. The
    // test accepts either outcome, provided a refusal comes with a reason.
    void deep_nesting_is_read_without_a_crash() {
        const QByteArray text = QByteArray(200000, '[') + QByteArray(200000, ']');
        const auto result = ListFile::decode(text, _dir->path());
        // Either refused with a reason or read as an array holding no entry.
        QVERIFY(result.ok || !result.error.isEmpty());
        QVERIFY(result.files.empty());
    }

    void write_replaces_the_whole_file() {
        const QString db = path(ListFile::NAME());
        // The old content is far longer than the two bytes that replace it, so writing over it
        // without truncation would leave a visible tail.
        QVERIFY(write_file(db, QByteArray(5000, 'x')));
        QString error;
        QVERIFY(ListFile::write(db, {}, &error));
        QCOMPARE(read_file(db), QByteArray("[]"));
        // Hidden files are included so that a leftover temporary file would show up beside the
        // list.
        QCOMPARE(QDir(_dir->path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{ListFile::NAME()});
    }

    void failed_write_leaves_the_previous_file_whole() {
        const QString a = touch(QStringLiteral("a.wav"));
        DictationList files;
        // Twenty records take well over the 1000 bytes allowed below, so the write is certain to
        // hit the limit.
        for (int i = 0; i < 20; ++i)
            files.push_back(record(a, "2025-03-14T09:26:53"));
        const QString db = path(ListFile::NAME());
        const QByteArray previous = ListFile::encode({files[0]});
        QVERIFY(write_file(db, previous));

        // A file size limit makes the write fail part-way, as a full disk would.
        rlimit old_limit{};
        QVERIFY(getrlimit(RLIMIT_FSIZE, &old_limit) == 0);
        // By default this signal ends the process when the limit is passed. Ignored, it lets the
        // write call return an error that the code under test can handle.
        const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_limit;
        // Only the soft limit is lowered. The hard limit stays, so the old value can be put back
        // without special rights.
        limit.rlim_cur = 1000;
        QVERIFY(setrlimit(RLIMIT_FSIZE, &limit) == 0);
        QString error;
        // The result is stored and checked later: a failing QVERIFY would return at once and leave
        // the limit and the signal setting in force for the remaining tests.
        const bool written = ListFile::write(db, files, &error);
        setrlimit(RLIMIT_FSIZE, &old_limit);
        std::signal(SIGXFSZ, old_handler);

        QVERIFY(!written);
        QVERIFY(!error.isEmpty());
        QCOMPARE(read_file(db), previous);
        // Besides the audio file only the list remains, so the partly written data was removed
        // after the failure.
        QCOMPARE(QDir(_dir->path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList({ListFile::NAME(), QStringLiteral("a.wav")}));
    }

    // The missing parent folder is not created; the write fails and gives a reason.
    void write_into_a_missing_folder_fails() {
        QString error;
        QVERIFY(!ListFile::write(path(QStringLiteral("absent/.orvalis.json")), {}, &error));
        QVERIFY(!error.isEmpty());
    }

    // The backup is a copy: the list stays in place with its content, and the returned path tells
    // where the copy went. An empty path means failure.
    void backup_keeps_the_unreadable_file() {
        const QString db = path(ListFile::NAME());
        QVERIFY(write_file(db, "pas du JSON"));
        QString error;
        const QString first = ListFile::keep_backup(db, &error);
        QCOMPARE(first, db + QStringLiteral(".illisible"));
        QCOMPARE(read_file(first), QByteArray("pas du JSON"));
        QCOMPARE(read_file(db), QByteArray("pas du JSON"));

        // An earlier backup is never overwritten.
        QVERIFY(write_file(db, "autre"));
        const QString second = ListFile::keep_backup(db, &error);
        // Numbering starts at 2, as the first backup carries the plain suffix.
        QCOMPARE(second, db + QStringLiteral(".illisible-2"));
        QCOMPARE(read_file(first), QByteArray("pas du JSON"));
        QCOMPARE(read_file(second), QByteArray("autre"));

        QVERIFY(ListFile::keep_backup(path(QStringLiteral("absent")), &error).isEmpty());
        QVERIFY(!error.isEmpty());
    }

    // The copy is for its owner alone, whatever the list's own mode, and only a regular file
    // is ever copied: a link's target stays where it is.
    void backup_is_private_and_of_a_regular_file_only() {
        const QString db = path(ListFile::NAME());
        QVERIFY(write_file(db, "pas du JSON"));
        // The list is made readable by group and others, so a copy that took over its mode would
        // fail the check below.
        QVERIFY(QFile::setPermissions(db, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ReadGroup | QFileDevice::ReadOther));
        QString error;
        const QString copy = ListFile::keep_backup(db, &error);
        QVERIFY2(!copy.isEmpty(), qPrintable(error));
        // The mask keeps the read and write bits of group and others; the result must be zero.
        QCOMPARE(QFileInfo(copy).permissions() &
                     (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                      QFileDevice::WriteOther),
                 QFileDevice::Permissions());

        // The link's target lies in a second temporary folder, outside the one holding the list.
        QTemporaryDir elsewhere;
        const QString secret = elsewhere.filePath(QStringLiteral("id_ed25519"));
        QVERIFY(write_file(secret, "clé"));
        const QString link = path(QStringLiteral("lien.json"));
        QVERIFY(QFile::link(secret, link));
        QVERIFY(ListFile::keep_backup(link, &error).isEmpty());
        // The refusal must come before a backup file is created, so that no empty one is left
        // behind.
        QVERIFY(!QFileInfo::exists(link + QStringLiteral(".illisible")));
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("dossier.json"))));
        QVERIFY(QDir().mkdir(path(QStringLiteral("dossier.json"))));
        // A directory is refused as well: it is not a regular file.
        QVERIFY(ListFile::keep_backup(path(QStringLiteral("dossier.json")), &error).isEmpty());
    }
};

// No widget is involved, so a QCoreApplication is enough and the tests run without a display.
QTEST_GUILESS_MAIN(TestDictationListFile)
#include "tst_dictation_list_file.moc"
