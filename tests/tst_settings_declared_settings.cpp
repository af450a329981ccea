// The declared settings: each one's default is the one DEFAULTS holds, a stored value reads
// by its declaration's rule (bounds, kinds, names), and a store through a declaration writes
// what a store by the key always wrote.
#include "settings/app_settings.h"
#include "settings/declared_settings.h"

#include <QFile>
#include <QFloat16>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace orvalis;

namespace {

// One declaration, its values seen as the file holds them.
struct Declared {
    // Dotted path of the setting, such as general.global_shortcuts; it serves as store key, as row
    // name and, through pointer(), as the place in the JSON.
    std::string key;
    Json fallback;
    std::function<Json(const AppSettings&)> read;
    // Stores what the declaration reads from the value.
    std::function<bool(AppSettings&, const Json&)> store;
};

// Erases the value type, so that bool, int and text settings fit one table column. The two lambdas
// keep a reference to the setting, not a copy: pass one that outlives every row built from it,
// never a temporary.
template <typename T> Declared declared(const Setting<T>& setting) {
    return {setting.path(), setting.to_json(setting.fallback()),
            [&setting](const AppSettings& settings) {
                return setting.to_json(settings.value(setting));
            },
            [&setting](AppSettings& settings, const Json& value) {
                // The value goes through the declaration's own reading first, so what gets stored
                // is already bounded or defaulted: a boost of 40 would be stored as 12.
                return settings.set(setting, setting.read(value));
            }};
}

// The command must be one of SHORTCUT_COMMANDS: for the others global_shortcut() gives a null
// pointer, which is dereferenced here unchecked.
Declared shortcut(RemoteCommand command) {
    return declared(*setting::global_shortcut(command));
}

// Turns general.global_shortcuts into /general/global_shortcuts. Each dot becomes a level, so a
// member whose own name holds a dot, a slash or a tilde cannot be reached this way.
Json::json_pointer pointer(const std::string& key) {
    std::string path = "/" + key;
    for (char& c : path) {
        if (c == '.')
            c = '/';
    }
    return Json::json_pointer(path);
}

// A file that cannot be opened gives the same empty array as an empty file.
QByteArray read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// WriteOnly empties an existing file first. The file is closed when the function returns, so the
// bytes are out of the buffer before an AppSettings opens the same path.
bool write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// Lets QTest carry the type through addColumn and QFETCH. The macro has to stand at global scope,
// after the complete type.
Q_DECLARE_METATYPE(Declared)
Q_DECLARE_METATYPE(orvalis::Json)

namespace nlohmann {
// QCOMPARE finds this by argument-dependent lookup, which is why it sits in the namespace of the
// JSON library rather than in orvalis. Without it a failed comparison would not show the two
// values. QTest frees the result with delete[], which matches qstrdup.
char* toString(const orvalis::Json& value) {
    return qstrdup(value.dump().c_str());
}
} // namespace nlohmann

// QTest runs each private slot as a test and takes its rows from the slot of the same name ending
// in _data. The helpers stay outside the slots so that they are not run as tests.
class TestDeclaredSettings : public QObject {
    Q_OBJECT

private:
    // Replaced by init() before each row; the directory it held before is deleted with its files.
    std::unique_ptr<QTemporaryDir> _dir;

    QString path(const char* name) const { return _dir->filePath(QString::fromUtf8(name)); }

    // Every declaration, in the order of the file, and whether DEFAULTS holds it.
    static std::vector<std::pair<Declared, bool>> every_declaration() {
        std::vector<std::pair<Declared, bool>> all;
        // The flag tells whether the key is expected in DEFAULTS. It decides which way the default
        // test checks, and whether every_default_is_declared() counts the key.
        const auto row = [&all](const Declared& d, bool in_defaults) {
            all.emplace_back(d, in_defaults);
        };
        // The rows marked true follow the order of the members in DEFAULTS, which
        // every_default_is_declared() compares as it stands. Put a new setting at its place, not
        // at the end.
        row(declared(setting::PEDAL_ENABLED), true);
        row(declared(setting::SKIP_MS), true);
        row(declared(setting::SAVED_PROFILES), true);
        row(declared(setting::PLAY_MODE), true);
        row(declared(setting::AUTHOR), true);
        row(declared(setting::AUTO_PLAY), true);
        row(declared(setting::THEME), true);
        row(declared(setting::BACKSTEP_MS), true);
        row(declared(setting::BACKSTEP_GROWS), true);
        row(declared(setting::OUTPUT_DEVICE), true);
        row(declared(setting::CHANNELS), true);
        row(declared(setting::BOOST_DB), true);
        row(declared(setting::WINDOW_X), true);
        row(declared(setting::WINDOW_Y), true);
        row(declared(setting::WINDOW_WIDTH), true);
        row(declared(setting::WINDOW_HEIGHT), true);
        row(declared(setting::RECENT), true);
        row(declared(setting::GLOBAL_SHORTCUTS_ENABLED), false);
        for (const RemoteCommand command : SHORTCUT_COMMANDS)
            row(shortcut(command), false);
        return all;
    }

    static void declarations_table() {
        QTest::addColumn<Declared>("setting");
        QTest::addColumn<bool>("in_defaults");
        for (const auto& [declared_setting, in_defaults] : every_declaration())
            QTest::newRow(declared_setting.key.c_str()) << declared_setting << in_defaults;
    }

private slots:
    // Runs before each data row, not just once per test, so no row sees a file left by another. If
    // the check fails, the test itself is not run.
    void init() {
        _dir = std::make_unique<QTemporaryDir>();
        QVERIFY(_dir->isValid());
    }

    // A declaration's default is the member DEFAULTS holds, and what a store without a file
    // reads; those kept out of DEFAULTS leave no member there.
    void default_is_that_of_DEFAULTS_data() { declarations_table(); }
    void default_is_that_of_DEFAULTS() {
        QFETCH(Declared, setting);
        QFETCH(bool, in_defaults);
        const Json& defaults = AppSettings::DEFAULTS();
        // Asking by pointer gives false as well when a level above is missing, so it needs no
        // guard, unlike at() below, which throws on an absent key.
        QCOMPARE(defaults.contains(pointer(setting.key)), in_defaults);
        if (in_defaults)
            QCOMPARE(defaults.at(pointer(setting.key)), setting.fallback);
        // Nothing writes this file and the directory is new, so the value read can come only from
        // the fallback.
        const AppSettings settings(path("missing.json"));
        QCOMPARE(setting.read(settings), setting.fallback);
    }

    // No member of DEFAULTS goes without a declaration, in the order of the file.
    void every_default_is_declared() {
        std::vector<std::string> keys;
        for (const auto& [section, members] : AppSettings::DEFAULTS().items()) {
            // A top-level member that is no object is a key by itself. For a section just one
            // level is opened: a member that is itself an object, even an empty one, gives a
            // single key.
            if (!members.is_object()) {
                keys.push_back(section);
                continue;
            }
            for (const auto& [name, value] : members.items())
                keys.push_back(section + "." + name);
        }
        std::vector<std::string> declared_keys;
        for (const auto& [declared_setting, in_defaults] : every_declaration()) {
            if (in_defaults)
                declared_keys.push_back(declared_setting.key);
        }
        // Compares length, content and order, so a missing, a surplus or a misplaced declaration
        // fails.
        QCOMPARE(declared_keys, keys);
    }

    // What a stored value reads as: the default for one of another kind, a number beyond the
    // bounds held at the bound or refused, whichever each setting always did.
    void reads_by_its_rule_data() {
        QTest::addColumn<Declared>("setting");
        // Where the value is stored: the setting's key unless said.
        QTest::addColumn<QByteArray>("at");
        QTest::addColumn<Json>("stored");
        QTest::addColumn<Json>("expected");
        const auto row = [](const char* name, const Declared& d, const Json& stored,
                            const Json& expected, const char* at = nullptr) {
            QTest::newRow(name) << d << QByteArray(at ? at : d.key.c_str()) << stored << expected;
        };
        const Declared enabled = declared(setting::PEDAL_ENABLED);
        row("enabled false", enabled, false, false);
        // The default is true while 0 would convert to false, so this row tells a refusal from a
        // conversion. The text below works the same way.
        row("enabled of another kind", enabled, 0, true);
        row("enabled as text", enabled, "false", true);

        const Declared skip = declared(setting::SKIP_MS);
        row("skip in range", skip, 2000, 2000);
        row("skip fraction dropped", skip, 1500.7, 1500);
        row("skip at the upper bound", skip, 3600000, 3600000);
        row("skip beyond refused", skip, 3600001, 3000);
        // Cutting the fraction first would give 3600000, which is allowed. The bounds are
        // therefore checked on the number as stored, before the fraction is dropped.
        row("skip beyond by a fraction refused", skip, 3600000.5, 3000);
        row("skip below refused", skip, 0, 3000);
        row("skip negative refused", skip, -3000, 3000);
        row("skip beyond int refused", skip, 4294967296LL, 3000);
        row("skip as text", skip, "4000", 3000);
        row("skip null", skip, nullptr, 3000);

        const Declared profiles = declared(setting::SAVED_PROFILES);
        // The key in the rows below spells vid and pid as four hexadecimal digits each: 1972 is
        // 07b4 and 272 is 0110.
        const Json record = {{"name", "RS27H/N"}, {"vid", 1972}, {"pid", 272}};
        row("profiles", profiles, Json{{"07b4:0110", record}}, Json{{"07b4:0110", record}});
        row("profiles as an array", profiles, Json::array({1}), Json::object());

        const Declared mode = declared(setting::PLAY_MODE);
        row("mode hold", mode, "hold", "hold");
        // Names match by exact case; one that is not known gives the default, as it does for the
        // channels.
        row("mode of another case", mode, "Hold", "toggle");
        row("mode of another kind", mode, 1, "toggle");

        const Declared author = declared(setting::AUTHOR);
        row("author", author, "Hélène", "Hélène");
        row("author kept with its spaces", author, " Anne ", " Anne ");
        row("author of another kind", author, Json::array({"a"}), "");

        row("auto play", declared(setting::AUTO_PLAY), true, true);
        row("auto play as a number", declared(setting::AUTO_PLAY), 1, false);

        const Declared theme = declared(setting::THEME);
        row("theme dark", theme, "dark", "dark");
        // Unlike the mode, the theme is not checked against a list of names: any text is kept.
        row("theme unknown kept", theme, "blue", "blue");
        row("theme of another kind", theme, 1, "light");

        const Declared backstep = declared(setting::BACKSTEP_MS);
        row("backstep in range", backstep, 1250, 1250);
        row("backstep whole float", backstep, 500.0, 500);
        // Whole numbers out of range are held at 0 or 5000, where the skip would fall back to its
        // default.
        row("backstep held at the upper bound", backstep, 60000, 5000);
        row("backstep held at the lower bound", backstep, -250, 0);
        row("backstep fraction refused", backstep, 500.5, 0);
        // A whole number, yet too large for an int: it gives the default 0 and not the bound 5000,
        // so this refusal comes before the bounds are applied.
        row("backstep beyond int refused", backstep, 1e10, 0);
        row("backstep as text", backstep, "2000", 0);

        row("grows", declared(setting::BACKSTEP_GROWS), true, true);
        row("grows as text", declared(setting::BACKSTEP_GROWS), "true", false);

        row("device", declared(setting::OUTPUT_DEVICE), "casque", "casque");
        row("device of another kind", declared(setting::OUTPUT_DEVICE), 3, "");

        const Declared channels = declared(setting::CHANNELS);
        row("channels left", channels, "left", "left");
        row("channels right", channels, "right", "right");
        row("channels of another case", channels, "Left", "both");
        row("channels of another kind", channels, true, "both");

        const Declared boost = declared(setting::BOOST_DB);
        row("boost in range", boost, 6, 6);
        row("boost held at the upper bound", boost, 40, 12);
        row("boost held at the lower bound", boost, -3, 0);
        row("boost as text", boost, "6", 0);

        const Declared x = declared(setting::WINDOW_X);
        row("x negative", x, -20, -20);
        // Only a JSON integer will do here: 250.0 gives the default 100, whereas the backstep
        // takes 500.0 as 500.
        row("x as a float", x, 250.0, 100);
        row("x as text", x, "5", 100);
        row("width null", declared(setting::WINDOW_WIDTH), nullptr, 1280);

        row("recent", declared(setting::RECENT), Json::array({"/a"}), Json::array({"/a"}));

        const Declared shortcuts = declared(setting::GLOBAL_SHORTCUTS_ENABLED);
        row("shortcuts on", shortcuts, true, true);
        row("shortcuts as text", shortcuts, "true", false);

        const Declared play_pause = shortcut(RemoteCommand::PlayPause);
        row("shortcut set", play_pause, "F10", "F10");
        row("shortcut trimmed", play_pause, " Ctrl+F10 ", "Ctrl+F10");
        row("shortcut cleared", play_pause, "", "");
        // A shortcut that is present but unusable means none, so a key the user may have cleared
        // does not come back as the default F9. The default is for an absent member only, as in
        // the two rows stored at the parent key.
        row("shortcut of another kind is none", play_pause, 3, "");
        row("shortcut null is none", play_pause, nullptr, "");
        row("shortcuts not an object", play_pause, "x", "F9", "general.global_shortcuts");
        row("shortcut proposed only for some", shortcut(RemoteCommand::TimeStamp), Json::object(),
            "", "general.global_shortcuts");
    }
    void reads_by_its_rule() {
        QFETCH(Declared, setting);
        QFETCH(QByteArray, at);
        QFETCH(Json, stored);
        QFETCH(Json, expected);
        Json file = Json::object();
        // Assigning by pointer creates the levels in between, so a value at
        // general.global_shortcuts gives a general object holding that member.
        file[pointer(at.toStdString())] = stored;
        QVERIFY(write_file(path("settings.json"), QByteArray::fromStdString(file.dump())));
        const AppSettings settings(path("settings.json"));
        QCOMPARE(setting.read(settings), expected);
    }

    // A value stored through its declaration is written as the same bytes as the value
    // stored by its key, and reads back.
    void stores_as_by_key_data() {
        QTest::addColumn<Declared>("setting");
        QTest::addColumn<Json>("value");
        const auto row = [](const Declared& d, const Json& value) {
            QTest::newRow(d.key.c_str()) << d << value;
        };
        // Each value must be one its declaration reads back unchanged, because the test ends by
        // comparing the two. A boost of 40 would fail there, as it reads as 12.
        row(declared(setting::PEDAL_ENABLED), false);
        row(declared(setting::SKIP_MS), 4500);
        // The null inside the record has to survive the store: a profile is kept whole, with no
        // rule applied to its members.
        row(declared(setting::SAVED_PROFILES),
            Json{{"07b4:0110", {{"name", "RS27H/N"}, {"hid_interface", nullptr}}}});
        row(declared(setting::PLAY_MODE), "hold");
        row(declared(setting::AUTHOR), "Hélène Lefèvre");
        row(declared(setting::AUTO_PLAY), true);
        row(declared(setting::THEME), "dark");
        row(declared(setting::BACKSTEP_MS), 1500);
        row(declared(setting::BACKSTEP_GROWS), true);
        row(declared(setting::OUTPUT_DEVICE), "alsa_output.usb-casque");
        row(declared(setting::CHANNELS), "right");
        row(declared(setting::BOOST_DB), 9);
        row(declared(setting::WINDOW_HEIGHT), 640);
        row(declared(setting::RECENT), Json::array({"/home/anne/dictées"}));
        row(declared(setting::GLOBAL_SHORTCUTS_ENABLED), true);
        row(shortcut(RemoteCommand::FinishNext), "Ctrl+Alt+N");
    }
    void stores_as_by_key() {
        QFETCH(Declared, setting);
        QFETCH(Json, value);
        // Over a file with a member the program does not know, which stays in its place.
        const QByteArray older = R"({"general": {"theme": "dark", "later": 1}, "extra": true})";
        QVERIFY(write_file(path("declared.json"), older));
        QVERIFY(write_file(path("by_key.json"), older));
        // Both stores start from identical bytes in separate files, so any difference afterwards
        // comes from the way the value was stored.
        AppSettings through_declaration(path("declared.json"));
        AppSettings by_key(path("by_key.json"));
        QVERIFY(setting.store(through_declaration, value));
        QVERIFY(by_key.set(setting.key, value));
        // Compared as bytes rather than as parsed JSON, so member order, spacing and the writing
        // of accents count too. Both objects are still alive here, which means set() must have
        // written the file before returning.
        QCOMPARE(read_file(path("declared.json")), read_file(path("by_key.json")));
        // A new AppSettings reads the file again, so the value is known to come from the disk and
        // not from the memory of the object that stored it.
        QCOMPARE(setting.read(AppSettings(path("declared.json"))), value);
    }

    // The shortcut settings are named in the file after their commands.
    void shortcut_keys_name_their_commands() {
        // Goes through all the remote commands, not just those with a shortcut, so a declaration
        // too many fails as well as one missing.
        for (const RemoteCommand command : REMOTE_COMMANDS) {
            const Setting<QString>* declared_shortcut = setting::global_shortcut(command);
            const bool has_shortcut = std::find(SHORTCUT_COMMANDS.begin(), SHORTCUT_COMMANDS.end(),
                                                command) != SHORTCUT_COMMANDS.end();
            QCOMPARE(declared_shortcut != nullptr, has_shortcut);
            // Commands without a shortcut have a null pointer and no key to check. For the others,
            // renaming a command changes the key and leaves shortcuts already stored under the old
            // name unread.
            if (declared_shortcut)
                QCOMPARE(declared_shortcut->path(),
                         "general.global_shortcuts." + remote_command_name(command).toStdString());
        }
    }
};

// Runs the tests with a core application only, so no display is needed.
QTEST_GUILESS_MAIN(TestDeclaredSettings)
#include "tst_settings_declared_settings.moc"
