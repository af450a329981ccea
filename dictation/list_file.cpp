#include "dictation/list_file.h"

#include "base/atomic_file.h"
#include "settings/json_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace orvalis {

QByteArray ListFile::encode(const DictationList& files, Platform platform) {
    Json entries = Json::array();
    for (const auto& file : files)
        entries.push_back(file->to_dict());
    // Texts come from QString and are valid UTF-8; replacing is only a guard.
    QByteArray text =
        QByteArray::fromStdString(entries.dump(2, ' ', false, Json::error_handler_t::replace));
    // JSON strings never hold a raw line break, so every one is a layout line end.
    if (platform == Platform::Windows)
        text.replace("\n", "\r\n");
    return text;
}

namespace {

// Reads the entries straight from nlohmann's SAX events, without the tree of the whole
// file, which is most of the reading time with many entries. Each entry is gathered as a
// small object of its members and read by from_dict; a member that is itself an array or
// an object keeps only its kind and whether it is empty, which is all an entry's rules look
// at, so nothing deeper is stored however deep a hostile file nests.
class EntryReader : public JsonSaxHandler<EntryReader> {
public:
    explicit EntryReader(DictationList& files) : _files(files) {}

    bool is_array() const { return _root_array; }

    bool key(string_t& name) {
        if (_depth == ENTRY && _in_entry)
            _key = std::move(name);
        else if (_depth == MEMBER)
            fill_member();
        return true;
    }

    bool value(Json v) {
        if (_depth == ENTRY && _in_entry)
            _entry[_key] = std::move(v);
        else if (_depth == MEMBER)
            fill_member();
        return true;
    }

    bool open(bool array) {
        if (_depth == 0) {
            _root_array = array;
        } else if (_depth == ROOT && _root_array && !array) {
            _in_entry = true;
            _entry = Json::object();
        } else if (_depth == ENTRY && _in_entry) {
            Json& member = _entry[_key];
            member = array ? Json::array() : Json::object();
            _member = &member;
        } else if (_depth == MEMBER) {
            fill_member();
        }
        ++_depth;
        return true;
    }

    bool close() {
        --_depth;
        if (_depth == ENTRY)
            _member = nullptr;
        else if (_depth == ROOT && _in_entry) {
            _in_entry = false;
            if (auto file = DictationFile::from_dict(_entry))
                _files.push_back(std::move(file));
        }
        return true;
    }

private:
    // Depths, as containers open: the root array, an entry, a member's container.
    static constexpr long long ROOT = 1;
    static constexpr long long ENTRY = 2;
    static constexpr long long MEMBER = 3;

    // Something inside a member's container: it is not empty.
    void fill_member() {
        if (!_member || !_member->empty())
            return;
        if (_member->is_array())
            _member->push_back(nullptr);
        else
            (*_member)[""] = nullptr;
    }

    DictationList& _files;
    long long _depth = 0;
    bool _root_array = false;
    bool _in_entry = false;
    Json _entry;
    std::string _key;
    Json* _member = nullptr; // the member container open at MEMBER depth, if any
};

} // namespace

std::optional<DictationList> ListFile::parse_entries(const QByteArray& text, QString* error) {
    DictationList read;
    EntryReader reader(read);
    // The quoted token of an error is shortened, so a hostile file cannot fill the warning
    // with a hundred megabytes of text.
    if (!JsonReader::read(text.constData(), text.constData() + text.size(), reader, error,
                          QStringLiteral("texte JSON incomplet")))
        return std::nullopt;
    if (!reader.is_array()) {
        if (error)
            *error = QStringLiteral("le fichier ne contient pas un tableau d'entrées.");
        return std::nullopt;
    }
    return read;
}

ListFile::ReadResult ListFile::decode(const QByteArray& text, const QString& folder) {
    ReadResult result;
    std::optional<DictationList> parsed = parse_entries(text, &result.error);
    if (!parsed)
        return result;
    DictationList& read = *parsed;
    QSet<QString> named; // every path an entry names, so a moved entry takes no other's file
    for (const auto& file : read)
        named.insert(QDir::cleanPath(file->path));
    const QDir dir(folder);
    QSet<QString> kept; // one record per file
    result.files.reserve(read.size());
    for (auto& file : read) {
        QString path = QDir::cleanPath(file->path);
        if (!QFileInfo::exists(file->path)) {
            const QString moved = QDir::cleanPath(dir.filePath(file->filename()));
            if (folder.isEmpty() || file->filename().isEmpty() || named.contains(moved) ||
                !QFileInfo::exists(moved))
                continue;
            file->path = moved;
            path = moved;
        }
        if (kept.contains(path))
            continue;
        kept.insert(path);
        result.files.push_back(std::move(file));
    }
    result.ok = true;
    return result;
}

ListFile::ReadResult ListFile::read(const QString& file_path, const QString& folder) {
    QFile file(file_path);
    if (!file.open(QIODevice::ReadOnly)) {
        ReadResult result;
        result.error = file.errorString();
        return result;
    }
    const QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        ReadResult result;
        result.error = file.errorString();
        return result;
    }
    return decode(text, folder);
}

bool ListFile::write(const QString& file_path, const DictationList& files, QString* error,
                     Platform platform) {
    return AtomicFile::write(file_path, encode(files, platform), error);
}

QString ListFile::backup_path(const QString& file_path) {
    QString target = file_path + QStringLiteral(".illisible");
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = file_path + QStringLiteral(".illisible-%1").arg(n);
    return target;
}

QString ListFile::keep_backup(const QString& file_path, QString* error) {
    QString target = backup_path(file_path);
    QFile source(file_path);
    if (!source.copy(target)) {
        if (error)
            *error = source.errorString();
        return {};
    }
    return target;
}

} // namespace orvalis
