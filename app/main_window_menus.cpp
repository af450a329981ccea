#include "app/main_window.h"

#include "app/app_actions.h"
#include "app/app_info.h"
#include "app/help_dialogs.h"
#include "appearance/one_line_label.h"
#include "appearance/palette.h"
#include "appearance/screen_fit.h"
#include "appearance/square_button.h"
#include "playback/ui/player_panel.h"

#include <QAction>
#include <QDialog>
#include <QFont>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSizePolicy>
#include <QSlider>
#include <QToolBar>
#include <QToolButton>

#include <initializer_list>
#include <utility>

namespace orvalis {

namespace {

// What a screen reader says for a toolbar button, whose text is a glyph. Verbs, so that no
// name is that of the panel's buttons of the same command.
QString toolbar_name(AppActions::Id id) {
    switch (id) {
    case AppActions::OpenFolder:
        return QStringLiteral("Ouvrir un dossier");
    case AppActions::AddFiles:
        return QStringLiteral("Ajouter des fichiers");
    case AppActions::SaveList:
        return QStringLiteral("Enregistrer la liste");
    case AppActions::GoToStart:
        return QStringLiteral("Aller au début");
    case AppActions::SkipBack:
        return QStringLiteral("Reculer");
    case AppActions::PlayPause:
        return QStringLiteral("Lire");
    case AppActions::SkipForward:
        return QStringLiteral("Avancer");
    case AppActions::GoToEnd:
        return QStringLiteral("Aller à la fin");
    case AppActions::Stop:
        return QStringLiteral("Arrêter");
    case AppActions::PreviousFile:
        return QStringLiteral("Fichier précédent");
    case AppActions::NextFile:
        return QStringLiteral("Fichier suivant");
    case AppActions::FinishAndNext:
        return QStringLiteral("Terminer et suivante");
    case AppActions::Mute:
        return QStringLiteral("Couper le son");
    case AppActions::Settings:
        return QStringLiteral("Paramètres");
    case AppActions::About:
        return QStringLiteral("À propos");
    default:
        break;
    }
    return {};
}

} // namespace

void MainWindow::_build_menus() {
    QMenuBar* bar = menuBar();

    auto* corner = new QLabel(bar);
    corner->setPixmap(windowIcon().pixmap(20, 20));
    corner->setContentsMargins(6, 0, 4, 0);
    corner->setToolTip(QStringLiteral("%1 v%2").arg(APP_NAME, APP_VERSION));
    bar->setCornerWidget(corner, Qt::TopLeftCorner);

    using Id = AppActions::Id;
    _actions = new AppActions(this);
    auto on = [this](Id id, auto&& slot) {
        connect(_actions->action(id), &QAction::triggered, this,
                [slot = std::forward<decltype(slot)>(slot)] { slot(); });
    };
    on(Id::OpenFolder, [this] { _open_folder_dialog(); });
    on(Id::AddFiles, [this] { _add_files_dialog(); });
    on(Id::SaveList, [this] { _save_db(); });
    on(Id::Quit, [this] { close(); });
    // What moves the playback waits for a pick under way, so that it acts on that pick.
    on(Id::PlayPause, [this] { _player_command([this] { _player->toggle_play(); }); });
    on(Id::Stop, [this] { _player_command([this] { _player->stop_playback(); }); });
    on(Id::SkipBack, [this] { _player_command([this] { _player->skip_back(); }); });
    on(Id::SkipForward, [this] { _player_command([this] { _player->skip_forward(); }); });
    on(Id::GoToStart, [this] { _player_command([this] { _player->goto_start(); }); });
    on(Id::GoToEnd, [this] { _player_command([this] { _player->goto_end(); }); });
    on(Id::VolumeUp, [this] { _player->volume_up(); });
    on(Id::VolumeDown, [this] { _player->volume_down(); });
    on(Id::Mute, [this] { _player->toggle_mute(); });
    on(Id::SpeedUp, [this] { _player->speed_up(); });
    on(Id::SpeedDown, [this] { _player->speed_down(); });
    on(Id::PreviousFile, [this] { _prev_file(); });
    on(Id::NextFile, [this] { _next_file(); });
    on(Id::CopyTimeStamp, [this] { _copy_time_stamp(); });
    on(Id::FinishAndNext, [this] { _workflow->finish_and_next(); });
    // Until a dictation is loaded there is nothing to finish, nor a position to stamp.
    _actions->action(Id::FinishAndNext)->setEnabled(false);
    _actions->action(Id::CopyTimeStamp)->setEnabled(false);
    on(Id::ReconnectPedal, [this] { _start_pedal(); });
    on(Id::DetectDevices, [this] { _detect_devices(); });
    on(Id::Settings, [this] { _open_settings(); });
    on(Id::NextTheme, [this] { _next_theme(); });
    on(Id::About, [this] { _show_about(); });
    on(Id::DeviceHelp, [this] { _show_udev(); });
    on(Id::KeyboardHelp, [this] { _show_keys(); });

    auto add = [this](QMenu* menu, std::initializer_list<int> ids) {
        for (const int id : ids) {
            if (id < 0)
                menu->addSeparator();
            else
                menu->addAction(_actions->action(static_cast<Id>(id)));
        }
    };
    constexpr int SEPARATOR = -1;

    // Alt and the underlined letter open a menu; the & is not shown.
    QMenu* file = bar->addMenu(QStringLiteral("&Fichier"));
    add(file, {Id::OpenFolder, Id::AddFiles, SEPARATOR});
    _m_recent = file->addMenu(QStringLiteral("🕘  Récemment ouvert"));
    _m_recent->setObjectName(QStringLiteral("recent_menu"));
    _refresh_recent_menu();
    add(file, {SEPARATOR, Id::SaveList, SEPARATOR, Id::Quit});

    QMenu* play = bar->addMenu(QStringLiteral("&Lecture"));
    add(play, {Id::PlayPause, Id::Stop, Id::SkipBack, Id::SkipForward, Id::GoToStart, Id::GoToEnd,
               SEPARATOR, Id::VolumeUp, Id::VolumeDown, Id::Mute});
    _build_sound_menus(play);
    add(play, {SEPARATOR, Id::SpeedUp, Id::SpeedDown, SEPARATOR, Id::CopyTimeStamp, SEPARATOR,
               Id::PreviousFile, Id::NextFile, Id::FinishAndNext});
    add(bar->addMenu(QStringLiteral("&Périphérique")), {Id::ReconnectPedal, Id::DetectDevices});
    add(bar->addMenu(QStringLiteral("&Outils")), {Id::Settings, Id::NextTheme});
    add(bar->addMenu(QStringLiteral("&Aide")), {Id::About, Id::DeviceHelp, Id::KeyboardHelp});
}

void MainWindow::_build_toolbar() {
    auto* toolbar = new QToolBar(QStringLiteral("Contrôles"), this);
    toolbar->setObjectName(QStringLiteral("toolbar"));
    toolbar->setMovable(false);
    addToolBar(Qt::TopToolBarArea, toolbar);
    // On a narrow screen what does not fit goes behind the extension button, whose arrow
    // the padding of every tool button would leave no room for.
    if (auto* extension = toolbar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
        extension->setStyleSheet(QStringLiteral("QToolButton { padding: 0px; }"));

    QFont emoji_font;
    emoji_font.setFamilies({QStringLiteral("Noto Color Emoji"), QStringLiteral("Segoe UI Emoji"),
                            QStringLiteral("Apple Color Emoji"), QStringLiteral("Twemoji Mozilla"),
                            QStringLiteral("Noto Emoji"), QStringLiteral("sans-serif")});
    emoji_font.setPointSize(16);

    // A push button, not a tool button, for the look; it runs its action and follows its
    // enabled state.
    auto mk = [&](AppActions::Id id, bool accent = false, int sz = 36) {
        QAction* action = _actions->action(id);
        auto* button = new SquareButton(action->iconText(), sz, toolbar);
        button->setObjectName(action->objectName() + QStringLiteral("_button"));
        button->setFont(emoji_font);
        button->setToolTip(action->toolTip());
        button->setAccessibleName(toolbar_name(id));
        button->setCursor(Qt::PointingHandCursor);
        // The menus and their keys reach every command: Tab goes through the tree, the
        // table and the player panel only, and a click leaves the focus where it was.
        button->setFocusPolicy(Qt::NoFocus);
        // The application's style sheet gives the accent look by this property.
        button->setProperty("accent", accent);
        button->setEnabled(action->isEnabled());
        connect(button, &QPushButton::clicked, action, &QAction::trigger);
        connect(action, &QAction::changed, button,
                [button, action] { button->setEnabled(action->isEnabled()); });
        return button;
    };

    using Id = AppActions::Id;
    for (const Id id : {Id::OpenFolder, Id::AddFiles, Id::SaveList})
        toolbar->addWidget(mk(id));
    toolbar->addSeparator();
    toolbar->addWidget(mk(Id::GoToStart));
    toolbar->addWidget(mk(Id::SkipBack));
    QPushButton* play = mk(Id::PlayPause, true, 40);
    toolbar->addWidget(play);
    // Its glyph follows playback, as the panel's button does.
    connect(_player, &PlayerController::state_changed, play, [play](PlaybackState state) {
        const bool playing = state == PlaybackState::Playing;
        play->setText(playing ? QStringLiteral("⏸️") : QStringLiteral("▶️"));
        play->setAccessibleName(playing ? QStringLiteral("Mettre en pause")
                                        : QStringLiteral("Lire"));
    });
    for (const Id id : {Id::SkipForward, Id::GoToEnd, Id::Stop})
        toolbar->addWidget(mk(id));
    toolbar->addSeparator();
    toolbar->addWidget(mk(Id::PreviousFile));
    toolbar->addWidget(mk(Id::NextFile));
    toolbar->addWidget(mk(Id::FinishAndNext));
    toolbar->addSeparator();
    QPushButton* mute = mk(Id::Mute);
    toolbar->addWidget(mute);
    connect(_player, &PlayerController::muted_changed, mute, [mute](bool muted) {
        mute->setAccessibleName(muted ? QStringLiteral("Rétablir le son")
                                      : QStringLiteral("Couper le son"));
    });

    _tb_vol = new QSlider(Qt::Horizontal, toolbar);
    _tb_vol->setObjectName(QStringLiteral("toolbar_volume"));
    _tb_vol->setRange(0, 100);
    _tb_vol->setValue(100);
    _tb_vol->setFixedSize(80, 20);
    _tb_vol->setToolTip(QStringLiteral("Volume  +  /  −"));
    // The panel's slider is "Volume", and the one Tab reaches.
    _tb_vol->setAccessibleName(QStringLiteral("Volume de la barre d'outils"));
    _tb_vol->setFocusPolicy(Qt::NoFocus);
    connect(_tb_vol, &QSlider::valueChanged, _player, &PlayerController::set_volume);
    toolbar->addWidget(_tb_vol);
    toolbar->addSeparator();
    toolbar->addWidget(mk(Id::Settings));
    toolbar->addWidget(mk(Id::About));

    auto* spacer = new QWidget(toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Transparent by name: the application rule for every widget would paint a box across
    // the toolbar.
    spacer->setObjectName(QStringLiteral("toolbar_spacer"));
    toolbar->addWidget(spacer);

    QFont label_font;
    label_font.setFamilies({QStringLiteral("Noto Color Emoji"), QStringLiteral("Segoe UI Emoji"),
                            QStringLiteral("DejaVu Sans"), QStringLiteral("sans-serif")});
    label_font.setPointSize(11);
    _tb_pedal_lbl = new OneLineLabel(QStringLiteral("🦶 Pédalier: —"), toolbar);
    _tb_pedal_lbl->setObjectName(QStringLiteral("toolbar_pedal_label"));
    _tb_pedal_lbl->setFont(label_font);
    toolbar->addWidget(_tb_pedal_lbl);
}

namespace {

// Modal to the window, without a nested event loop: the window's timers and the list
// thread's results go on while it is read.
void open_window_modal(QDialog* dialog) {
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    ScreenFit::fit_dialog(dialog);
}

} // namespace

void MainWindow::_show_about() {
    open_window_modal(make_about_dialog(this));
}

void MainWindow::_show_udev() {
    open_window_modal(make_device_help_dialog(this, HOST_PLATFORM));
}

void MainWindow::_show_keys() {
    open_window_modal(make_keyboard_help_dialog(this, *_actions));
}

} // namespace orvalis
