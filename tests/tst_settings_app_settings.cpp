// The settings store as the rest of the program relies on it: the exact file it writes, how
// it reads damaged or older files, dotted keys, recent folders, geometry and failed saves.
#include "settings/app_settings.h"
#include "settings/recent_folders.h"
#include "support/default_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFloat16>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace orvalis;

// Runs the settings store against real files in a temporary folder. A typical test puts raw bytes
// at `_path` with write_file, builds an AppSettings on that path, which loads them at once, and
// compares the values or the whole tree with what is expected. It then often saves through set,
// save_geometry or RecentFolders and reads the bytes back. Most cases come in pairs, a `_data`
// slot that fills a table and a slot that QTest runs once for each row. init gives each run a
// fresh folder and path, so no run sees the files of another.
Q_DECLARE_METATYPE(orvalis::Json)
Q_DECLARE_METATYPE(std::optional<orvalis::Json>)
Q_DECLARE_METATYPE(orvalis::ChannelChoice)

namespace nlohmann {
// Lets a failed comparison show both trees.
char* toString(const orvalis::Json& value) {
    // QTest releases this text with delete[], which is what qstrdup's allocation needs. The copy
    // is needed because the string made by dump() is gone once the statement ends.
    return qstrdup(value.dump().c_str());
}
} // namespace nlohmann

namespace {

// Gives an empty array both for an empty file and for one that cannot be opened. Tests that must
// tell these apart ask QFileInfo::exists as well.
QByteArray read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent folders first, since `_path` lies in a folder that does not exist at the
// start of a test. The result of mkpath is not looked at: if the folder is lacking, the open below
// fails and the function returns false.
bool write_file(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Throws on malformed text, as nlohmann's parse does by default, so it serves for the expected
// values written in this file and not for the damaged input under test.
Json parse(const char* text) {
    return Json::parse(text);
}

// Comparing trees as text is stricter than comparing values: nlohmann holds Json(1) and Json(1.0)
// equal, while their texts are 1 and 1.0. The text also shows the order of the members, which
// these tests rely on.
QByteArray dump(const Json& value) {
    return QByteArray::fromStdString(value.dump());
}

// The older pedal form, with one device's numbers directly in the section. The store turns them
// into a record keyed by four hex digits each: 1972 is 0x07b4 and 272 is 0x0110, hence
// "07b4:0110". Several tests cut or change pieces of this text with replace, which does nothing
// when the piece is not found, so its spacing and wording must stay in step with them.
const char LEGACY_PEDAL[] = R"({"pedal": {"enabled": true, "vid": 1972, "pid": 272,
    "buttons": {"rewind": [1, 4], "play": [1, 2], "forward": [1, 8]}, "model": "RS27H/N"}})";

} // namespace

class TestAppSettings : public QObject {
    Q_OBJECT

private:
    // Holds everything a test writes. Assigning a new one in init destroys the previous object,
    // and QTemporaryDir removes its folder with it.
    std::unique_ptr<QTemporaryDir> _dir;
    // Where most tests keep the settings. Neither the file nor its parent folders exist until a
    // test or a save creates them.
    QString _path;

    // Makes a real folder, because the recent list shows only folders that exist on disk. A name
    // alone would be stored but not listed.
    QString folder(const QString& name) {
        const QString path = _dir->filePath(name);
        QDir().mkpath(path);
        return path;
    }

private slots:
    // QTest calls this before each test function and again before each row of a table, so a row
    // starts without the file, folders or pipes of the row before it.
    void init() {
        _dir = std::make_unique<QTemporaryDir>();
        QVERIFY(_dir->isValid());
        // Nothing here may reach the real user's settings.
        qputenv("HOME", _dir->path().toLocal8Bit());
        // Deliberately apart from the place derived from HOME, which is
        // .config/Orvalis/settings.json in the same temporary folder. A store that ignored the
        // path it was given would be caught by the tests that read this file back.
        _path = _dir->filePath(QStringLiteral("conf/Orvalis/settings.json"));
    }

    void config_path_data() {
        QTest::addColumn<bool>("windows");
        QTest::addColumn<QString>("appdata");
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("expected");
        // The second column holds an APPDATA value that must have no effect here: the path comes
        // from the home folder alone.
        QTest::newRow("linux") << false << "/ignored"
                               << "/home/anne"
                               << "/home/anne/.config/Orvalis/settings.json";
        QTest::newRow("windows, APPDATA set")
            << true << "C:/Users/anne/AppData/Roaming"
            << "C:/Users/anne"
            << "C:/Users/anne/AppData/Roaming/Orvalis/settings.json";
        // With no APPDATA the home folder takes its place directly, without a .config step in
        // between.
        QTest::newRow("windows, APPDATA unset") << true << ""
                                                << "C:/Users/anne"
                                                << "C:/Users/anne/Orvalis/settings.json";
    }
    void config_path() {
        QFETCH(bool, windows);
        QFETCH(QString, appdata);
        QFETCH(QString, home);
        QFETCH(QString, expected);
        // The platform and both folders are passed in, so the Windows rules are checked on Linux
        // as well and no environment variable has to be changed.
        QCOMPARE(AppSettings::config_path_for(windows, appdata, home), expected);
    }

    // The one test that builds the store without a path, so the path comes from the HOME set in
    // init. A missing file is an ordinary first start: defaults are returned and the disk is left
    // alone.
    void first_start_reads_defaults_and_writes_nothing() {
        AppSettings settings;
        QCOMPARE(settings.path(), _dir->filePath(QStringLiteral(".config/Orvalis/settings.json")));
        QCOMPARE(settings.get("pedal.enabled", false), Json(true));
        // The second argument of get is what comes back when the key is missing. It is 0 here,
        // unlike the real default of 3000, so the check shows that the value came from the store's
        // own defaults.
        QCOMPARE(settings.get("pedal.skip_ms", 0), Json(3000));
        QCOMPARE(settings.get("general.theme", ""), Json("light"));
        const Geometry g = settings.load_geometry();
        QCOMPARE(QList<int>({g.x, g.y, g.width, g.height}), QList<int>({100, 100, 1280, 800}));
        QVERIFY(RecentFolders(settings).folders().isEmpty());
        QVERIFY(!QFileInfo::exists(settings.path()));
        // Looks for the top folder too: reading must not even prepare the folders that a later
        // save will need.
        QVERIFY(!QFileInfo::exists(_dir->filePath(QStringLiteral(".config"))));
    }

    void first_save_writes_the_exact_file() {
        AppSettings settings(_path);
        // These four numbers are the default geometry, so saving them changes no value and the
        // file written is exactly the defaults.
        QVERIFY(settings.save_geometry(100, 100, 1280, 800));
        QCOMPARE(read_file(_path), test::default_settings_file());
        QVERIFY(settings.last_error().isEmpty());
    }

    void full_file_form() {
        // Starts from the older pedal form without its "enabled" member. The expected text below
        // therefore shows two things at once: the default true filled in at the head of the
        // section, and the device's numbers turned into a record under saved_profiles.
        QVERIFY(write_file(_path, QByteArray(LEGACY_PEDAL).replace("\"enabled\": true, ", "")));
        AppSettings settings(_path);
        QVERIFY(settings.set("general.author", QStringLiteral("Hélène Brûlé").toStdString()));
        QVERIFY(RecentFolders(settings).add(folder(QStringLiteral("Dictées été"))));
        QVERIFY(settings.set("extra", Json::array({1, "deux"})));
        // The three changes before this one each saved the file already. This last save must still
        // carry them all, and the negative x checks that a window left of the main screen is kept.
        QVERIFY(settings.save_geometry(-20, 40, 1400, 900));
        // Written out by hand so that the layout is fixed to the byte: two spaces per level, one
        // array element per line, known sections in the order of the defaults, the unknown "extra"
        // after "recent", and no line break at the end. `%1` stands for the folder, whose path
        // changes with each run.
        const QByteArray expected = QStringLiteral("{\n"
                                                   "  \"pedal\": {\n"
                                                   "    \"enabled\": true,\n"
                                                   "    \"skip_ms\": 3000,\n"
                                                   "    \"saved_profiles\": {\n"
                                                   "      \"07b4:0110\": {\n"
                                                   "        \"name\": \"RS27H/N\",\n"
                                                   "        \"vid\": 1972,\n"
                                                   "        \"pid\": 272,\n"
                                                   "        \"buttons\": {\n"
                                                   "          \"rewind\": [\n"
                                                   "            1,\n"
                                                   "            4\n"
                                                   "          ],\n"
                                                   "          \"play\": [\n"
                                                   "            1,\n"
                                                   "            2\n"
                                                   "          ],\n"
                                                   "          \"forward\": [\n"
                                                   "            1,\n"
                                                   "            8\n"
                                                   "          ]\n"
                                                   "        },\n"
                                                   "        \"hid_interface\": null\n"
                                                   "      }\n"
                                                   "    },\n"
                                                   "    \"play_mode\": \"toggle\"\n"
                                                   "  },\n"
                                                   "  \"general\": {\n"
                                                   "    \"author\": \"Hélène Brûlé\",\n"
                                                   "    \"auto_play\": false,\n"
                                                   "    \"theme\": \"light\",\n"
                                                   "    \"backstep_ms\": 0,\n"
                                                   "    \"backstep_grows\": false,\n"
                                                   "    \"output_device\": \"\",\n"
                                                   "    \"channels\": \"both\",\n"
                                                   "    \"boost_db\": 0\n"
                                                   "  },\n"
                                                   "  \"window\": {\n"
                                                   "    \"x\": -20,\n"
                                                   "    \"y\": 40,\n"
                                                   "    \"width\": 1400,\n"
                                                   "    \"height\": 900\n"
                                                   "  },\n"
                                                   "  \"recent\": [\n"
                                                   "    \"%1\"\n"
                                                   "  ],\n"
                                                   "  \"extra\": [\n"
                                                   "    1,\n"
                                                   "    \"deux\"\n"
                                                   "  ]\n"
                                                   "}")
                                        .arg(_dir->filePath(QStringLiteral("Dictées été")))
                                        .toUtf8();
        QCOMPARE(read_file(_path), expected);
        // Accents are written as themselves, never as escapes, and read back equal.
        QVERIFY(!read_file(_path).contains("\\u"));
        // A second store on the same file shows that nothing depends on what the first one held in
        // memory.
        AppSettings again(_path);
        QCOMPARE(again.get("general.author", ""), Json("Hélène Brûlé"));
        QCOMPARE(again.data(), settings.data());
    }

    // Each expected tree starts from the defaults and is changed by assignment. Json keeps
    // insertion order, so assigning a known member leaves it in its place and a new one goes to
    // the end, which is the order the loaded tree must have.
    void merge_over_defaults_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<Json>("expected");
        Json dark = AppSettings::DEFAULTS();
        dark["general"]["theme"] = "dark";
        QTest::newRow("only a general section")
            << QByteArray(R"({"general": {"theme": "dark"}})") << dark;
        // The file names "zeta" before "pedal" and "alpha" after it. In the result the known
        // sections come first in their usual order, then "zeta" and "alpha" in the order of the
        // file.
        Json unknown = AppSettings::DEFAULTS();
        unknown["pedal"]["enabled"] = false;
        unknown["zeta"] = 1;
        unknown["alpha"] = Json::object({{"b", 2}});
        QTest::newRow("unknown members after recent")
            << QByteArray(R"({"zeta": 1, "pedal": {"enabled": false}, "alpha": {"b": 2}})")
            << unknown;
        // "font" stands before "theme" in the file, yet ends up last in the section, because
        // "theme" already has its place from the defaults.
        Json inner = AppSettings::DEFAULTS();
        inner["general"]["theme"] = "dark";
        inner["general"]["font"] = "large";
        QTest::newRow("unknown member kept at the end of its section")
            << QByteArray(R"({"general": {"font": "large", "theme": "dark"}})") << inner;
        Json arrays = AppSettings::DEFAULTS();
        arrays["recent"] = Json::array({"/b", "/a"});
        arrays["pedal"]["saved_profiles"] = parse(R"({"33a2:0293": {"name": "RS"}})");
        QTest::newRow("arrays and nested objects") << QByteArray(R"({"recent": ["/b", "/a"],
                               "pedal": {"saved_profiles": {"33a2:0293": {"name": "RS"}}}})")
                                                   << arrays;
        // A null written in the file counts as a value and replaces the default. It is not read as
        // a missing member.
        Json nulled = AppSettings::DEFAULTS();
        nulled["general"]["theme"] = nullptr;
        QTest::newRow("null member") << QByteArray(R"({"general": {"theme": null}})") << nulled;
        // Sections of another kind than their default are ignored in favour of the default.
        QTest::newRow("sections of the wrong kind")
            << QByteArray(R"({"pedal": [1], "general": "dark", "window": 5, "recent": {"a": 1}})")
            << AppSettings::DEFAULTS();
        // The check on kinds goes one level deeper for this member: an array here gives way to the
        // empty object of the defaults, while the rest of the section is merged as usual.
        QTest::newRow("saved profiles not an object")
            << QByteArray(R"({"pedal": {"saved_profiles": ["07b4:0110"]}})")
            << AppSettings::DEFAULTS();
    }
    void merge_over_defaults() {
        QFETCH(QByteArray, file);
        QFETCH(Json, expected);
        QVERIFY(write_file(_path, file));
        AppSettings settings(_path);
        // Compared as text so that a member in the wrong place fails the row, as well as a wrong
        // value.
        QCOMPARE(dump(settings.data()), dump(expected));
        // A load never writes.
        QCOMPARE(read_file(_path), file);
    }

    void unknown_member_written_back_after_recent() {
        QVERIFY(write_file(_path, R"({"zeta": {"k": "v"}, "general": {"theme": "dark"}})"));
        AppSettings settings(_path);
        // Any change saves the whole tree, so setting one flag also writes out the unknown section
        // and the defaults the file lacked.
        QVERIFY(settings.set("general.auto_play", true));
        const QByteArray text = read_file(_path);
        QVERIFY(text.endsWith("  \"recent\": [],\n  \"zeta\": {\n    \"k\": \"v\"\n  }\n}"));
        // The file held only "theme", but "auto_play" is written before it: the order comes from
        // the defaults and not from the moment a member was set.
        QVERIFY(text.contains("\"auto_play\": true,\n    \"theme\": \"dark\",\n"));
    }

    // The positions count from 1 and name the first byte that cannot be accepted. For a text that
    // stops early this is one past the end: the truncated row holds 25 characters and reports
    // column 26.
    void bad_file_gives_defaults_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("reason");
        const QString not_object = QStringLiteral("le fichier ne contient pas un objet JSON");
        QTest::newRow("array") << QByteArray("[1, 2, 3]") << not_object;
        QTest::newRow("number") << QByteArray("42") << not_object;
        QTest::newRow("text") << QByteArray("\"dark\"") << not_object;
        QTest::newRow("null") << QByteArray("null") << not_object;
        QTest::newRow("truncated") << QByteArray("{\"general\": {\"theme\": \"da")
                                   << QStringLiteral("ligne 1, colonne 26 : le texte s'arrête "
                                                     "avant la fin");
        // The object itself is complete at column 30. After the space at 31, the stray letter at
        // 32 is enough to refuse the whole file, and the valid part before it is not used.
        QTest::newRow("trailing garbage")
            << QByteArray(R"({"general": {"theme": "dark"}} x)")
            << QStringLiteral("ligne 1, colonne 32 : « x » inattendu");
        QTest::newRow("trailing comma") << QByteArray("{\n  \"general\": {\"theme\": \"dark\"},\n}")
                                        << QStringLiteral("ligne 3, colonne 1 : « } » inattendu");
        // The "t" at column 1 could still begin the word true, so the error is reported at the "h"
        // in column 2.
        QTest::newRow("not json") << QByteArray("theme = dark")
                                  << QStringLiteral("ligne 1, colonne 2 : « h » inattendu");
        QTest::newRow("empty file") << QByteArray() << QStringLiteral("le fichier est vide");
        QTest::newRow("invalid UTF-8 in a text")
            << QByteArray("{\"general\": {\"theme\": \"dark\", \"author\": \"\xff\xfe\"}}")
            << QStringLiteral("ligne 1, colonne 42 : octet qui n'est pas de l'UTF-8");
        // The length is given explicitly because the bytes contain NULs, at which the constructor
        // would otherwise stop. The first byte, 0xff, cannot occur in UTF-8, so the fault is found
        // at column 1.
        QTest::newRow("UTF-16") << QByteArray("\xff\xfe{\0}\0", 6)
                                << QStringLiteral("ligne 1, colonne 1 : octet qui n'est pas de "
                                                  "l'UTF-8");
        // The visible text has 30 characters, so a length of 31 takes in the NUL that follows
        // them. It must be refused and not taken for the end of the text.
        QTest::newRow("NUL byte") << QByteArray("{\"general\": {\"theme\": \"dark\"}}\0", 31)
                                  << QStringLiteral("ligne 1, colonne 31 : octet nul");
        // 1e400 is well-formed JSON but beyond the largest double, about 1.8e308. The reported
        // column 23 is where the number begins.
        QTest::newRow("number out of range")
            << QByteArray("{\"pedal\": {\"skip_ms\": 1e400}}")
            << QStringLiteral("ligne 1, colonne 23 : nombre trop grand");
        // One object around 256 arrays makes 257 levels, the first depth over the limit of 256
        // named in the message.
        QTest::newRow("nesting of 257 levels")
            << "{\"x\": " + QByteArray(256, '[') + QByteArray(256, ']') + "}"
            << QStringLiteral("imbrication de plus de 256 niveaux");
        // Deep enough to exhaust the stack of a parser that recursed without a limit. It must end
        // in the same message as the row just above the limit.
        QTest::newRow("absurdly deep") << QByteArray(100000, '[') + QByteArray(100000, ']')
                                       << QStringLiteral("imbrication de plus de 256 niveaux");
    }
    // The defaults are in force, the typist is told why, and the damaged file is kept
    // beside the new one before anything replaces it.
    void bad_file_gives_defaults() {
        QFETCH(QByteArray, file);
        QFETCH(QString, reason);
        QVERIFY(write_file(_path, file));
        AppSettings settings(_path);
        QCOMPARE(dump(settings.data()), dump(AppSettings::DEFAULTS()));
        QCOMPARE(settings.unreadable_reason(), reason);
        // Loading alone leaves the damaged bytes where they are. They are set aside at the first
        // save, which comes next.
        QCOMPARE(read_file(_path), file);
        QVERIFY(settings.set("general.theme", "dark"));
        // The new file is built from the defaults plus the one change. Nothing is salvaged from
        // the damaged text, even in rows where part of it could be read.
        QCOMPARE(read_file(_path), test::default_settings_file().replace("\"light\"", "\"dark\""));
        const QString copy = _path + QStringLiteral(".illisible");
        // An empty file also has a reason and is also replaced, but no copy is made and
        // unreadable_copy() stays empty.
        if (file.isEmpty()) {
            // Nothing was there to keep.
            QVERIFY(!QFileInfo::exists(copy));
            QCOMPARE(settings.unreadable_copy(), QString());
        } else {
            QCOMPARE(settings.unreadable_copy(), copy);
            QCOMPARE(read_file(copy), file);
            // The copy may hold the user's data, so the read bits for the group and for others
            // must both be clear. The mask leaves the remaining permissions out of the comparison.
            QCOMPARE(QFileInfo(copy).permissions() &
                         (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                     QFileDevice::Permissions());
        }
        // Kept once: the next save writes no second copy.
        QVERIFY(settings.set("general.author", "Marie"));
        // The number is added when the plain name is taken, so a second copy would show up under
        // this name.
        QVERIFY(!QFileInfo::exists(_path + QStringLiteral(".illisible-2")));
    }

    // Calls keep_unreadable directly, without a save. With ".illisible" already taken, it goes on
    // to "-2", returns that name, and leaves the older copy as it was.
    void earlier_copies_are_not_overwritten() {
        QVERIFY(write_file(_path, "{,}"));
        QVERIFY(write_file(_path + QStringLiteral(".illisible"), "older"));
        AppSettings settings(_path);
        QCOMPARE(settings.keep_unreadable(), _path + QStringLiteral(".illisible-2"));
        QCOMPARE(read_file(_path + QStringLiteral(".illisible")), QByteArray("older"));
        QCOMPARE(read_file(_path + QStringLiteral(".illisible-2")), QByteArray("{,}"));
    }

    void copy_that_fails_keeps_the_file() {
#ifdef Q_OS_UNIX
        // Root is not bound by folder permissions, so the copy would succeed and the test would
        // have nothing to show.
        if (::geteuid() == 0)
            QSKIP("root writes in a read-only folder");
#endif
        QVERIFY(write_file(_path, "{,}"));
        AppSettings settings(_path);
        const QString folder = QFileInfo(_path).absolutePath();
        // Without write permission on the folder no new name can be created in it, so the copy
        // cannot be made. The save must then give up before it touches the damaged file, which is
        // still the sole holder of its content.
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        const bool saved = settings.set("general.theme", "dark");
        // Given back before the checks: a failing QVERIFY leaves the function at once, and the
        // temporary folder could then not be removed.
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner));
        QVERIFY(!saved);
        // The beginning of the message shows that the save stopped at keeping the old file, and
        // not at writing the new one.
        QVERIFY(settings.last_error().startsWith(QStringLiteral("le fichier illisible")));
        QCOMPARE(read_file(_path), QByteArray("{,}"));
    }

#ifdef Q_OS_UNIX
    // Read as a regular file only, and never past the cap: a pipe does not hold the start,
    // a link to a device does not fill the memory.
    void not_a_regular_file_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("named pipe") << QStringLiteral("pipe");
        QTest::newRow("link to /dev/zero") << QStringLiteral("zero");
        QTest::newRow("folder") << QStringLiteral("folder");
    }
    void not_a_regular_file() {
        QFETCH(QString, kind);
        // mkfifo and link do not create parent folders, so these must exist first.
        QDir().mkpath(QFileInfo(_path).absolutePath());
        if (kind == QStringLiteral("pipe"))
            QCOMPARE(::mkfifo(QFile::encodeName(_path).constData(), 0600), 0);
        else if (kind == QStringLiteral("zero"))
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), _path));
        else
            QVERIFY(QDir().mkpath(_path));
        // Reaching the next line is part of the test. A plain open of the pipe for reading would
        // wait for a writer, and none ever comes here; reading /dev/zero would never meet an end.
        AppSettings settings(_path);
        QCOMPARE(dump(settings.data()), dump(AppSettings::DEFAULTS()));
        QCOMPARE(settings.unreadable_reason(), QStringLiteral("ce n'est pas un fichier ordinaire"));
        // An empty name means that no copy was made: there is no file content here to keep.
        QCOMPARE(settings.keep_unreadable(), QString());
    }

    // Written as a file in the link's place: never through the link into the pipe.
    void link_to_a_pipe_is_replaced_by_the_file() {
        QDir().mkpath(QFileInfo(_path).absolutePath());
        const QString pipe = _dir->filePath(QStringLiteral("pipe"));
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        QVERIFY(QFile::link(pipe, _path));
        AppSettings settings(_path);
        QCOMPARE(settings.unreadable_reason(), QStringLiteral("ce n'est pas un fichier ordinaire"));
        QVERIFY(settings.set("general.theme", "dark"));
        // Must come before the read below. If the link were still there, this check ends the test,
        // whereas read_file would open the pipe and wait for a writer.
        QVERIFY(!QFileInfo(_path).isSymLink());
        QCOMPARE(read_file(_path), test::default_settings_file().replace("\"light\"", "\"dark\""));
        struct stat st {};
        // lstat looks at the entry without opening it, so it cannot block on the pipe. It shows
        // that the pipe itself was neither removed nor replaced.
        QCOMPARE(::lstat(QFile::encodeName(pipe).constData(), &st), 0);
        QVERIFY(S_ISFIFO(st.st_mode));
    }

    void unreadable_file_is_moved_aside() {
        // With root's rights the file would simply be read, and the reason checked below would not
        // arise.
        if (::geteuid() == 0)
            QSKIP("root reads every file");
        QVERIFY(write_file(_path, "{\"general\": {\"author\": \"Marie\"}}"));
        // Takes away every permission on the file while the folder stays writable. The content
        // cannot be read and copied, but the file can still be renamed, which needs rights on the
        // folder only.
        QVERIFY(QFile::setPermissions(_path, QFileDevice::Permissions()));
        AppSettings settings(_path);
        // Compared up to the bracket, since what follows it depends on the error met and is not
        // fixed by this test.
        QVERIFY(settings.unreadable_reason().startsWith(
            QStringLiteral("le fichier ne peut pas être lu (")));
        QVERIFY(settings.set("general.theme", "dark"));
        // The test needs read access again before it can compare the content under the new name.
        QVERIFY(QFile::setPermissions(_path + QStringLiteral(".illisible"),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QCOMPARE(read_file(_path + QStringLiteral(".illisible")),
                 QByteArray("{\"general\": {\"author\": \"Marie\"}}"));
    }

    void too_large_is_moved_aside() {
        QVERIFY(write_file(_path, "{}"));
        // Growing a file with truncate fills it with zeros without writing them, so this is quick.
        // One byte over the cap is the smallest size refused, and the size is reported even though
        // the zeros after "{}" would be an error of their own.
        QVERIFY(::truncate(QFile::encodeName(_path).constData(), AppSettings::MAX_FILE_BYTES + 1) ==
                0);
        AppSettings settings(_path);
        QCOMPARE(dump(settings.data()), dump(AppSettings::DEFAULTS()));
        QCOMPARE(settings.unreadable_reason(), QStringLiteral("le fichier dépasse 4 Mo"));
        QVERIFY(settings.set("general.theme", "dark"));
        // The whole file is kept, not just the part up to the cap.
        QCOMPARE(QFileInfo(_path + QStringLiteral(".illisible")).size(),
                 AppSettings::MAX_FILE_BYTES + 1);
        QCOMPARE(read_file(_path), test::default_settings_file().replace("\"light\"", "\"dark\""));
    }
#endif

    // Stands outside the Unix block, so other platforms check this case too, by its defaults alone
    // and without the wording of the reason.
    void unreadable_path_gives_defaults() {
        // A folder where the file should be cannot be read as one.
        QVERIFY(QDir().mkpath(_path));
        AppSettings settings(_path);
        QCOMPARE(dump(settings.data()), dump(AppSettings::DEFAULTS()));
    }

    void legacy_migration_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<Json>("profiles");
        const Json buttons = parse(R"({"rewind": [1, 4], "play": [1, 2], "forward": [1, 8]})");
        // Builds the expected record in the member order the store writes. "hid_interface" is
        // present even when the old form had none, and is then null.
        auto record = [&](const char* name, const Json& hid) {
            return Json::object({{"07b4:0110", Json::object({{"name", name},
                                                             {"vid", 1972},
                                                             {"pid", 272},
                                                             {"buttons", buttons},
                                                             {"hid_interface", hid}})}});
        };
        QTest::newRow("with model, no interface")
            << QByteArray(LEGACY_PEDAL) << record("RS27H/N", nullptr);
        // With no model to use as a name, the record is named after its own key. The next row
        // expects the same for an empty model.
        QByteArray no_model = LEGACY_PEDAL;
        no_model.replace(R"(, "model": "RS27H/N")", "");
        QTest::newRow("without model") << no_model << record("07b4:0110", nullptr);
        QByteArray empty_model = LEGACY_PEDAL;
        empty_model.replace("RS27H/N", "");
        QTest::newRow("empty model") << empty_model << record("07b4:0110", nullptr);
        // 0 is a real interface number and must come through as 0. A test for truth instead of
        // presence would turn it into null.
        QByteArray interface = LEGACY_PEDAL;
        interface.replace(R"("model")", R"("hid_interface": 0, "model")");
        QTest::newRow("interface 0") << interface << record("RS27H/N", 0);
        QByteArray bad_interface = LEGACY_PEDAL;
        bad_interface.replace(R"("model")", R"("hid_interface": "two", "model")");
        QTest::newRow("interface not a number") << bad_interface << record("RS27H/N", nullptr);

        // A record already stored under the same key wins whole: it keeps its single member, and
        // the old numbers are not merged into it.
        QByteArray existing = LEGACY_PEDAL;
        existing.replace(R"("enabled": true,)",
                         R"("saved_profiles": {"07b4:0110": {"name": "mine"}}, "enabled": true,)");
        QTest::newRow("existing record kept")
            << existing << parse(R"({"07b4:0110": {"name": "mine"}})");

        // Damages one piece of the old form. In each of these rows no record is made at all, since
        // without two positive whole numbers and an object of buttons there is no device to
        // describe.
        auto broken = [](const char* from, const char* to) {
            return QByteArray(LEGACY_PEDAL).replace(from, to);
        };
        QTest::newRow("vid zero") << broken("1972", "0") << Json::object();
        QTest::newRow("vid negative") << broken("1972", "-1972") << Json::object();
        QTest::newRow("pid missing") << broken(R"("pid": 272,)", "") << Json::object();
        QTest::newRow("pid a text") << broken("272", "\"272\"") << Json::object();
        QTest::newRow("vid a fraction") << broken("1972", "1972.5") << Json::object();
        QTest::newRow("buttons an array")
            << broken(R"({"rewind": [1, 4], "play": [1, 2], "forward": [1, 8]})", "[1, 4]")
            << Json::object();
    }
    void legacy_migration() {
        QFETCH(QByteArray, file);
        QFETCH(Json, profiles);
        QVERIFY(write_file(_path, file));
        AppSettings settings(_path);
        QCOMPARE(dump(settings.get("pedal.saved_profiles", nullptr)), dump(profiles));
        const Json pedal = settings.get("pedal", nullptr);
        // The old members must be gone from memory in every row, including those where they were
        // too damaged to become a record.
        for (const char* legacy : {"vid", "pid", "buttons", "hid_interface", "model"})
            QVERIFY2(!pedal.contains(legacy), legacy);
        QCOMPARE(pedal["enabled"], Json(true));
        // The file keeps the legacy form until the next save of any kind.
        QCOMPARE(read_file(_path), file);
        // The file still has its old form, so this second load converts it again and must arrive
        // at the same tree.
        AppSettings again(_path);
        QCOMPARE(dump(again.data()), dump(settings.data()));
        // An unrelated change, a recent folder, is used on purpose: whatever causes the save, the
        // converted form is what gets written.
        QVERIFY(RecentFolders(again).add(folder(QStringLiteral("a"))));
        const QByteArray saved = read_file(_path);
        QVERIFY(!saved.contains("\"model\""));
        QCOMPARE(dump(Json::parse(saved.toStdString())["pedal"]["saved_profiles"]), dump(profiles));
    }

    void get_by_dotted_key_data() {
        QTest::addColumn<QString>("key");
        // An empty optional stands for "no value found". The last row expects an optional that
        // holds a null, which is a different result: the member exists.
        QTest::addColumn<std::optional<Json>>("expected");
        QTest::newRow("plain value") << "general.theme" << std::optional<Json>("light");
        QTest::newRow("section") << "window"
                                 << std::optional<Json>(AppSettings::DEFAULTS()["window"]);
        QTest::newRow("array") << "recent" << std::optional<Json>(Json::array());
        // The path asks for a member of a text, and the next row for an element of an array by
        // number. Both count as not found, since a step goes through objects only.
        QTest::newRow("through a text") << "general.theme.size" << std::optional<Json>();
        QTest::newRow("through an array") << "recent.0" << std::optional<Json>();
        QTest::newRow("missing member") << "general.colour" << std::optional<Json>();
        QTest::newRow("missing section") << "extra.level" << std::optional<Json>();
        QTest::newRow("empty key") << "" << std::optional<Json>();
        QTest::newRow("null member") << "zeta" << std::optional<Json>(nullptr);
    }
    void get_by_dotted_key() {
        QFETCH(QString, key);
        QFETCH(std::optional<Json>, expected);
        QVERIFY(write_file(_path, R"({"zeta": null})"));
        AppSettings settings(_path);
        const std::optional<Json> value = settings.get(key.toStdString());
        QCOMPARE(value.has_value(), expected.has_value());
        // An empty optional must not be dereferenced, so the values are compared only where one is
        // expected.
        if (expected)
            QCOMPARE(*value, *expected);
        // With a default, the default stands exactly where no value is found.
        QCOMPARE(settings.get(key.toStdString(), 5), expected ? *expected : Json(5));
    }

    void set_by_dotted_key_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<Json>("value");
        QTest::addColumn<QString>("section");
        QTest::addColumn<Json>("expected");
        QTest::newRow("known member")
            << "general.auto_play" << Json(true) << "general"
            << parse(R"({"author": "", "auto_play": true, "theme": "light", "backstep_ms": 0,
                         "backstep_grows": false, "output_device": "", "channels": "both",
                         "boost_db": 0})");
        QTest::newRow("new nested section")
            << "extra.level.value" << Json(1) << "extra" << parse(R"({"level": {"value": 1}})");
        // Where get finds nothing, set makes room: the text "light" is replaced by an object, and
        // its old value is lost. The row after it does the same to the array of recent folders.
        QTest::newRow("through a text")
            << "general.theme.size" << Json(3) << "general"
            << parse(R"({"author": "", "auto_play": false, "theme": {"size": 3},
                         "backstep_ms": 0, "backstep_grows": false, "output_device": "",
                         "channels": "both", "boost_db": 0})");
        QTest::newRow("through an array")
            << "recent.first" << Json("/x") << "recent" << parse(R"({"first": "/x"})");
        QTest::newRow("whole section")
            << "recent" << Json::array({"/a"}) << "recent" << Json::array({"/a"});
    }
    void set_by_dotted_key() {
        QFETCH(QString, key);
        QFETCH(Json, value);
        QFETCH(QString, section);
        QFETCH(Json, expected);
        AppSettings settings(_path);
        QVERIFY(settings.set(key.toStdString(), value));
        QCOMPARE(settings.get(key.toStdString(), nullptr), value);
        QCOMPARE(dump(settings.get(section.toStdString(), nullptr)), dump(expected));
        // Written at once, new sections after recent.
        const Json file = Json::parse(read_file(_path).toStdString());
        QCOMPARE(dump(file), dump(settings.data()));
        // Collected by hand because comparing the file with the memory would not notice if both
        // had the same wrong order.
        std::vector<std::string> order;
        for (const auto& item : file.items())
            order.push_back(item.key());
        std::vector<std::string> expected_order{"pedal", "general", "window", "recent"};
        // "extra" is the one section in the table that the defaults lack, so the other rows must
        // leave the four known sections as they are.
        if (section == QLatin1String("extra"))
            expected_order.push_back("extra");
        QCOMPARE(order, expected_order);
    }

    // The skip step the player takes from the file, and the value the dialog's field shows.
    void skip_ms_values_data() {
        // "ms" is the value in use, "stored" the value for the dialog, and they differ in what
        // they accept. Use takes any number from above zero up to an hour and cuts a fraction, so
        // 1500.7 gives 1500. The stored value takes whole integers even out of that range, so
        // -3000 stays, while a float such as 2500.0 shows the default 3000.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("ms");
        QTest::addColumn<int>("stored");
        QTest::newRow("unset") << QByteArray() << 3000 << 3000;
        QTest::newRow("2000") << QByteArray("2000") << 2000 << 2000;
        QTest::newRow("500") << QByteArray("500") << 500 << 500;
        QTest::newRow("whole float") << QByteArray("2500.0") << 2500 << 3000;
        QTest::newRow("fraction") << QByteArray("1500.7") << 1500 << 3000;
        QTest::newRow("text") << QByteArray("\"4000\"") << 3000 << 3000;
        QTest::newRow("negative") << QByteArray("-3000") << 3000 << -3000;
        QTest::newRow("zero") << QByteArray("0") << 3000 << 0;
        // One millisecond over an hour, which is 3600000. It falls back to 3000 and is not held at
        // the limit.
        QTest::newRow("over an hour") << QByteArray("3600001") << 3000 << 3600001;
        // 4294967296 is 2^32, which would become 0 if it were cut to 32 bits. The range must be
        // checked on the wide number first, and both columns then give the default.
        QTest::newRow("beyond int") << QByteArray("4294967296") << 3000 << 3000;
        QTest::newRow("absurd") << QByteArray("1e30") << 3000 << 3000;
        QTest::newRow("null") << QByteArray("null") << 3000 << 3000;
    }
    void skip_ms_values() {
        QFETCH(QByteArray, json);
        QFETCH(int, ms);
        QFETCH(int, stored);
        // The "unset" row leaves its column empty and writes no file, so it reads the defaults of
        // a first start.
        if (!json.isEmpty())
            QVERIFY(write_file(_path, "{\"pedal\": {\"skip_ms\": " + json + "}}"));
        const AppSettings settings(_path);
        QCOMPARE(settings.value(setting::SKIP_MS), ms);
        QCOMPARE(settings.stored_skip_ms(), stored);
    }

    // Values of another kind than the documented one read as the default; a flag reads as
    // set only when the file holds the other real boolean.
    void typed_values_data() {
        QTest::addColumn<QByteArray>("general");
        QTest::addColumn<QByteArray>("pedal");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("author");
        QTest::addColumn<bool>("auto_play");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("defaults") << QByteArray("{}") << QByteArray("{}") << QStringLiteral("light")
                                  << QString() << false << true;
        QTest::newRow("set") << QByteArray(
                                    R"({"theme": "dark", "author": "Hélène", "auto_play": true})")
                             << QByteArray(R"({"enabled": false})") << QStringLiteral("dark")
                             << QStringLiteral("Hélène") << true << false;
        // The numbers are chosen against the defaults: 1 for a flag that is false and 0 for one
        // that is true. If numbers were taken as booleans, both flags would flip.
        QTest::newRow("wrong kinds")
            << QByteArray(R"({"theme": 1, "author": ["a"], "auto_play": 1})")
            << QByteArray(R"({"enabled": 0})") << QStringLiteral("light") << QString() << false
            << true;
        // "blue" comes back as it stands: the kind of the value is checked here, but not whether
        // such a theme exists.
        QTest::newRow("texts for flags") << QByteArray(R"({"theme": "blue", "auto_play": "true"})")
                                         << QByteArray(R"({"enabled": "false"})")
                                         << QStringLiteral("blue") << QString() << false << true;
    }
    void typed_values() {
        QFETCH(QByteArray, general);
        QFETCH(QByteArray, pedal);
        QVERIFY(write_file(_path, "{\"general\": " + general + ", \"pedal\": " + pedal + "}"));
        const AppSettings settings(_path);
        // QTEST fetches the named column itself and compares it with the value, which is why the
        // expected columns are not fetched above.
        QTEST(settings.value(setting::THEME), "theme");
        QTEST(settings.value(setting::AUTHOR), "author");
        QTEST(settings.value(setting::AUTO_PLAY), "auto_play");
        QTEST(settings.value(setting::PEDAL_ENABLED), "enabled");
    }

    // The back-step and the play pedal's mode, with their fallbacks.
    void workflow_values_data() {
        QTest::addColumn<QByteArray>("general");
        QTest::addColumn<QByteArray>("pedal");
        QTest::addColumn<int>("backstep_ms");
        QTest::addColumn<bool>("grows");
        QTest::addColumn<PedalPlayMode>("mode");
        QTest::newRow("defaults") << QByteArray("{}") << QByteArray("{}") << 0 << false
                                  << PedalPlayMode::Toggle;
        QTest::newRow("set") << QByteArray(R"({"backstep_ms": 1250, "backstep_grows": true})")
                             << QByteArray(R"({"play_mode": "hold"})") << 1250 << true
                             << PedalPlayMode::Hold;
        QTest::newRow("whole float")
            << QByteArray(R"({"backstep_ms": 500.0})") << QByteArray(R"({"play_mode": "toggle"})")
            << 500 << false << PedalPlayMode::Toggle;
        // Unlike the skip step, the back-step is brought to the nearest limit instead of its
        // default: 60000 becomes 5000, and -250 in the next row becomes 0.
        QTest::newRow("held within range")
            << QByteArray(R"({"backstep_ms": 60000})") << QByteArray("{}") << 5000 << false
            << PedalPlayMode::Toggle;
        QTest::newRow("negative") << QByteArray(R"({"backstep_ms": -250})") << QByteArray("{}") << 0
                                  << false << PedalPlayMode::Toggle;
        // The mode is matched with its exact letters, so "Hold" with a capital is unknown and
        // reads as the default Toggle.
        QTest::newRow("wrong kinds")
            << QByteArray(R"({"backstep_ms": "2000", "backstep_grows": "true"})")
            << QByteArray(R"({"play_mode": "Hold"})") << 0 << false << PedalPlayMode::Toggle;
        // 1.5e3 is parsed as a floating-point number although it is whole, and must still give
        // 1500.
        QTest::newRow("fraction, null")
            << QByteArray(R"({"backstep_ms": 1.5e3, "backstep_grows": null})")
            << QByteArray(R"({"play_mode": null})") << 1500 << false << PedalPlayMode::Toggle;
    }
    void workflow_values() {
        QFETCH(QByteArray, general);
        QFETCH(QByteArray, pedal);
        QVERIFY(write_file(_path, "{\"general\": " + general + ", \"pedal\": " + pedal + "}"));
        const AppSettings settings(_path);
        QTEST(settings.value(setting::BACKSTEP_MS), "backstep_ms");
        QTEST(settings.value(setting::BACKSTEP_GROWS), "grows");
        QTEST(settings.value(setting::PLAY_MODE), "mode");
    }

    // The audio options, with their fallbacks.
    void sound_values_data() {
        QTest::addColumn<QByteArray>("general");
        QTest::addColumn<ChannelChoice>("channels");
        QTest::addColumn<int>("boost");
        QTest::addColumn<QByteArray>("device");
        QTest::newRow("defaults") << QByteArray("{}") << ChannelChoice::Both << 0 << QByteArray();
        QTest::newRow("set") << QByteArray(R"({"channels": "left", "boost_db": 6,
                                               "output_device": "casque"})")
                             << ChannelChoice::Left << 6 << QByteArray("casque");
        QTest::newRow("right") << QByteArray(R"({"channels": "right"})") << ChannelChoice::Right
                               << 0 << QByteArray();
        // Held at the upper limit of 12. The negative row below ends at 0 in the same way, so the
        // boost can raise the sound but not lower it.
        QTest::newRow("held within range")
            << QByteArray(R"({"boost_db": 40})") << ChannelChoice::Both << 12 << QByteArray();
        // "Left" fails on its capital letter, the text "6" is not taken as a number, and the
        // number 3 is not taken as a device name.
        QTest::newRow("wrong kinds")
            << QByteArray(R"({"channels": "Left", "boost_db": "6", "output_device": 3})")
            << ChannelChoice::Both << 0 << QByteArray();
        QTest::newRow("negative") << QByteArray(R"({"boost_db": -3})") << ChannelChoice::Both << 0
                                  << QByteArray();
    }
    void sound_values() {
        QFETCH(QByteArray, general);
        QVERIFY(write_file(_path, "{\"general\": " + general + "}"));
        const AppSettings settings(_path);
        QTEST(settings.value(setting::CHANNELS), "channels");
        QTEST(settings.value(setting::BOOST_DB), "boost");
        QTEST(settings.value(setting::OUTPUT_DEVICE), "device");
    }

    // A file written before the back-step and the pedal mode existed reads as their
    // defaults, and its next save puts them after the members it had.
    void file_from_before_reads_as_the_defaults() {
        // The defaults as written now, with the theme changed, less the new members.
        const QByteArray now = test::default_settings_file().replace("\"light\"", "\"dark\"");
        // Takes the newer members out of today's text. The comma before each removed run goes too,
        // as the member ahead of it becomes the last of its section and the text must remain valid
        // JSON.
        const QByteArray before =
            QByteArray(now)
                .replace("{},\n    \"play_mode\": \"toggle\"\n", "{}\n")
                .replace("\"dark\",\n    \"backstep_ms\": 0,\n    \"backstep_grows\": false,\n"
                         "    \"output_device\": \"\",\n    \"channels\": \"both\",\n"
                         "    \"boost_db\": 0\n",
                         "\"dark\"\n");
        // replace changes nothing when its text is not found, for instance after a change in the
        // layout. This check keeps the test from running on a file that was never made older.
        QVERIFY(!before.contains("play_mode") && !before.contains("backstep") &&
                !before.contains("channels"));
        QVERIFY(write_file(_path, before));
        AppSettings settings(_path);
        QCOMPARE(settings.value(setting::BACKSTEP_MS), 0);
        QVERIFY(!settings.value(setting::BACKSTEP_GROWS));
        QCOMPARE(settings.value(setting::PLAY_MODE), PedalPlayMode::Toggle);
        QCOMPARE(settings.value(setting::CHANNELS), ChannelChoice::Both);
        QCOMPARE(settings.value(setting::BOOST_DB), 0);
        QVERIFY(settings.value(setting::OUTPUT_DEVICE).isEmpty());
        QCOMPARE(settings.value(setting::THEME), QStringLiteral("dark"));
        QCOMPARE(read_file(_path), before);
        // Saving without any change is enough to add the new members, because the tree in memory
        // has held them since the load.
        QVERIFY(settings.save());
        QCOMPARE(read_file(_path), now);
    }

    // A file written now, read by the rules of the store before these settings (its defaults
    // lacked them): every known value reads the same, and the new members are kept in their
    // places and written back.
    void file_written_now_reads_under_the_older_rules() {
        AppSettings settings(_path);
        QVERIFY(settings.set("general.backstep_ms", 1500));
        QVERIFY(settings.set("general.backstep_grows", true));
        QVERIFY(settings.set("pedal.play_mode", "hold"));
        QVERIFY(settings.set("general.theme", "dark"));
        const Json written = Json::parse(read_file(_path).toStdString());

        // Stands in for the older store: today's defaults without the members that were added
        // later. Merging the new file over it does what a load did under those defaults.
        Json older = AppSettings::DEFAULTS();
        older["pedal"].erase("play_mode");
        for (const char* key :
             {"backstep_ms", "backstep_grows", "output_device", "channels", "boost_db"})
            older["general"].erase(key);
        AppSettings::merge(older, written);
        // The texts can match only if the order matches as well. It does because the erased
        // members are the last of their sections, so merge appends them again exactly where the
        // file has them.
        QCOMPARE(dump(older), dump(written));
        QCOMPARE(older["general"]["theme"], Json("dark"));
        QCOMPARE(older["pedal"]["enabled"], Json(true));
        QCOMPARE(older["general"]["backstep_ms"], Json(1500));
        QCOMPARE(older["pedal"]["play_mode"], Json("hold"));
    }

    void saved_profiles_are_an_object() {
        AppSettings settings(_path);
        QCOMPARE(settings.value(setting::SAVED_PROFILES), Json::object());
        // set accepts the wrong kind and stores it. The typed reader is what guards its callers,
        // by giving an empty object in its place.
        QVERIFY(settings.set("pedal.saved_profiles", Json::array({1})));
        QCOMPARE(settings.value(setting::SAVED_PROFILES), Json::object());
        // The key is split at dots, so the colon belongs to the last step. The array left by the
        // call above is replaced by an object on the way, and its content is not carried over.
        QVERIFY(settings.set("pedal.saved_profiles.07b4:0111", parse(R"({"name": "RS27H/N"})")));
        QCOMPARE(settings.value(setting::SAVED_PROFILES),
                 parse(R"({"07b4:0111": {"name": "RS27H/N"}})"));
    }

    void geometry_replaces_the_window_section() {
        // Holds an unknown member and puts "height" before "x", so that a merge into the old
        // section would show in both the members and their order.
        QVERIFY(write_file(_path, R"({"window": {"maximized": true, "height": 700, "x": 5}})"));
        AppSettings settings(_path);
        QVERIFY(settings.save_geometry(10, 20, 1300, 810));
        QCOMPARE(dump(settings.get("window", nullptr)),
                 QByteArray(R"({"x":10,"y":20,"width":1300,"height":810})"));
        QVERIFY(read_file(_path).contains("  \"window\": {\n    \"x\": 10,\n    \"y\": 20,\n"
                                          "    \"width\": 1300,\n    \"height\": 810\n  },\n"));
        // Read through a new store, so that the numbers come from the file and not from the memory
        // of the one that saved them.
        const Geometry g = AppSettings(_path).load_geometry();
        QCOMPARE(QList<int>({g.x, g.y, g.width, g.height}), QList<int>({10, 20, 1300, 810}));
    }

    // Each member is judged alone: one that is missing or unusable takes its own default, and the
    // usable ones beside it are kept.
    void load_geometry_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("partial") << QByteArray(R"({"window": {"width": 1500}})")
                                 << QList<int>{100, 100, 1500, 800};
        QTest::newRow("negative position") << QByteArray(R"({"window": {"x": -1200, "y": -5}})")
                                           << QList<int>{-1200, -5, 1280, 800};
        QTest::newRow("members not integers")
            << QByteArray(R"({"window": {"x": "10", "y": 20.5, "width": null, "height": 900}})")
            << QList<int>{100, 100, 1280, 900};
        // 99999999999 is beyond the 2147483647 that an int of 32 bits can hold and falls back to
        // 100 instead of wrapping. The boolean true is not taken as 1.
        QTest::newRow("beyond int") << QByteArray(R"({"window": {"x": 99999999999, "y": true}})")
                                    << QList<int>{100, 100, 1280, 800};
        QTest::newRow("window not an object")
            << QByteArray(R"({"window": [1, 2, 3, 4]})") << QList<int>{100, 100, 1280, 800};
    }
    void load_geometry() {
        QFETCH(QByteArray, file);
        QFETCH(QList<int>, expected);
        QVERIFY(write_file(_path, file));
        const Geometry g = AppSettings(_path).load_geometry();
        QCOMPARE(QList<int>({g.x, g.y, g.width, g.height}), expected);
    }

    void recent_skips_missing_folders() {
        const QString a = folder(QStringLiteral("A"));
        const QString b = folder(QStringLiteral("B"));
        AppSettings settings(_path);
        QVERIFY(RecentFolders(settings).add(a));
        QVERIFY(RecentFolders(settings).add(b));
        // Adding A again moves it ahead of B, so the stored list is A, B at this point.
        QVERIFY(RecentFolders(settings).add(a));
        // A vanishes from the disk but not from the stored list. It is hidden when the list is
        // read, so it could appear again if the folder came back, as on a drive that is plugged in
        // again.
        QVERIFY(QDir(a).removeRecursively());
        QCOMPARE(RecentFolders(settings).folders(), QStringList{b});
        const QString c = folder(QStringLiteral("C"));
        QVERIFY(RecentFolders(settings).add(c));
        // The raw member shows what folders() hides: C is put in front, and the missing A keeps
        // its place before B.
        QCOMPARE(settings.get("recent", nullptr),
                 Json::array({c.toStdString(), a.toStdString(), b.toStdString()}));
        AppSettings reread(_path);
        QCOMPARE(RecentFolders(reread).folders(), QStringList({c, b}));
    }

    void recent_moves_an_entry_to_the_front() {
        AppSettings settings(_path);
        QStringList folders;
        for (const char* name : {"one", "two", "three"}) {
            // Mirrors the expected list, newest first. After the loop it is three, two, one.
            folders.prepend(folder(QString::fromLatin1(name)));
            QVERIFY(RecentFolders(settings).add(folders.first()));
        }
        QVERIFY(RecentFolders(settings).add(folders.last()));
        // Adding "one" again must move it from position 2 to the front, giving one, three, two,
        // with no second entry for it.
        folders.move(2, 0);
        QCOMPARE(RecentFolders(settings).folders(), folders);
    }

    void recent_keeps_the_newest_eight() {
        AppSettings settings(_path);
        QStringList folders;
        for (int i = 1; i <= 9; ++i) {
            folders.prepend(folder(QStringLiteral("dossier %1").arg(i)));
            QVERIFY(RecentFolders(settings).add(folders.first()));
        }
        // Nine folders were added, newest first, so the last entry is "dossier 1", the oldest, and
        // it is the one that must drop out.
        folders.removeLast();
        QCOMPARE(RecentFolders(settings).folders(), folders);
        // Counts the stored entries, as the list could also look right if the ninth were merely
        // hidden on reading.
        QCOMPARE(settings.get("recent", nullptr).size(), std::size_t(RecentFolders::MAX));
    }

    // The number counts the stored entries after one folder is added. Entries that are not texts
    // are dropped then, leaving 1, but an empty text is still a text: it stays in the file without
    // being listed, which makes 2.
    void recent_of_the_wrong_kind_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("stored_after_add");
        QTest::newRow("not an array") << QByteArray(R"({"recent": "/tmp"})") << 1;
        QTest::newRow("entries not texts")
            << QByteArray(R"({"recent": [1, null, {"a": 1}, ["x"]]})") << 1;
        QTest::newRow("empty text") << QByteArray(R"({"recent": [""]})") << 2;
    }
    void recent_of_the_wrong_kind() {
        QFETCH(QByteArray, file);
        QFETCH(int, stored_after_add);
        QVERIFY(write_file(_path, file));
        AppSettings settings(_path);
        QVERIFY(RecentFolders(settings).folders().isEmpty());
        const QString a = folder(QStringLiteral("A"));
        QVERIFY(RecentFolders(settings).add(a));
        QCOMPARE(RecentFolders(settings).folders(), QStringList{a});
        QCOMPARE(int(settings.get("recent", nullptr).size()), stored_after_add);
    }

    void failed_save_keeps_the_old_file_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("folder in place of the file") << "folder";
        QTest::newRow("file in place of the folder") << "file";
        QTest::newRow("write cut short") << "limit";
        QTest::newRow("read-only folder") << "readonly";
    }
    void failed_save_keeps_the_old_file() {
        QFETCH(QString, how);
        const QByteArray old_file = R"({"general": {"author": "Ancien"}})";
        QString path = _path;
        if (how == QLatin1String("folder")) {
            // A folder at the file's own path can be neither read as settings nor replaced by a
            // file.
            QVERIFY(QDir().mkpath(path));
        } else if (how == QLatin1String("file")) {
            QVERIFY(write_file(_dir->filePath(QStringLiteral("plain")), old_file));
            // "plain" is a file, so the folder "plain/Orvalis" cannot be created and the save
            // fails before there is anywhere to write.
            path = _dir->filePath(QStringLiteral("plain/Orvalis/settings.json"));
        } else {
            QVERIFY(write_file(path, old_file));
        }
        AppSettings settings(path);

        bool saved = true;
        if (how == QLatin1String("limit")) {
#ifdef Q_OS_UNIX
            // A size limit stops the writing part-way, as a full disk would.
            struct rlimit old_limit;
            QCOMPARE(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
            struct rlimit small = old_limit;
            // 64 bytes is far less than the settings take, so the write fails part-way. Only the
            // soft limit is lowered, because a process may raise that again up to the hard limit,
            // which is left alone.
            small.rlim_cur = 64;
            // Going over the limit raises SIGXFSZ, which ends the process by default. Once it is
            // ignored, the write reports an error instead, and that is what the store has to
            // handle.
            const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
            saved = settings.set("general.theme", "dark");
            // Put back before any check, since the limit holds for every file the process writes,
            // including a test log sent to a file.
            setrlimit(RLIMIT_FSIZE, &old_limit);
            std::signal(SIGXFSZ, old_handler);
#else
            QSKIP("needs a file size limit");
#endif
        } else if (how == QLatin1String("readonly")) {
#ifdef Q_OS_UNIX
            if (geteuid() == 0)
                QSKIP("permissions do not bind the administrator");
#endif
            // The file too: a writable file in a read-only folder is written in place.
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
            const QString dir = QFileInfo(path).absolutePath();
            // Reading and entering the folder stay allowed, so the old file can still be found,
            // but nothing new can be created beside it.
            QVERIFY(QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
            saved = settings.set("general.theme", "dark");
            // Restored before the checks below, so that a failing one does not leave a folder that
            // cannot be cleaned up.
            QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner);
        } else {
            saved = settings.set("general.theme", "dark");
        }

        QVERIFY(!saved);
        QVERIFY(!settings.last_error().isEmpty());
        // The change stays in memory for the rest of the run.
        QCOMPARE(settings.get("general.theme", ""), Json("dark"));
        // What must have survived depends on the row: the folder is still a folder, the file in
        // the way keeps its bytes, and in the other two rows the old settings are unchanged to the
        // byte.
        if (how == QLatin1String("folder"))
            QVERIFY(QFileInfo(path).isDir());
        else if (how == QLatin1String("file"))
            QCOMPARE(read_file(_dir->filePath(QStringLiteral("plain"))), old_file);
        else
            QCOMPARE(read_file(path), old_file);
        // Nothing half-written is left beside it.
        const QStringList left =
            QDir(QFileInfo(path).absolutePath())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // At most one entry may remain: the settings file, or the folder in its place. In the
        // "file" row the parent folder never came to exist and the list is empty. Hidden names are
        // included, as a temporary file may have one.
        QVERIFY2(left.size() <= 1, qPrintable(left.join(QLatin1Char(','))));

        // Once the cause is gone, the next save succeeds and clears the error.
        if (how == QLatin1String("limit") || how == QLatin1String("readonly")) {
            // The change is still in memory, so a plain save is enough. The other two rows are
            // left out because their obstacle is still in place.
            QVERIFY(settings.save());
            QVERIFY(settings.last_error().isEmpty());
            QCOMPARE(Json::parse(read_file(path).toStdString())["general"]["theme"], Json("dark"));
        }
    }

    void merge_replaces_arrays_and_recurses_into_objects() {
        // Covers the cases in one pass: "b" is absent from the second tree and stays, the array
        // [1, 2] becomes [3] without joining, the number under "d" gives way to an object, and "e"
        // and "g" are new and go to the end, "g" with its null.
        Json base = parse(R"({"a": {"b": 1, "c": [1, 2]}, "d": 2})");
        const Json over = parse(R"({"a": {"c": [3], "e": {"f": 1}}, "d": {"x": 1}, "g": null})");
        Json& result = AppSettings::merge(base, over);
        // Compares addresses: merge changes its first argument in place and returns that same
        // object, not a copy.
        QCOMPARE(&result, &base);
        QCOMPARE(dump(base),
                 QByteArray(R"({"a":{"b":1,"c":[3],"e":{"f":1}},"d":{"x":1},"g":null})"));
    }
};

// Runs the slots under a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestAppSettings)
#include "tst_settings_app_settings.moc"
