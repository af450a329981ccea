#include "dictation/core/folder_listing.h"

#include <QFile>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace orvalis {

namespace {

// UTF-16 code units compared so that the result is that of code point order: surrogates
// (U+D800..U+DFFF, which encode U+10000 and above) must sort after U+E000..U+FFFF.
int fix_up(char16_t c) {
    if (c >= 0xE000)
        return c - 0x800;
    if (c >= 0xD800)
        return c + 0x2000;
    return c;
}

int compare_code_points(QStringView a, QStringView b) {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t ca = a[i].unicode();
        const char16_t cb = b[i].unicode();
        if (ca != cb)
            return fix_up(ca) < fix_up(cb) ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// The name as text; false when the text does not name the same file (bytes that are not
// UTF-8 come back as U+FFFD, so a path built from it names nothing).
bool to_qstring(const fs::path& path, QString& text) {
#ifdef _WIN32
    text = QString::fromStdWString(path.native());
    return true;
#else
    const std::string& native = path.native();
    text = QFile::decodeName(QByteArray::fromStdString(native));
    return QFile::encodeName(text) == QByteArray::fromStdString(native);
#endif
}

fs::path to_path(const QString& text) {
#ifdef _WIN32
    return fs::path(text.toStdWString());
#else
    return fs::path(QFile::encodeName(text).toStdString());
#endif
}

} // namespace

const QStringList& AUDIO_EXTENSIONS() {
    // The recorders' formats, then those of phones and messaging: voice messages (Opus),
    // phone recorders (AMR, 3GP, AAC), and what other computers record (AIFF, WMA).
    static const QStringList extensions = {
        QStringLiteral(".ds2"),  QStringLiteral(".dss"),  QStringLiteral(".m4a"),
        QStringLiteral(".mp3"),  QStringLiteral(".mp4"),  QStringLiteral(".ogg"),
        QStringLiteral(".wav"),  QStringLiteral(".flac"), QStringLiteral(".opus"),
        QStringLiteral(".amr"),  QStringLiteral(".3gp"),  QStringLiteral(".aac"),
        QStringLiteral(".aiff"), QStringLiteral(".aif"),  QStringLiteral(".wma")};
    return extensions;
}

QString name_extension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == name.size() - 1)
        return {};
    return name.mid(dot);
}

bool is_audio_name(const QString& name) {
    const QString extension = name_extension(name).toLower();
    return !extension.isEmpty() && AUDIO_EXTENSIONS().contains(extension);
}

bool name_less(const QString& a, const QString& b, Platform platform) {
    if (platform == Platform::Windows) {
        const int folded = compare_code_points(a.toLower(), b.toLower());
        if (folded != 0)
            return folded < 0;
    }
    return compare_code_points(a, b) < 0;
}

void sort_entries(std::vector<FolderEntry>& entries, Platform platform) {
    if (platform == Platform::Windows) {
        // Fold each name once rather than at every comparison.
        std::vector<std::pair<QString, FolderEntry>> keyed;
        keyed.reserve(entries.size());
        for (auto& entry : entries)
            keyed.emplace_back(entry.name.toLower(), std::move(entry));
        std::sort(keyed.begin(), keyed.end(), [](const auto& x, const auto& y) {
            const int folded = compare_code_points(x.first, y.first);
            return folded != 0 ? folded < 0 : compare_code_points(x.second.name, y.second.name) < 0;
        });
        for (std::size_t i = 0; i < entries.size(); ++i)
            entries[i] = std::move(keyed[i].second);
        return;
    }
    std::sort(entries.begin(), entries.end(), [](const FolderEntry& x, const FolderEntry& y) {
        return compare_code_points(x.name, y.name) < 0;
    });
}

bool list_folder(const QString& folder, std::vector<FolderEntry>& entries, QString* error,
                 Platform platform, std::vector<FolderEntry>* unnamed) {
    entries.clear();
    if (unnamed)
        unnamed->clear();
    std::error_code ec;
    fs::directory_iterator it(to_path(folder), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        FolderEntry entry;
        const bool faithful = to_qstring(it->path().filename(), entry.name);
        std::error_code type_ec;
        // Both follow links, and take the type the listing gave when there is no link.
        entry.is_dir = it->is_directory(type_ec);
        // Only folders and regular files: a named pipe, a socket, a device or a link that
        // leads nowhere is no dictation, and a reader opening a pipe would wait forever.
        if (!entry.is_dir && !it->is_regular_file(type_ec))
            continue;
        entry.exists = true;
        if (faithful)
            entries.push_back(std::move(entry));
        else if (unnamed)
            unnamed->push_back(std::move(entry));
    }
    if (ec) {
        entries.clear();
        if (unnamed)
            unnamed->clear();
        if (error)
            *error = QString::fromLocal8Bit(ec.message().c_str());
        return false;
    }
    sort_entries(entries, platform);
    return true;
}

QString native_path(const QString& path, Platform platform) {
    if (platform != Platform::Windows)
        return path;
    QString shown = path;
    return shown.replace(QLatin1Char('/'), QLatin1Char('\\'));
}

} // namespace orvalis
