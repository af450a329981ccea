#include "dictation/core/list_file.h"

#include "base/atomic_file.h"
#include "base/json_reader.h"
#include "dictation/core/list_entry.h"
#include "dictation/core/plain_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <mutex>

namespace orvalis {

QByteArray ListFile::encode(const DictationList& files, Platform platform,
                            const std::vector<QByteArray>& unread) {
    Json entries = Json::array();
    for (const auto& file : files)
        entries.push_back(file->to_dict());
    // Texts come from QString and are valid UTF-8; replacing is only a guard.
    QByteArray text =
        QByteArray::fromStdString(entries.dump(2, ' ', false, Json::error_handler_t::replace));
    // JSON strings never hold a raw line break, so every one is a layout line end.
    const QByteArray line_end = platform == Platform::Windows ? "\r\n" : "\n";
    if (platform == Platform::Windows)
        text.replace("\n", "\r\n");
    if (unread.empty())
        return text;
    // The entries kept as they were read, each after the records, closing the array again.
    text.chop(files.empty() ? 1 : 1 + line_end.size());
    for (std::size_t i = 0; i < unread.size(); ++i) {
        if (i > 0 || !files.empty())
            text += ',';
        text += line_end + "  " + unread[i];
    }
    text += line_end + ']';
    return text;
}

namespace {

// Reads the entries straight from nlohmann's SAX events into the members a record is read
// from, without the tree of the whole file or even of one entry: building JSON values is
// most of the reading time with many entries. A member that is itself an array or an object
// keeps only its kind and whether it is empty, which is all an entry's rules look at, so
// nothing deeper is stored however deep a hostile file nests.
class EntryReader : public JsonSaxHandler<EntryReader> {
public:
    using Kind = ListEntry::Member::Kind;

    explicit EntryReader(DictationList& files) : _files(files) {}

    bool is_array() const { return _root_array; }
    // The places in the array of the elements that are no readable entry.
    const std::vector<std::size_t>& unread() const { return _unread; }

    bool key(string_t& name) {
        if (_depth == ENTRY && _in_entry) {
            _field = ListEntry::field_of(name);
            // Two paths: which one is meant cannot be told, so the entry is not re-pointed.
            if (_field == ListEntry::Field::Path &&
                _entry[ListEntry::Field::Path].kind != Kind::Absent)
                _twice = true;
        } else
            fill_member();
        return true;
    }

private:
    friend class JsonSaxHandler<EntryReader>;

    // Depths, as containers open: the root array, an entry, a member's container.
    static constexpr long long ROOT = 1;
    static constexpr long long ENTRY = 2;
    static constexpr long long MEMBER = 3;

    bool value(std::nullptr_t) { return scalar(Kind::Null); }
    bool value(bool v) {
        if (ListEntry::Member* member = scalar_member(Kind::Boolean))
            member->flag = v;
        return true;
    }
    bool value(number_integer_t v) { return number(v); }
    bool value(number_unsigned_t v) { return number(v); }
    bool value(number_float_t v) { return number(v); }
    bool value(string_t&& v) {
        if (ListEntry::Member* member = scalar_member(Kind::String))
            member->text.swap(v);
        return true;
    }
    // Binary data, which JSON text never holds.
    bool value(const Json&) { return scalar(Kind::Null); }

    // The member a scalar at this place sets, now of that kind; null when the scalar is
    // not a member of an entry or is one no rule reads.
    ListEntry::Member* scalar_member(Kind kind) {
        if (_depth == ROOT && _root_array)
            _unread.push_back(_elements++); // a scalar in the array is no entry
        if (_depth != ENTRY || !_in_entry) {
            fill_member();
            return nullptr;
        }
        if (!_field)
            return nullptr;
        ListEntry::Member& member = _entry[*_field];
        member.kind = kind;
        member.flag = false;
        return &member;
    }

    bool scalar(Kind kind) {
        scalar_member(kind);
        return true;
    }

    template <class Number> bool number(Number v) {
        if (ListEntry::Member* member = scalar_member(Kind::Number))
            member->number = v;
        return true;
    }

    bool open(bool array) {
        if (_depth == 0) {
            _root_array = array;
        } else if (_depth == ROOT && _root_array && !array) {
            _in_entry = true;
            _twice = false;
            _entry.clear();
        } else if (_depth == ROOT && _root_array) {
            _unread.push_back(_elements++);
        } else if (_depth == ENTRY && _in_entry) {
            if (ListEntry::Member* member = scalar_member(array ? Kind::Array : Kind::Object))
                _member = member;
        } else {
            fill_member();
        }
        ++_depth;
        return true;
    }

    bool close() {
        --_depth;
        if (_depth == ENTRY) {
            _member = nullptr;
        } else if (_depth == ROOT && _in_entry) {
            _in_entry = false;
            auto file = _twice ? nullptr : _entry.to_record();
            if (file)
                _files.push_back(std::move(file));
            else
                _unread.push_back(_elements);
            ++_elements;
        }
        return true;
    }

    // Something directly inside a member's container: it is not empty.
    void fill_member() {
        if (_depth == MEMBER && _member)
            _member->flag = true;
    }

    DictationList& _files;
    long long _depth = 0;
    bool _root_array = false;
    bool _in_entry = false;
    ListEntry _entry;
    std::optional<ListEntry::Field> _field; // the member the last key named, if one is read
    ListEntry::Member* _member = nullptr;   // the member container open at MEMBER depth, if any
    bool _twice = false;                    // the entry names "path" twice
    std::size_t _elements = 0;              // elements of the array so far
    std::vector<std::size_t> _unread;
};

// Folders found to be one folder under two paths (a bind mount stays one): found once, so a
// later read caught mid-change does not take them apart again.
std::mutex& same_folders_mutex() {
    static std::mutex mutex;
    return mutex;
}
QSet<QString>& same_folders() {
    static QSet<QString> pairs;
    return pairs;
}
QString folder_pair(const QString& folder, const QString& other) {
    return folder + QChar(0) + other;
}
bool known_same_folder(const QString& folder, const QString& other) {
    const std::lock_guard<std::mutex> guard(same_folders_mutex());
    return same_folders().contains(folder_pair(folder, other));
}
void note_same_folder(const QString& folder, const QString& other) {
    const std::lock_guard<std::mutex> guard(same_folders_mutex());
    same_folders().insert(folder_pair(folder, other));
}

// Where a text is damaged, as the typist can look it up in an editor: "line L, column C",
// columns counted in characters.
QString damage_text(const QByteArray& text, std::size_t position, bool* cut) {
    const qsizetype at =
        std::min<qsizetype>(position > 0 ? static_cast<qsizetype>(position) - 1 : 0, text.size());
    const qsizetype line = text.left(at).count('\n') + 1;
    const qsizetype start = at > 0 ? text.lastIndexOf('\n', at - 1) + 1 : 0;
    const qsizetype column = QString::fromUtf8(text.mid(start, at - start)).size() + 1;
    // Only blanks after the fault: the text stops before the list ends.
    const bool ends = text.mid(at).trimmed().isEmpty();
    if (cut)
        *cut = ends;
    if (ends)
        return QStringLiteral("le fichier s'arrête avant la fin de la liste (ligne %1, colonne "
                              "%2) ; il est incomplet.")
            .arg(line)
            .arg(column);
    return QStringLiteral("le fichier est endommagé ligne %1, colonne %2 : ce n'est plus du texte "
                          "JSON valide à cet endroit.")
        .arg(line)
        .arg(column);
}

// Where each element of the top-level array starts and ends in a text known to be JSON.
std::vector<std::pair<qsizetype, qsizetype>> element_spans(const QByteArray& text) {
    std::vector<std::pair<qsizetype, qsizetype>> spans;
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size && text[i] != '[')
        ++i;
    ++i;
    long long depth = 0;
    qsizetype start = -1;
    qsizetype last = -1;
    bool in_string = false;
    for (; i < size; ++i) {
        const char c = text[i];
        if (in_string) {
            last = i;
            if (c == '\\')
                last = ++i;
            else if (c == '"')
                in_string = false;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            continue;
        if (depth == 0 && (c == ',' || c == ']')) {
            if (start >= 0)
                spans.emplace_back(start, last + 1);
            start = -1;
            if (c == ']')
                break;
            continue;
        }
        if (start < 0)
            start = i;
        last = i;
        if (c == '"')
            in_string = true;
        else if (c == '[' || c == '{')
            ++depth;
        else if (c == ']' || c == '}')
            --depth;
    }
    return spans;
}

} // namespace

std::optional<DictationList> ListFile::parse_entries(const QByteArray& text, QString* error,
                                                     std::vector<QByteArray>* unread, bool* cut) {
    DictationList read;
    EntryReader reader(read);
    if (cut)
        *cut = false;
    std::size_t failed_at = 0;
    if (!JsonReader::read(text.constData(), text.constData() + text.size(), reader, error,
                          QStringLiteral("texte JSON incomplet"), &failed_at)) {
        // Where it is damaged, as an editor shows lines and columns.
        if (failed_at > 0 && error)
            *error = damage_text(text, failed_at, cut);
        return std::nullopt;
    }
    if (!reader.is_array()) {
        if (error)
            *error = QStringLiteral("le fichier ne contient pas un tableau d'entrées.");
        return std::nullopt;
    }
    if (unread && !reader.unread().empty()) {
        const auto spans = element_spans(text);
        for (const std::size_t at : reader.unread()) {
            if (at < spans.size() && spans[at].second - spans[at].first <= MAX_UNREAD_BYTES)
                unread->push_back(text.mid(spans[at].first, spans[at].second - spans[at].first));
        }
    }
    return read;
}

ListFile::ReadResult ListFile::decode(const QByteArray& text, const QString& folder,
                                      const QSet<QString>* listed) {
    ReadResult result;
    std::optional<DictationList> parsed =
        parse_entries(text, &result.error, &result.unread, &result.cut);
    if (!parsed)
        return result;
    DictationList& read = *parsed;
    const QDir dir(folder);
    const QString folder_path = QDir::cleanPath(folder);
    const QString folder_name = QFileInfo(folder_path).fileName();
    QString folder_canonical; // found when first needed
    std::optional<QStringList> folder_names;
    // A name that is not listed may still exist (a name whose case differs on Windows).
    const auto exists = [&](const QString& clean_path) {
        if (listed && !folder.isEmpty()) {
            const qsizetype slash = clean_path.lastIndexOf(QLatin1Char('/'));
            if (slash >= 0 && QStringView(clean_path).left(slash) == folder_path &&
                listed->contains(clean_path.mid(slash + 1)))
                return true;
        }
        return QFileInfo::exists(clean_path);
    };
    // The list's lock and a save's temporary file come and go: they are left out.
    const auto names_in = [](const QString& path) {
        QStringList names = QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                 QDir::NoDotAndDotDot);
        names.erase(std::remove_if(names.begin(), names.end(),
                                   [](const QString& name) { return name.startsWith(NAME()); }),
                    names.end());
        names.sort();
        return names;
    };
    // Whether a folder an entry names is this folder under another path: through a link,
    // another mount of the same share (which ends in the same folder name), or a bind mount
    // elsewhere, which holds this very list, or the same names and a list of this name (its
    // cache may lag behind).
    QHash<QString, bool> same_folder;
    const auto is_this_folder = [&](const QString& other) {
        const auto known = same_folder.constFind(other);
        if (known != same_folder.constEnd())
            return *known;
        bool same = QFileInfo(other).fileName() == folder_name && !folder_name.isEmpty();
        same = same || known_same_folder(folder_path, other);
        if (!same) {
            if (folder_canonical.isEmpty())
                folder_canonical = QFileInfo(folder_path).canonicalFilePath();
            const QString canonical = QFileInfo(other).canonicalFilePath();
            same = !canonical.isEmpty() && canonical == folder_canonical;
        }
        if (!same) {
            // Caught mid-rename, or through a cache that lags, the list may not read the same
            // there: the names then tell.
            const PlainFile::Read list = PlainFile::read(QDir(other).filePath(NAME()));
            same = list.ok && list.kind == PlainFile::Kind::Regular && list.bytes == text;
            if (!same && QFileInfo(other).isDir()) {
                if (!folder_names)
                    folder_names = names_in(folder_path);
                same = !folder_names->isEmpty() && names_in(other) == *folder_names;
            }
            if (same)
                note_same_folder(folder_path, other);
        }
        same_folder.insert(other, same);
        return same;
    };
    // Of two entries of one file, the one whose status changed last; of two that say nothing,
    // the one written under this folder's own path.
    const auto later = [](const DictationFile& a, const DictationFile& b) {
        if (a.revision != b.revision)
            return a.revision > b.revision;
        if (a.changed && b.changed)
            return a.changed->to_utc_ms() > b.changed->to_utc_ms();
        return a.changed.has_value() && !b.changed;
    };
    struct Kept {
        bool shown = false;
        std::size_t index = 0;
        bool own = false;  // written under this folder's path
        bool sure = false; // known to be this file's entry, not a guess
        QString original;  // the path it was written under
    };
    QHash<QString, Kept> kept; // one record per file
    result.files.reserve(read.size());
    for (auto& file : read) {
        const QString original = QDir::cleanPath(file->path);
        QString path = original;
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        const QString name = path.mid(slash + 1);
        const bool own = slash >= 0 && QStringView(path).left(slash) == folder_path;
        bool sure = true;
        if (!folder.isEmpty() && !name.isEmpty() && slash >= 0 && !own) {
            // Entries of this folder's files are one per file, whatever path of the folder
            // wrote them (a link, a bind mount, a share mounted elsewhere on another
            // computer, a folder moved or renamed): an entry whose path is not a file of
            // another folder here is the entry of the file of its name here.
            const QString here = QDir::cleanPath(dir.filePath(name));
            if (exists(here)) {
                if (is_this_folder(path.left(slash))) {
                    path = here;
                } else if (!exists(path)) {
                    path = here;
                    sure = false;
                }
            }
        }
        file->path = path;
        if (const auto at = kept.find(path); at != kept.end()) {
            Kept& first = *at;
            DictationList& list = first.shown ? result.files : result.missing;
            std::shared_ptr<DictationFile> loser = std::move(file);
            QString loser_path = original;
            bool loser_sure = sure || own;
            if (later(*loser, *list[first.index]) ||
                (!later(*list[first.index], *loser) && own && !first.own)) {
                std::swap(loser, list[first.index]);
                std::swap(loser_path, first.original);
                loser_sure = first.sure || first.own;
                first.own = own;
                first.sure = sure;
            }
            // The same file twice: one entry is enough. A guess may be another's file
            // elsewhere: kept aside, whole, under its own path.
            if (!loser_sure) {
                loser->path = loser_path;
                result.missing.push_back(std::move(loser));
            }
            continue;
        }
        // An entry whose file is missing now is kept aside, whole: a share's hiccup or a
        // file moved out for a while must not cost its status, notes and times.
        const bool there = exists(path);
        DictationList& list = there ? result.files : result.missing;
        kept.insert(path, {there, list.size(), own, sure, original});
        list.push_back(std::move(file));
    }
    result.ok = true;
    return result;
}

ListFile::ReadResult ListFile::read(const QString& file_path, const QString& folder) {
    const PlainFile::Read read = PlainFile::read(file_path);
    if (!read.ok || read.kind != PlainFile::Kind::Regular) {
        ReadResult result;
        result.error = read.kind == PlainFile::Kind::Other
                           ? QStringLiteral("ce n'est pas un fichier ordinaire")
                       : read.kind == PlainFile::Kind::Missing ? QStringLiteral("fichier absent")
                                                               : read.error;
        return result;
    }
    return decode(read.bytes, folder);
}

bool ListFile::write(const QString& file_path, const DictationList& files, QString* error,
                     Platform platform) {
    return AtomicFile::write(file_path, encode(files, platform), error);
}

QString ListFile::backup_path(const QString& file_path) {
    QString target = file_path + QStringLiteral(".illisible");
    for (int n = 2; PlainFile::kind_of(target) != PlainFile::Kind::Missing; ++n)
        target = file_path + QStringLiteral(".illisible-%1").arg(n);
    return target;
}

QString ListFile::keep_backup(const QString& file_path, QString* error) {
    // Only a regular file, read without following a link, and the copy for its owner
    // alone: the list may have held what others should not read.
    const PlainFile::Read source = PlainFile::read(file_path);
    if (source.kind != PlainFile::Kind::Regular || !source.ok) {
        if (error)
            *error = source.kind == PlainFile::Kind::Regular
                         ? source.error
                         : QStringLiteral("ce n'est pas un fichier ordinaire");
        return {};
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString target = backup_path(file_path);
        QString reason;
        if (PlainFile::write_new_private(target, source.bytes, &reason))
            return target;
        if (PlainFile::kind_of(target) == PlainFile::Kind::Missing) {
            if (error)
                *error = reason;
            return {};
        }
    }
    if (error)
        *error = QStringLiteral("aucun nom libre");
    return {};
}

} // namespace orvalis
