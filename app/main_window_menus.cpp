#include "app/main_window.h"

#include "app/app_info.h"
#include "app/help_texts.h"
#include "appearance/app_icon.h"
#include "appearance/palette.h"
#include "appearance/toolbar_styles.h"
#include "appearance/window_styles.h"
#include "playback/player_panel.h"

#include <QAction>
#include <QFont>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSizePolicy>
#include <QSlider>
#include <QToolBar>

#include <functional>

namespace orvalis {

void MainWindow::_build_menus() {
    QMenuBar* bar = menuBar();

    auto* corner = new QLabel(bar);
    corner->setPixmap(_build_app_icon().pixmap(20, 20));
    corner->setContentsMargins(6, 0, 4, 0);
    corner->setToolTip(QStringLiteral("%1 v%2").arg(APP_NAME, APP_VERSION));
    bar->setCornerWidget(corner, Qt::TopLeftCorner);

    // Every entry acts anywhere in the main window, as its menu would.
    auto add = [this](QMenu* menu, const QString& text, const char* shortcut,
                      std::function<void()> slot) {
        QAction* action = menu->addAction(text);
        if (shortcut)
            action->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, [slot = std::move(slot)] { slot(); });
        return action;
    };

    QMenu* file = bar->addMenu(QStringLiteral("Fichier"));
    _act_open_folder = add(file, QStringLiteral("📂  Ouvrir un dossier…"), "Ctrl+O",
                           [this] { _open_folder_dialog(); });
    _act_add_files = add(file, QStringLiteral("➕  Ajouter des fichiers…"), "Ctrl+Shift+O",
                         [this] { _add_files_dialog(); });
    file->addSeparator();
    _m_recent = file->addMenu(QStringLiteral("🕘  Récemment ouvert"));
    _refresh_recent_menu();
    file->addSeparator();
    add(file, QStringLiteral("💾  Enregistrer la liste"), "Ctrl+S", [this] { _save_db(); });
    file->addSeparator();
    add(file, QStringLiteral("Quitter"), "Ctrl+Q", [this] { close(); });

    QMenu* play = bar->addMenu(QStringLiteral("Lecture"));
    add(play, QStringLiteral("▶ / ⏸  Lecture / Pause"), "Space",
        [this] { player->toggle_play(); });
    add(play, QStringLiteral("⏹  Stop"), "S", [this] { player->stop_playback(); });
    add(play, QStringLiteral("⏪  Reculer"), "Left", [this] { player->skip_back(); });
    add(play, QStringLiteral("⏩  Avancer"), "Right", [this] { player->skip_forward(); });
    add(play, QStringLiteral("⏮  Début"), "Home", [this] { player->goto_start(); });
    add(play, QStringLiteral("⏭  Fin"), "End", [this] { player->goto_end(); });
    play->addSeparator();
    add(play, QStringLiteral("🔊  Volume +"), "+", [this] { player->volume_up(); });
    add(play, QStringLiteral("🔉  Volume -"), "-", [this] { player->volume_down(); });
    add(play, QStringLiteral("🔇  Muet / Actif"), "M", [this] { player->toggle_mute(); });
    play->addSeparator();
    add(play, QStringLiteral("🐇  Vitesse +"), "]", [this] { player->speed_up(); });
    add(play, QStringLiteral("🐢  Vitesse -"), "[", [this] { player->speed_down(); });
    play->addSeparator();
    add(play, QStringLiteral("⬆  Fichier précédent"), "Ctrl+Up", [this] { _prev_file(); });
    add(play, QStringLiteral("⬇  Fichier suivant"), "Ctrl+Down", [this] { _next_file(); });

    QMenu* device = bar->addMenu(QStringLiteral("Périphérique"));
    add(device, QStringLiteral("🔄  Reconnecter le pédalier"), nullptr,
        [this] { _restart_pedal(); });
    add(device, QStringLiteral("🔍  Détecter les périphériques"), nullptr,
        [this] { _detect_devices(); });

    QMenu* tools = bar->addMenu(QStringLiteral("Outils"));
    add(tools, QStringLiteral("⚙️  Paramètres…"), "Ctrl+,", [this] { _open_settings(); });

    QMenu* help = bar->addMenu(QStringLiteral("Aide"));
    add(help, QStringLiteral("À propos"), nullptr, [this] { _show_about(); });
    add(help, device_help_menu_text(HOST_PLATFORM), nullptr, [this] { _show_udev(); });
}

void MainWindow::_build_toolbar() {
    auto* toolbar = new QToolBar(QStringLiteral("Contrôles"), this);
    toolbar->setMovable(false);
    toolbar->setStyleSheet(bar_style());
    addToolBar(Qt::TopToolBarArea, toolbar);
    _toolbar_buttons.clear();

    QFont emoji_font;
    emoji_font.setFamilies({QStringLiteral("Noto Color Emoji"), QStringLiteral("Segoe UI Emoji"),
                            QStringLiteral("Apple Color Emoji"), QStringLiteral("Twemoji Mozilla"),
                            QStringLiteral("Noto Emoji"), QStringLiteral("sans-serif")});
    emoji_font.setPointSize(16);
    const QString normal_style = toolbar_button_style(COLORS);
    const QString accent_style = toolbar_accent_button_style(COLORS);

    auto mk = [&](const QString& emoji, const QString& tip, std::function<void()> slot,
                  bool accent = false, int sz = 36) {
        auto* button = new QPushButton(emoji, toolbar);
        button->setFont(emoji_font);
        button->setToolTip(tip);
        button->setFixedSize(sz, sz);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(accent ? accent_style : normal_style);
        connect(button, &QPushButton::clicked, this, [slot = std::move(slot)] { slot(); });
        _toolbar_buttons.append({button, accent});
        return button;
    };

    toolbar->addWidget(mk(QStringLiteral("📂"), QStringLiteral("Ouvrir un dossier  Ctrl+O"),
                          [this] { _open_folder_dialog(); }));
    toolbar->addWidget(mk(QStringLiteral("➕"), QStringLiteral("Ajouter des fichiers  Ctrl+Shift+O"),
                          [this] { _add_files_dialog(); }));
    toolbar->addWidget(
        mk(QStringLiteral("💾"), QStringLiteral("Enregistrer  Ctrl+S"), [this] { _save_db(); }));
    toolbar->addSeparator();
    toolbar->addWidget(mk(QStringLiteral("⏮️"), QStringLiteral("Début  Home"),
                          [this] { player->goto_start(); }));
    toolbar->addWidget(mk(QStringLiteral("⏪️"), QStringLiteral("Reculer  ←"),
                          [this] { player->skip_back(); }));
    toolbar->addWidget(mk(
        QStringLiteral("▶️"), QStringLiteral("Lecture / Pause  Espace"),
        [this] { player->toggle_play(); }, true, 40));
    toolbar->addWidget(mk(QStringLiteral("⏩️"), QStringLiteral("Avancer  →"),
                          [this] { player->skip_forward(); }));
    toolbar->addWidget(
        mk(QStringLiteral("⏭️"), QStringLiteral("Fin  End"), [this] { player->goto_end(); }));
    toolbar->addWidget(mk(QStringLiteral("⏹️"), QStringLiteral("Stop  S"),
                          [this] { player->stop_playback(); }));
    toolbar->addSeparator();
    toolbar->addWidget(mk(QStringLiteral("⏫"), QStringLiteral("Fichier précédent  Ctrl+↑"),
                          [this] { _prev_file(); }));
    toolbar->addWidget(mk(QStringLiteral("⏬"), QStringLiteral("Fichier suivant   Ctrl+↓"),
                          [this] { _next_file(); }));
    toolbar->addSeparator();
    toolbar->addWidget(
        mk(QStringLiteral("🔇"), QStringLiteral("Muet  M"), [this] { player->toggle_mute(); }));

    _tb_vol = new QSlider(Qt::Horizontal, toolbar);
    _tb_vol->setRange(0, 100);
    _tb_vol->setValue(100);
    _tb_vol->setFixedSize(80, 20);
    _tb_vol->setToolTip(QStringLiteral("Volume  +  /  −"));
    connect(_tb_vol, &QSlider::valueChanged, this,
            [this](int value) { player->set_volume(value); });
    toolbar->addWidget(_tb_vol);
    toolbar->addSeparator();
    toolbar->addWidget(mk(QStringLiteral("⚙️"), QStringLiteral("Paramètres  Ctrl+,"),
                          [this] { _open_settings(); }));
    toolbar->addWidget(
        mk(QStringLiteral("❓"), QStringLiteral("À propos"), [this] { _show_about(); }));

    auto* spacer = new QWidget(toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Without it the application rule for every widget paints a box across the toolbar.
    spacer->setStyleSheet(QStringLiteral("background:transparent;"));
    toolbar->addWidget(spacer);

    QFont label_font;
    label_font.setFamilies({QStringLiteral("Noto Color Emoji"), QStringLiteral("Segoe UI Emoji"),
                            QStringLiteral("DejaVu Sans"), QStringLiteral("sans-serif")});
    label_font.setPointSize(11);
    _tb_pedal_lbl = new QLabel(QStringLiteral("🦶 Pédalier: —"), toolbar);
    _tb_pedal_lbl->setFont(label_font);
    _tb_pedal_lbl->setStyleSheet(toolbar_pedal_label_style(COLORS["text_dim"]));
    toolbar->addWidget(_tb_pedal_lbl);
}

} // namespace orvalis
