#include "app/app_actions.h"

#include "app/help_texts.h"

#include <QAction>
#include <QKeySequence>

namespace orvalis {

namespace {

constexpr QKeyCombination NO_KEY{Qt::Key_unknown};

struct ActionText {
    AppActions::Id id;
    const char* name;
    const char* text;
    // Keys rather than text: parsing "Ctrl+O" looks up the translation of every key name.
    QKeyCombination shortcut;
    // Empty for the commands the toolbar does not show.
    const char* glyph;
    const char* tip;
};

// The device-access help entry's text depends on the platform and is set apart.
constexpr ActionText TEXTS[] = {
    {AppActions::OpenFolder, "open_folder", "📂  Ouvrir un dossier…", Qt::CTRL | Qt::Key_O, "📂",
     "Ouvrir un dossier  Ctrl+O"},
    {AppActions::AddFiles, "add_files", "➕  Ajouter des fichiers…",
     Qt::CTRL | Qt::SHIFT | Qt::Key_O, "➕", "Ajouter des fichiers  Ctrl+Shift+O"},
    {AppActions::SaveList, "save_list", "💾  Enregistrer la liste", Qt::CTRL | Qt::Key_S, "💾",
     "Enregistrer  Ctrl+S"},
    {AppActions::Quit, "quit", "Quitter", Qt::CTRL | Qt::Key_Q, "", ""},
    {AppActions::PlayPause, "play_pause", "▶ / ⏸  Lecture / Pause", Qt::Key_Space, "▶️",
     "Lecture / Pause  Espace"},
    {AppActions::Stop, "stop", "⏹  Stop", Qt::Key_S, "⏹️", "Stop  S"},
    {AppActions::SkipBack, "skip_back", "⏪  Reculer", Qt::Key_Left, "⏪️", "Reculer  ←"},
    {AppActions::SkipForward, "skip_forward", "⏩  Avancer", Qt::Key_Right, "⏩️", "Avancer  →"},
    {AppActions::GoToStart, "go_to_start", "⏮  Début", Qt::Key_Home, "⏮️", "Début  Home"},
    {AppActions::GoToEnd, "go_to_end", "⏭  Fin", Qt::Key_End, "⏭️", "Fin  End"},
    {AppActions::VolumeUp, "volume_up", "🔊  Volume +", Qt::Key_Plus, "", ""},
    {AppActions::VolumeDown, "volume_down", "🔉  Volume -", Qt::Key_Minus, "", ""},
    {AppActions::Mute, "mute", "🔇  Muet / Actif", Qt::Key_M, "🔇", "Muet  M"},
    {AppActions::SpeedUp, "speed_up", "🐇  Vitesse +", Qt::Key_BracketRight, "", ""},
    {AppActions::SpeedDown, "speed_down", "🐢  Vitesse -", Qt::Key_BracketLeft, "", ""},
    {AppActions::PreviousFile, "previous_file", "⬆  Fichier précédent", Qt::CTRL | Qt::Key_Up, "⏫",
     "Fichier précédent  Ctrl+↑"},
    {AppActions::NextFile, "next_file", "⬇  Fichier suivant", Qt::CTRL | Qt::Key_Down, "⏬",
     "Fichier suivant   Ctrl+↓"},
    {AppActions::CopyTimeStamp, "copy_time_stamp", "🕒  Copier l'horodatage", Qt::CTRL | Qt::Key_T,
     "", ""},
    {AppActions::FinishAndNext, "finish_and_next", "✅  Terminer et suivante",
     Qt::CTRL | Qt::Key_Return, "✅", "Terminer et suivante  Ctrl+Entrée"},
    {AppActions::ReconnectPedal, "reconnect_pedal", "🔄  Reconnecter le pédalier", NO_KEY, "", ""},
    {AppActions::DetectDevices, "detect_devices", "🔍  Détecter les périphériques", NO_KEY, "", ""},
    {AppActions::Settings, "settings", "⚙️  Paramètres…", Qt::CTRL | Qt::Key_Comma, "⚙️",
     "Paramètres  Ctrl+,"},
    {AppActions::About, "about", "À propos", NO_KEY, "❓", "À propos"},
    {AppActions::DeviceHelp, "device_help", "", NO_KEY, "", ""},
};
static_assert(std::size(TEXTS) == AppActions::COUNT, "one entry per action");

} // namespace

AppActions::AppActions(QObject* window) : QObject(window) {
    for (const ActionText& entry : TEXTS) {
        auto* action = new QAction(QString::fromUtf8(entry.text), window);
        action->setObjectName(QStringLiteral("action_") + QString::fromLatin1(entry.name));
        if (entry.shortcut != NO_KEY)
            action->setShortcut(QKeySequence(entry.shortcut));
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
