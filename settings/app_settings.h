#pragma once

#include "base/json.h"
#include "settings/declared_settings.h"
#include "settings/setting.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvalis {

// Window geometry as stored in the settings file: the client area, without the frame.
struct Geometry {
    int x = setting::WINDOW_X.default_value();
    int y = setting::WINDOW_Y.default_value();
    int width = setting::WINDOW_WIDTH.default_value();
    int height = setting::WINDOW_HEIGHT.default_value();
};

// The program's persistent settings: one JSON file, read once, laid over DEFAULTS and
// written again whole after every change.
class AppSettings {
public:
    static constexpr int MAX_BACKSTEP_MS = setting::BACKSTEP_MS.rule().max;
    static constexpr int MAX_BOOST_DB = setting::BOOST_DB.rule().max;
    // A settings file is a few kilobytes; anything past this is no settings file.
    static constexpr qint64 MAX_FILE_BYTES = 4 * 1024 * 1024;

    // The settings file for the running platform and environment.
    static QString CONFIG_PATH();
    // The same rule with the platform given as data, so every branch can be tested.
    static QString config_path_for(bool windows, const QString& appdata, const QString& home);
    static const Json& DEFAULTS();

    AppSettings();
    explicit AppSettings(const QString& path);

    QString path() const { return _path; }
    const Json& data() const { return _data; }

    void load();
    // Writes the whole tree; false when the file could not be written (the earlier file
    // then stays whole). last_error() tells why.
    bool save();
    QString last_error() const { return _last_error; }

    // Why the file found at load could not be taken (French: "ligne 3, colonne 12 : …",
    // "le fichier est vide"); empty when it was read or there was none. The defaults are
    // then in force.
    QString unreadable_reason() const { return _unreadable; }
    // Keeps the unreadable file aside, once, before anything replaces it: a copy for its
    // owner alone beside it ("settings.json.illisible"), or the file itself moved there
    // when it is too large to copy. The copy's path; empty when there is nothing to keep
    // (no file, an empty one, not a regular file) or it failed (the reason in *error).
    // Every save does it first and refuses to write while it fails.
    QString keep_unreadable(QString* error = nullptr);
    QString unreadable_copy() const { return _unreadable_copy; }

    // A declared setting (settings/declared_settings.h), as its declaration reads the file.
    template <typename T> T value(const Setting<T>& setting) const {
        return setting.read(get(setting.path()));
    }
    // Stores a declared setting as given, then saves; the result is that of the save.
    template <typename T>
    bool set(const Setting<T>& setting, const typename NotDeduced<T>::type& value) {
        return set(setting.path(), setting.to_json(value));
    }

    // By dotted key, whatever the file holds there.
    std::optional<Json> get(const std::string& key) const;
    Json get(const std::string& key, const Json& default_value) const;
    // Stores the value in memory, then saves; the result is that of the save.
    bool set(const std::string& key, const Json& value);
    // Stores every value in memory in the given order, as that many set() calls would,
    // then saves once: the file holds the same bytes, written one time.
    bool set(const std::vector<std::pair<std::string, Json>>& values);

    // pedal.skip_ms as the settings dialog shows it: any whole number within int's range,
    // else the default; the dialog's field clamps it to its own range.
    int stored_skip_ms() const;

    bool save_geometry(int x, int y, int w, int h);
    Geometry load_geometry() const;

    // Lays `top` over `base`: objects merge member by member, anything else replaces.
    static Json& merge(Json& base, const Json& top);

private:
    void _migrate_old_pedal_settings();
    // Stores the value in memory only.
    void _put(const std::string& key, const Json& value);

    QString _path;
    Json _data;
    QString _last_error;
    QString _unreadable;
    // What keep_unreadable still has to do.
    enum class Keep { Nothing, Copy, Move };
    Keep _keep = Keep::Nothing;
    QByteArray _unreadable_bytes;
    QString _unreadable_copy;
};

} // namespace orvalis
