/*
 * Keeps no list of its own: each call reads the stored array through the settings, and a change
 * builds a whole new array and stores it in one set().
 */
#include "settings/recent_folders.h"

#include "settings/app_settings.h"
#include "settings/declared_settings.h"

#include <QFileInfo>

namespace orvalis {

bool RecentFolders::add(const QString& folder) {
    const std::string text = folder.toUtf8().toStdString();
    Json recent = Json::array();
    recent.push_back(text);
    // Entries that are not texts name no folder; they are dropped here.
    for (const Json& entry : _settings.value(setting::RECENT)) {
        if (entry.is_string() && entry.get_ref<const std::string&>() != text)
            recent.push_back(entry);
    }
    // The newest sits at index 0, so cutting from the end drops the oldest: adding a ninth folder
    // loses the last one.
    while (recent.size() > static_cast<std::size_t>(MAX))
        recent.erase(recent.size() - 1);
    return _settings.set(setting::RECENT, recent);
}

QStringList RecentFolders::folders() const {
    QStringList folders;
    for (const Json& entry : _settings.value(setting::RECENT)) {
        if (!entry.is_string())
            continue;
        const std::string& text = entry.get_ref<const std::string&>();
        const QString path = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        // A folder missing now is only left out of the answer; its entry stays stored and shows
        // again once the folder is back.
        if (!path.isEmpty() && QFileInfo(path).isDir())
            folders.append(path);
    }
    return folders;
}

bool RecentFolders::clear() {
    return _settings.set(setting::RECENT, Json::array());
}

} // namespace orvalis
