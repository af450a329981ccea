#include "settings/app_settings.h"

#include "base/atomic_file.h"
#include "base/device_key.h"
#include "base/json_reader.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <string>
#include <string_view>

namespace orvalis {

namespace {

std::string to_std(const QString& text) {
    return text.toUtf8().toStdString();
}

std::string to_std(std::string_view text) {
    return std::string(text);
}

// Cuts a dotted key into its parts: "general.global_shortcuts.enabled" gives three. An empty key
// gives one empty part, so the result is never empty, which _put relies on when it takes the last
// part.
std::vector<std::string> split_key(const std::string& key) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (true) {
        const auto dot = key.find('.', start);
        parts.push_back(
            key.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    return parts;
}

// Looks a member up without inserting it, as operator[] would. The pointer leads into the object
// itself and holds only until that member is erased or the tree is replaced.
const Json* member(const Json& object, const char* name) {
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

// Parses the file's bytes; no value, and why in *error, for anything that is not sound
// UTF-8 JSON.
std::optional<Json> parse_file(const QByteArray& bytes, QString* error) {
    if (bytes.isEmpty()) {
        *error = QStringLiteral("le fichier est vide");
        return std::nullopt;
    }
    std::optional<Json> parsed = JsonReader::parse(bytes.cbegin(), bytes.cend(), error);
    if (!parsed)
        return std::nullopt;
    // The parser checks the texts' UTF-8 but may end the text at a NUL.
    if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0) {
        *error = JsonReader::describe(bytes.cbegin(), bytes.cend(),
                                      static_cast<std::size_t>(nul) + 1, 101);
        return std::nullopt;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    (void)decoder.decode(bytes);
    if (decoder.hasError()) {
        *error = QStringLiteral("le fichier n'est pas du texte UTF-8");
        return std::nullopt;
    }
    return parsed;
}

// What is at the settings path, read only if it is a regular file (a link to one is
// followed) and only up to the cap: a pipe must not hold the start, nor a link to a
// device fill the memory.
struct FileRead {
    enum class Kind { Missing, Read, NotRegular, TooLarge, Failed };
    Kind kind = Kind::Missing;
    QByteArray bytes;
    QString error;
};

FileRead read_settings_file(const QString& path, qint64 cap) {
    FileRead read;
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int cause = errno;
        if (cause != ENOENT && cause != ENOTDIR) {
            read.kind = cause == ENXIO ? FileRead::Kind::NotRegular : FileRead::Kind::Failed;
            read.error = qt_error_string(cause);
        }
        return read;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        read.kind = FileRead::Kind::NotRegular;
        return read;
    }
    if (st.st_size > cap) {
        ::close(fd);
        read.kind = FileRead::Kind::TooLarge;
        return read;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            read.bytes.append(buffer, static_cast<qsizetype>(got));
            // It may grow while it is read.
            if (read.bytes.size() > cap) {
                ::close(fd);
                read.kind = FileRead::Kind::TooLarge;
                read.bytes.clear();
                return read;
            }
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            read.kind = FileRead::Kind::Failed;
            read.error = qt_error_string(errno);
            read.bytes.clear();
            ::close(fd);
            return read;
        }
        break;
    }
    ::close(fd);
    read.kind = FileRead::Kind::Read;
#else
    const QFileInfo info(path);
    if (!info.exists())
        return read;
    if (!info.isFile()) {
        read.kind = FileRead::Kind::NotRegular;
        return read;
    }
    if (info.size() > cap) {
        read.kind = FileRead::Kind::TooLarge;
        return read;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        read.kind = FileRead::Kind::Failed;
        read.error = file.errorString();
        return read;
    }
    read.bytes = file.read(cap + 1);
    if (read.bytes.size() > cap) {
        read.kind = FileRead::Kind::TooLarge;
        read.bytes.clear();
        return read;
    }
    read.kind = FileRead::Kind::Read;
#endif
    return read;
}

// A free name beside the file for the copy of an unreadable one.
QString unreadable_copy_path(const QString& path) {
    QString target = path + QStringLiteral(".illisible");
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = path + QStringLiteral(".illisible-%1").arg(n);
    return target;
}

// Stores the value under the dotted key, making the objects on the way.
void put(Json& root, const std::string& key, const Json& value) {
    const std::vector<std::string> parts = split_key(key);
    Json* node = &root;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        Json& next = (*node)[parts[i]];
        // A member of another kind on the way is replaced, so the value always lands.
        if (!next.is_object())
            next = Json::object();
        node = &next;
    }
    (*node)[parts.back()] = value;
}

} // namespace

// On Windows, appdata "C:/A" gives "C:/A/Orvalis/settings.json"; with appdata empty, the home
// folder takes its place, without ".config". Elsewhere appdata is ignored and home "/home/u" gives
// "/home/u/.config/Orvalis/settings.json".
QString AppSettings::config_path_for(bool windows, const QString& appdata, const QString& home) {
    const QString base = windows && !appdata.isEmpty() ? appdata : home;
    const QString folder = windows ? QDir(base).filePath(QStringLiteral("Orvalis"))
                                   : QDir(QDir(base).filePath(QStringLiteral(".config")))
                                         .filePath(QStringLiteral("Orvalis"));
    return QDir(folder).filePath(QStringLiteral("settings.json"));
}

QString AppSettings::CONFIG_PATH() {
#ifdef Q_OS_WIN
    constexpr bool windows = true;
#else
    constexpr bool windows = false;
#endif
    const QString appdata = windows ? qEnvironmentVariable("APPDATA") : QString();
    return config_path_for(windows, appdata, QDir::homePath());
}

const Json& AppSettings::DEFAULTS() {
    static const Json defaults = [] {
        Json d = Json::object();
        for (const auto& [key, value] : setting::default_entries())
            put(d, key, value);
        return d;
    }();
    return defaults;
}

AppSettings::AppSettings() : AppSettings(CONFIG_PATH()) {}

// Reading happens at once, but nothing is written: defaults and migrated fields reach the disk
// with the next save.
AppSettings::AppSettings(const QString& path) : _path(path) {
    load();
}

Json& AppSettings::merge(Json& base, const Json& top) {
    if (!base.is_object() || !top.is_object())
        return base;
    for (const auto& [name, value] : top.items()) {
        auto it = base.find(name);
        if (it != base.end() && it->is_object() && value.is_object())
            merge(*it, value);
        else
            base[name] = value;
    }
    return base;
}

void AppSettings::load() {
    Json from_file = Json::object();
    _unreadable.clear();
    _keep = Keep::Nothing;
    _unreadable_bytes.clear();
    FileRead read = read_settings_file(_path, MAX_FILE_BYTES);
    switch (read.kind) {
    case FileRead::Kind::Missing:
        break;
    case FileRead::Kind::Read: {
        QString error;
        std::optional<Json> parsed = parse_file(read.bytes, &error);
        if (parsed && !parsed->is_object())
            error = QStringLiteral("le fichier ne contient pas un objet JSON");
        if (parsed && parsed->is_object()) {
            from_file = std::move(*parsed);
        } else {
            _unreadable = error;
            // An empty file holds nothing to keep.
            if (!read.bytes.isEmpty()) {
                _keep = Keep::Copy;
                _unreadable_bytes = std::move(read.bytes);
            }
        }
        break;
    }
    case FileRead::Kind::NotRegular:
        _unreadable = QStringLiteral("ce n'est pas un fichier ordinaire");
        break;
    case FileRead::Kind::TooLarge:
        _unreadable = QStringLiteral("le fichier dépasse %1 Mo").arg(MAX_FILE_BYTES >> 20);
        _keep = Keep::Move;
        break;
    case FileRead::Kind::Failed:
        _unreadable = QStringLiteral("le fichier ne peut pas être lu (%1)").arg(read.error);
        // Nothing of it could be read: it is moved aside whole.
        _keep = Keep::Move;
        break;
    }
    _data = DEFAULTS();
    merge(_data, from_file);

    // A section of another kind than its default is ignored in favour of the default, so
    // every reader finds the documented shape.
    for (const auto& [name, value] : DEFAULTS().items()) {
        if (_data[name].type() != value.type())
            _data[name] = value;
    }
    const std::optional<Json> profiles = get(setting::SAVED_PROFILES.path());
    if (!profiles || !profiles->is_object())
        _put(setting::SAVED_PROFILES.path(), setting::SAVED_PROFILES.fallback());

    _migrate_old_pedal_settings();
}

void AppSettings::_migrate_old_pedal_settings() {
    // The section that holds the saved profiles held the one pedal's settings.
    auto pedal_it = _data.find(to_std(setting::SAVED_PROFILES.section()));
    if (pedal_it == _data.end() || !pedal_it->is_object())
        return;
    Json& pedal = *pedal_it;

    const Json* vid = member(pedal, "vid");
    const Json* pid = member(pedal, "pid");
    const Json* buttons = member(pedal, "buttons");
    const Json* hid_interface = member(pedal, "hid_interface");
    const Json* model = member(pedal, "model");

    // Only positive IDs can name a USB device.
    const std::optional<int> v = vid ? json_to_int(*vid) : std::nullopt;
    const std::optional<int> p = pid ? json_to_int(*pid) : std::nullopt;
    if (v && *v > 0 && p && *p > 0 && buttons && buttons->is_object()) {
        const std::string key = to_std(device_key(*v, *p));
        const std::string profiles_name = to_std(setting::SAVED_PROFILES.name());
        auto profiles_it = pedal.find(profiles_name);
        if (profiles_it == pedal.end() || !profiles_it->is_object()) {
            pedal[profiles_name] = Json::object();
            profiles_it = pedal.find(profiles_name);
        }
        Json& profiles = *profiles_it;
        if (profiles.find(key) == profiles.end()) {
            Json record = Json::object();
            const bool named =
                model && model->is_string() && !model->get_ref<const std::string&>().empty();
            record["name"] = named ? *model : Json(key);
            record["vid"] = *vid;
            record["pid"] = *pid;
            record["buttons"] = *buttons;
            record["hid_interface"] =
                hid_interface && hid_interface->is_number_integer() ? *hid_interface : Json();
            profiles[key] = std::move(record);
        }
    }
    for (const char* name : {"vid", "pid", "buttons", "hid_interface", "model"})
        pedal.erase(name);
}

QString AppSettings::keep_unreadable(QString* error) {
    if (_keep == Keep::Nothing)
        return _unreadable_copy;
    QString target = unreadable_copy_path(_path);
    QString reason;
    bool kept = false;
    if (_keep == Keep::Copy) {
        // For its owner alone, as the settings may name folders others should not see;
        // created new, so that a link put at the name is never followed.
        QFile file(target);
        kept = file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                         QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
               file.write(_unreadable_bytes) == _unreadable_bytes.size() && file.flush();
        if (!kept) {
            reason = file.errorString();
            if (file.isOpen()) {
                file.close();
                file.remove();
            }
        }
    } else {
        QFile file(_path);
        kept = file.rename(target);
        if (!kept)
            reason = file.errorString();
    }
    if (!kept) {
        if (error)
            *error = reason;
        return {};
    }
    _keep = Keep::Nothing;
    _unreadable_bytes.clear();
    _unreadable_copy = target;
    return target;
}

bool AppSettings::save() {
    _last_error.clear();
    if (_keep != Keep::Nothing) {
        QString reason;
        if (keep_unreadable(&reason).isEmpty()) {
            _last_error = QStringLiteral("le fichier illisible n'a pas pu être mis de côté (%1) ; "
                                         "il n'a pas été remplacé.")
                              .arg(reason);
            return false;
        }
    }
    const QFileInfo info(_path);
    // The write goes to where a link leads: a link to a pipe or a device is replaced by
    // the file itself, never written through.
    if (info.isSymLink() && info.exists() && !info.isFile())
        QFile::remove(_path);
    if (!QDir().mkpath(info.absolutePath())) {
        _last_error = QStringLiteral("Impossible de créer le dossier %1")
                          .arg(QDir::toNativeSeparators(info.absolutePath()));
        return false;
    }
    // Invalid UTF-8 cannot enter the tree through the loader; replace rather than throw
    // should it ever come from elsewhere.
    const std::string text = _data.dump(2, ' ', false, Json::error_handler_t::replace);
    return AtomicFile::write(_path, QByteArray::fromStdString(text), &_last_error);
}

// Walks down one member per key part and returns a copy of what it finds. A missing member, or a
// part that would have to go through a text, number or array, gives nullopt; a stored null is
// found and returned as a null value. Member names that contain a dot cannot be reached.
std::optional<Json> AppSettings::get(const std::string& key) const {
    const Json* node = &_data;
    for (const std::string& part : split_key(key)) {
        if (!node->is_object())
            return std::nullopt;
        const auto it = node->find(part);
        if (it == node->end())
            return std::nullopt;
        node = &*it;
    }
    return *node;
}

// The default stands in for a missing value only; a value of an unexpected kind is returned as
// stored, and the caller has to check it.
Json AppSettings::get(const std::string& key, const Json& default_value) const {
    std::optional<Json> value = get(key);
    if (value)
        return std::move(*value);
    return default_value;
}

bool AppSettings::set(const std::string& key, const Json& value) {
    _put(key, value);
    return save();
}

bool AppSettings::set(const std::vector<std::pair<std::string, Json>>& values) {
    // When a key appears twice, the later value wins. An empty list still writes the file.
    for (const auto& [key, value] : values)
        _put(key, value);
    return save();
}

void AppSettings::_put(const std::string& key, const Json& value) {
    put(_data, key, value);
}

int AppSettings::stored_skip_ms() const {
    // The dialog's field holds it within its own range, so only its kind is checked here.
    return value(Setting<int>(setting::SKIP_MS.key(), setting::SKIP_MS.default_value()));
}

bool AppSettings::save_geometry(int x, int y, int w, int h) {
    // The section is replaced whole: members it held besides these go.
    _data[to_std(setting::WINDOW_X.section())] = Json::object();
    _put(setting::WINDOW_X.path(), x);
    _put(setting::WINDOW_Y.path(), y);
    _put(setting::WINDOW_WIDTH.path(), w);
    _put(setting::WINDOW_HEIGHT.path(), h);
    return save();
}

Geometry AppSettings::load_geometry() const {
    return {value(setting::WINDOW_X), value(setting::WINDOW_Y), value(setting::WINDOW_WIDTH),
            value(setting::WINDOW_HEIGHT)};
}

} // namespace orvalis
