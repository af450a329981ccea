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

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvalis {

namespace {

std::string to_std(const QString& text) {
    return text.toUtf8().toStdString();
}

QString from_std(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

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

// Longest skip step the player takes from the file; anything beyond is a mistyped value.
constexpr double MAX_SKIP_MS = 3600000.0;

int default_skip_ms() {
    return AppSettings::DEFAULTS().at("pedal").at("skip_ms").get<int>();
}

bool bool_or(const std::optional<Json>& value, bool fallback) {
    return value && value->is_boolean() ? value->get<bool>() : fallback;
}

QString text_or(const std::optional<Json>& value, const QString& fallback) {
    return value && value->is_string() ? from_std(value->get_ref<const std::string&>()) : fallback;
}

} // namespace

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
        d["pedal"] = Json::object();
        d["pedal"]["enabled"] = true;
        d["pedal"]["skip_ms"] = 3000;
        d["pedal"]["saved_profiles"] = Json::object();
        d["pedal"]["play_mode"] = "toggle";
        d["general"] = Json::object();
        d["general"]["author"] = "";
        d["general"]["auto_play"] = false;
        d["general"]["theme"] = "light";
        d["general"]["backstep_ms"] = 0;
        d["general"]["backstep_grows"] = false;
        d["general"]["output_device"] = "";
        d["general"]["channels"] = "both";
        d["general"]["boost_db"] = 0;
        d["window"] = Json::object();
        d["window"]["x"] = 100;
        d["window"]["y"] = 100;
        d["window"]["width"] = 1280;
        d["window"]["height"] = 800;
        d["recent"] = Json::array();
        return d;
    }();
    return defaults;
}

AppSettings::AppSettings() : AppSettings(CONFIG_PATH()) {}

AppSettings::AppSettings(const QString& path) : _path(path) {
    load();
}

Json& AppSettings::merge(Json& base, const Json& override_) {
    if (!base.is_object() || !override_.is_object())
        return base;
    for (const auto& [name, value] : override_.items()) {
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
    Json& profiles = _data["pedal"]["saved_profiles"];
    if (!profiles.is_object())
        profiles = Json::object();

    _migrate_old_pedal_settings();
}

void AppSettings::_migrate_old_pedal_settings() {
    auto pedal_it = _data.find("pedal");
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
        auto profiles_it = pedal.find("saved_profiles");
        if (profiles_it == pedal.end() || !profiles_it->is_object()) {
            pedal["saved_profiles"] = Json::object();
            profiles_it = pedal.find("saved_profiles");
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
    for (const auto& [key, value] : values)
        _put(key, value);
    return save();
}

void AppSettings::_put(const std::string& key, const Json& value) {
    const std::vector<std::string> parts = split_key(key);
    Json* node = &_data;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        Json& next = (*node)[parts[i]];
        // A member of another kind on the way is replaced, so the value always lands.
        if (!next.is_object())
            next = Json::object();
        node = &next;
    }
    (*node)[parts.back()] = value;
}

bool AppSettings::pedal_enabled() const {
    return bool_or(get("pedal.enabled"), true);
}

int AppSettings::skip_ms() const {
    const std::optional<Json> value = get("pedal.skip_ms");
    if (!value || !value->is_number())
        return default_skip_ms();
    const double ms = value->get<double>();
    if (!std::isfinite(ms) || ms < 1.0 || ms > MAX_SKIP_MS)
        return default_skip_ms();
    return static_cast<int>(ms);
}

int AppSettings::stored_skip_ms() const {
    const std::optional<Json> value = get("pedal.skip_ms");
    const std::optional<int> ms = value ? json_to_int(*value) : std::nullopt;
    return ms ? *ms : default_skip_ms();
}

Json AppSettings::saved_profiles() const {
    std::optional<Json> profiles = get("pedal.saved_profiles");
    return profiles && profiles->is_object() ? std::move(*profiles) : Json::object();
}

QString AppSettings::author() const {
    return text_or(get("general.author"), QString());
}

bool AppSettings::auto_play() const {
    return bool_or(get("general.auto_play"), false);
}

QString AppSettings::theme() const {
    return text_or(get("general.theme"), QStringLiteral("light"));
}

int AppSettings::backstep_ms() const {
    const std::optional<Json> value = get("general.backstep_ms");
    const std::optional<int> ms = value ? json_to_int(*value, true) : std::nullopt;
    return ms ? std::clamp(*ms, 0, MAX_BACKSTEP_MS) : 0;
}

bool AppSettings::backstep_grows() const {
    return bool_or(get("general.backstep_grows"), false);
}

QByteArray AppSettings::output_device() const {
    return text_or(get("general.output_device"), QString()).toUtf8();
}

ChannelChoice AppSettings::channel_choice() const {
    const QString name = text_or(get("general.channels"), QString());
    if (name == QStringLiteral("left"))
        return ChannelChoice::Left;
    if (name == QStringLiteral("right"))
        return ChannelChoice::Right;
    return ChannelChoice::Both;
}

QString AppSettings::channel_choice_name(ChannelChoice choice) {
    switch (choice) {
    case ChannelChoice::Left:
        return QStringLiteral("left");
    case ChannelChoice::Right:
        return QStringLiteral("right");
    case ChannelChoice::Both:
        break;
    }
    return QStringLiteral("both");
}

int AppSettings::boost_db() const {
    const std::optional<Json> value = get("general.boost_db");
    const std::optional<int> db = value ? json_to_int(*value, true) : std::nullopt;
    return db ? std::clamp(*db, 0, MAX_BOOST_DB) : 0;
}

bool AppSettings::global_shortcuts_enabled() const {
    return bool_or(get("general.global_shortcuts.enabled"), false);
}

QString AppSettings::global_shortcut(RemoteCommand command) const {
    const std::string key = "general.global_shortcuts." + to_std(remote_command_name(command));
    // Keys word processors leave free, proposed until the user sets others; they act only
    // once switched on. Kept out of DEFAULTS, so a file that never used them stays as it was.
    QString proposed;
    if (command == RemoteCommand::PlayPause)
        proposed = QStringLiteral("F9");
    else if (command == RemoteCommand::Back)
        proposed = QStringLiteral("F7");
    else if (command == RemoteCommand::Forward)
        proposed = QStringLiteral("F8");
    const std::optional<Json> value = get(key);
    if (!value)
        return proposed;
    return text_or(value, QString()).trimmed();
}

PedalPlayMode AppSettings::pedal_play_mode() const {
    return pedal_play_mode_from_name(text_or(get("pedal.play_mode"), QString()))
        .value_or(PedalPlayMode::Toggle);
}

bool AppSettings::save_geometry(int x, int y, int w, int h) {
    Json window = Json::object();
    window["x"] = x;
    window["y"] = y;
    window["width"] = w;
    window["height"] = h;
    _data["window"] = std::move(window);
    return save();
}

Geometry AppSettings::load_geometry() const {
    Geometry geometry;
    const Json* window = member(_data, "window");
    if (!window)
        return geometry;
    // A member that is missing or not an integer keeps its default.
    auto read = [window](const char* name, int& field) {
        if (const Json* value = member(*window, name)) {
            if (const std::optional<int> i = json_to_int(*value))
                field = *i;
        }
    };
    read("x", geometry.x);
    read("y", geometry.y);
    read("width", geometry.width);
    read("height", geometry.height);
    return geometry;
}

} // namespace orvalis
