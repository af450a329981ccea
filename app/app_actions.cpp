#include "app/app_actions.h"

#include "app/help_texts.h"

#include <QAction>
#include <QKeySequence>

namespace orvalis {

namespace {

// Marks a row without keys. The constructor compares against it and leaves that action's shortcut
// empty.
constexpr QKeyCombination NO_KEY{Qt::Key_unknown};

// One row of the table, with plain pointers to literals so that the whole table can be a
// compile-time constant.
struct ActionText {
    // The slot in _actions, so the order of the rows does not matter.
    AppActions::Id id;
    // Keys rather than text: parsing "Ctrl+O" looks up the translation of every key name.
    QKeyCombination shortcut;
    // ASCII, as it is read as Latin-1; "quit" makes the object name "action_quit".
    const char* name;
    const char* text;
    // Empty for the commands the toolbar does not show.
    const char* glyph;
    // Read only when the glyph is not empty.
    const char* tip;
};

// The device-access help entry's text depends on the platform and is set apart.
constexpr ActionText TEXTS[] = {
    {AppActions::OpenFolder, Qt::CTRL | Qt::Key_O, "open_folder", "📂  Ouvrir un dossier…", "📂",
     "Ouvrir un dossier  Ctrl+O"},
    {AppActions::AddFiles, Qt::CTRL | Qt::SHIFT | Qt::Key_O, "add_files",
     "➕  Ajouter des fichiers…", "➕", "Ajouter des fichiers  Ctrl+Shift+O"},
    {AppActions::SaveList, Qt::CTRL | Qt::Key_S, "save_list", "💾  Enregistrer la liste", "💾",
     "Enregistrer  Ctrl+S"},
    {AppActions::Quit, Qt::CTRL | Qt::Key_Q, "quit", "Quitter", "", ""},
    {AppActions::PlayPause, Qt::Key_Space, "play_pause", "▶ / ⏸  Lecture / Pause", "▶️",
     "Lecture / Pause  Espace"},
    {AppActions::Stop, Qt::Key_S, "stop", "⏹  Stop", "⏹️", "Stop  S"},
    {AppActions::SkipBack, Qt::Key_Left, "skip_back", "⏪  Reculer", "⏪️", "Reculer  ←"},
    {AppActions::SkipForward, Qt::Key_Right, "skip_forward", "⏩  Avancer", "⏩️", "Avancer  →"},
    {AppActions::GoToStart, Qt::Key_Home, "go_to_start", "⏮  Début", "⏮️", "Début  Home"},
    {AppActions::GoToEnd, Qt::Key_End, "go_to_end", "⏭  Fin", "⏭️", "Fin  End"},
    {AppActions::VolumeUp, Qt::Key_Plus, "volume_up", "🔊  Volume +", "", ""},
    {AppActions::VolumeDown, Qt::Key_Minus, "volume_down", "🔉  Volume -", "", ""},
    {AppActions::Mute, Qt::Key_M, "mute", "🔇  Muet / Actif", "🔇", "Muet  M"},
    {AppActions::SpeedUp, Qt::Key_BracketRight, "speed_up", "🐇  Vitesse +", "", ""},
    {AppActions::SpeedDown, Qt::Key_BracketLeft, "speed_down", "🐢  Vitesse -", "", ""},
    {AppActions::PreviousFile, Qt::CTRL | Qt::Key_Up, "previous_file", "⬆  Fichier précédent", "⏫",
     "Fichier précédent  Ctrl+↑"},
    {AppActions::NextFile, Qt::CTRL | Qt::Key_Down, "next_file", "⬇  Fichier suivant", "⏬",
     "Fichier suivant   Ctrl+↓"},
    {AppActions::CopyTimeStamp, Qt::CTRL | Qt::Key_T, "copy_time_stamp", "🕒  Copier l'horodatage",
     "", ""},
    {AppActions::FinishAndNext, Qt::CTRL | Qt::Key_Enter, "finish_and_next",
     "✅  Terminer et suivante", "✅", "Terminer et suivante  Ctrl+Entrée"},
    {AppActions::ReconnectPedal, NO_KEY, "reconnect_pedal", "🔄  Reconnecter le pédalier", "", ""},
    {AppActions::DetectDevices, NO_KEY, "detect_devices", "🔍  Détecter les périphériques", "", ""},
    {AppActions::Settings, Qt::CTRL | Qt::Key_Comma, "settings", "⚙️  Paramètres…", "⚙️",
     "Paramètres  Ctrl+,"},
    {AppActions::About, NO_KEY, "about", "À propos", "❓", "À propos"},
    {AppActions::DeviceHelp, NO_KEY, "device_help", "", "", ""},
    {AppActions::NextTheme, NO_KEY, "next_theme", "🌓  Changer de thème", "", ""},
    {AppActions::KeyboardHelp, Qt::Key_F1, "keyboard_help", "⌨️  Raccourcis clavier", "", ""},
};
// Compares counts only, so each id must have exactly one row: a repeated id would still pass here
// and leave another id's slot null.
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
    // The keypad's Enter is a key of its own. The menu names the first, "Ctrl+Entrée" as
    // the key reads on a French keyboard (the main key's name would be "Retour").
    _actions[FinishAndNext]->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Enter), QKeySequence(Qt::CTRL | Qt::Key_Return)});
    // [ and ] need AltGr on a French keyboard, where < and > share a key of their own,
    // beside the left Shift.
    _actions[SpeedUp]->setShortcuts(
        {QKeySequence(Qt::Key_BracketRight), QKeySequence(Qt::Key_Greater)});
    _actions[SpeedDown]->setShortcuts(
        {QKeySequence(Qt::Key_BracketLeft), QKeySequence(Qt::Key_Less)});
}

} // namespace orvalis
