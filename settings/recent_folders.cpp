#include "settings/recent_folders.h"

#include "settings/app_settings.h"

#include <QFileInfo>

namespace orvalis {

namespace {

const char* const KEY = "recent";

} // namespace

bool RecentFolders::add(const QString& folder) {
    const std::string text = folder.toUtf8().toStdString();
    Json recent = Json::array();
    recent.push_back(text);
    if (const std::optional<Json> stored = _settings.get(KEY); stored && stored->is_array()) {
        for (const Json& entry : *stored) {
            if (entry.is_string() && entry.get_ref<const std::string&>() != text)
                recent.push_back(entry);
        }
    }
    while (recent.size() > static_cast<std::size_t>(MAX))
        recent.erase(recent.size() - 1);
    return _settings.set(KEY, recent);
}

QStringList RecentFolders::folders() const {
    QStringList folders;
    const std::optional<Json> stored = _settings.get(KEY);
    if (!stored || !stored->is_array())
        return folders;
    for (const Json& entry : *stored) {
        if (!entry.is_string())
            continue;
        const std::string& text = entry.get_ref<const std::string&>();
        const QString path = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        if (!path.isEmpty() && QFileInfo(path).isDir())
            folders.append(path);
    }
    return folders;
}

bool RecentFolders::clear() {
    return _settings.set(KEY, Json::array());
}

} // namespace orvalis
