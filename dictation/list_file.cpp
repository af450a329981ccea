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

ListFile::ReadResult ListFile::decode(const QByteArray& text, const QString& folder) {
    ReadResult result;
    // Nesting is bounded and the quoted token shortened, so a hostile file can neither take
    // gigabytes to read nor fill the warning with a hundred megabytes of text. No rule of
    // an entry looks deeper than a member's kind and emptiness, which a cut value keeps.
    std::optional<Json> parsed = JsonReader::parse(text.constData(), text.constData() + text.size(),
                                                   &result.error, JsonReader::Deep::Cut);
    if (!parsed)
        return result;
    const Json root = std::move(*parsed);
    if (!root.is_array()) {
        result.error = QStringLiteral("le fichier ne contient pas un tableau d'entrées.");
        return result;
    }
    DictationList read;
    read.reserve(root.size());
    QSet<QString> named; // every path an entry names, so a moved entry takes no other's file
    for (const Json& entry : root) {
        if (auto file = DictationFile::from_dict(entry)) {
            named.insert(QDir::cleanPath(file->path));
            read.push_back(std::move(file));
        }
    }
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
    const QString target = backup_path(file_path);
    QFile source(file_path);
    if (!source.copy(target)) {
        if (error)
            *error = source.errorString();
        return {};
    }
    return target;
}

} // namespace orvalis
