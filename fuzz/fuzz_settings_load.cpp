// The settings file as the program may find it at start: any bytes at all. A load must
// give a store of the documented shape, and a save must write what loads back the same.
#include "settings/app_settings.h"
#include "settings/recent_folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

const QString& settings_path() {
    static const QString path = [] {
        const QString dir = QDir::temp().filePath(
            QStringLiteral("orvalis-fuzz-settings-%1").arg(QCoreApplication::applicationPid()));
        QDir().mkpath(dir);
        return QDir(dir).filePath(QStringLiteral("settings.json"));
    }();
    return path;
}

void fail(const char* what, const orvalis::Json& a, const orvalis::Json& b) {
    using orvalis::Json;
    std::fprintf(stderr, "%s\n%s\n---\n%s\n", what,
                 a.dump(2, ' ', false, Json::error_handler_t::replace).c_str(),
                 b.dump(2, ' ', false, Json::error_handler_t::replace).c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using orvalis::AppSettings;
    using orvalis::Json;
    {
        QFile file(settings_path());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }

    AppSettings settings(settings_path());
    const Json& tree = settings.data();
    for (const auto& [name, value] : AppSettings::DEFAULTS().items()) {
        const auto it = tree.find(name);
        if (it == tree.end() || it->type() != value.type())
            fail("section missing or of another kind", value, tree);
    }
    if (!settings.get(orvalis::setting::SAVED_PROFILES.path(), Json()).is_object())
        fail("saved_profiles is not an object", Json(), tree);
    (void)settings.get("general.theme.size", 5);
    (void)orvalis::RecentFolders(settings).folders();
    (void)settings.load_geometry();

    // The store rewrites the file whole; what it wrote loads back as the same tree.
    Json expected = tree;
    expected["fuzz"] = 1;
    if (!settings.set("fuzz", 1))
        std::abort();
    const AppSettings reread(settings_path());
    if (reread.data() != expected)
        fail("settings changed across a save", expected, reread.data());
    // The copies kept of unreadable inputs: each input is a new start, and a free name for
    // the next copy would be looked for past every earlier one.
    QDir dir = QFileInfo(settings_path()).dir();
    for (const QString& name :
         dir.entryList({QStringLiteral("settings.json.illisible*")}, QDir::Files | QDir::Hidden))
        dir.remove(name);
    return 0;
}
