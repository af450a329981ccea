#include "app/app_actions.h"

#include "app/help_texts.h"

#include <QAction>
#include <QKeySequence>

namespace orvalis {

namespace {

struct ActionText {
    AppActions::Id id;
    const char* name;
    const char* text;
    const char* shortcut;
    // Empty for the commands the toolbar does not show.
    const char* glyph;
    const char* tip;
};

// The device-access help entry's text depends on the platform and is set apart.
constexpr ActionText TEXTS[] = {
    {AppActions::OpenFolder, "open_folder", "📂  Ouvrir un dossier…", "Ctrl+O", "📂",
     "Ouvrir un dossier  Ctrl+O"},
    {AppActions::AddFiles, "add_files", "➕  Ajouter des fichiers…", "Ctrl+Shift+O", "➕",
     "Ajouter des fichiers  Ctrl+Shift+O"},
    {AppActions::SaveList, "save_list", "💾  Enregistrer la liste", "Ctrl+S", "💾",
     "Enregistrer  Ctrl+S"},
    {AppActions::Quit, "quit", "Quitter", "Ctrl+Q", "", ""},
    {AppActions::PlayPause, "play_pause", "▶ / ⏸  Lecture / Pause", "Space", "▶️",
     "Lecture / Pause  Espace"},
    {AppActions::Stop, "stop", "⏹  Stop", "S", "⏹️", "Stop  S"},
    {AppActions::SkipBack, "skip_back", "⏪  Reculer", "Left", "⏪️", "Reculer  ←"},
    {AppActions::SkipForward, "skip_forward", "⏩  Avancer", "Right", "⏩️", "Avancer  →"},
    {AppActions::GoToStart, "go_to_start", "⏮  Début", "Home", "⏮️", "Début  Home"},
    {AppActions::GoToEnd, "go_to_end", "⏭  Fin", "End", "⏭️", "Fin  End"},
    {AppActions::VolumeUp, "volume_up", "🔊  Volume +", "+", "", ""},
    {AppActions::VolumeDown, "volume_down", "🔉  Volume -", "-", "", ""},
    {AppActions::Mute, "mute", "🔇  Muet / Actif", "M", "🔇", "Muet  M"},
    {AppActions::SpeedUp, "speed_up", "🐇  Vitesse +", "]", "", ""},
    {AppActions::SpeedDown, "speed_down", "🐢  Vitesse -", "[", "", ""},
    {AppActions::PreviousFile, "previous_file", "⬆  Fichier précédent", "Ctrl+Up", "⏫",
     "Fichier précédent  Ctrl+↑"},
    {AppActions::NextFile, "next_file", "⬇  Fichier suivant", "Ctrl+Down", "⏬",
     "Fichier suivant   Ctrl+↓"},
    {AppActions::CopyTimeStamp, "copy_time_stamp", "🕒  Copier l'horodatage", "Ctrl+T", "", ""},
    {AppActions::FinishAndNext, "finish_and_next", "✅  Terminer et suivante", "Ctrl+Return", "✅",
     "Terminer et suivante  Ctrl+Entrée"},
    {AppActions::ReconnectPedal, "reconnect_pedal", "🔄  Reconnecter le pédalier", "", "", ""},
    {AppActions::DetectDevices, "detect_devices", "🔍  Détecter les périphériques", "", "", ""},
    {AppActions::Settings, "settings", "⚙️  Paramètres…", "Ctrl+,", "⚙️",
     "Paramètres  Ctrl+,"},
    {AppActions::About, "about", "À propos", "", "❓", "À propos"},
    {AppActions::DeviceHelp, "device_help", "", "", "", ""},
};
static_assert(std::size(TEXTS) == AppActions::COUNT, "one entry per action");

} // namespace

AppActions::AppActions(QObject* window) : QObject(window) {
    for (const ActionText& entry : TEXTS) {
        auto* action = new QAction(QString::fromUtf8(entry.text), window);
        action->setObjectName(QStringLiteral("action_") + QString::fromLatin1(entry.name));
        if (*entry.shortcut)
            action->setShortcut(QKeySequence(QString::fromLatin1(entry.shortcut)));
        action->setShortcutContext(Qt::WindowShortcut);
        if (*entry.glyph) {
            action->setIconText(QString::fromUtf8(entry.glyph));
            action->setToolTip(QString::fromUtf8(entry.tip));
        }
        _actions[entry.id] = action;
    }
    _actions[DeviceHelp]->setText(device_help_menu_text(HOST_PLATFORM));
    // The keypad's Enter is a key of its own.
    _actions[FinishAndNext]->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
}

} // namespace orvalis
