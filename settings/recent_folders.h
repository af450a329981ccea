#pragma once

#include <QString>
#include <QStringList>

namespace orvalis {

class AppSettings;

// The recently opened folders as the settings file holds them: "recent", an array of
// texts, the most recent first. Every change is written to the settings file at once.
class RecentFolders {
public:
    static constexpr int MAX = 8;

    explicit RecentFolders(AppSettings& settings) : _settings(settings) {}

    // Puts the folder first, once, and keeps at most MAX; entries that are not texts name
    // no folder and are dropped. False when the settings file could not be written.
    bool add(const QString& folder);
    // The folders held that still exist as folders, in order.
    QStringList folders() const;
    // False when the settings file could not be written.
    bool clear();

private:
    AppSettings& _settings;
};

} // namespace orvalis
