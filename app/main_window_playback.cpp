/*
 * Applies the stored playback settings to the player, builds the menus for channels and boost, and
 * copies the playing position as text. A menu choice goes to the player first and is then stored,
 * in the same settings that _apply_playback_settings reads. The player must exist before any of
 * this runs.
 */
#include "app/main_window.h"

#include "base/clock_text.h"
#include "playback/core/player_controller.h"

#include <QActionGroup>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QStatusBar>

#include <utility>

namespace orvalis {

// Sets each value whether or not it changed, so it can be called again after the settings dialog
// closes.
void MainWindow::_apply_playback_settings() {
    // The skip delay of the settings drives the player's skip buttons and shortcuts.
    _player->set_skip_ms(_settings.value(setting::SKIP_MS));
    _player->set_back_step(_settings.value(setting::BACKSTEP_MS),
                           _settings.value(setting::BACKSTEP_GROWS));
    _player->set_pedal_play_mode(_settings.value(setting::PLAY_MODE));
    _player->set_channel_choice(_settings.value(setting::CHANNELS));
    _player->set_boost_db(_settings.value(setting::BOOST_DB));
    _player->set_output_device(_settings.value(setting::OUTPUT_DEVICE));
}

void MainWindow::_build_sound_menus(QMenu* play) {
    QMenu* channels = play->addMenu(QStringLiteral("🎧  Canaux"));
    channels->setObjectName(QStringLiteral("channels_menu"));
    // An action group is exclusive by default: checking one side unchecks the others. Its parent
    // is the menu, which deletes it.
    auto* channel_group = new QActionGroup(channels);
    const std::pair<const char*, ChannelChoice> sides[] = {
        {"Les deux canaux", ChannelChoice::Both},
        {"Canal gauche seul", ChannelChoice::Left},
        {"Canal droit seul", ChannelChoice::Right}};
    for (const auto& [text, choice] : sides) {
        QAction* action = channels->addAction(QString::fromUtf8(text));
        action->setCheckable(true);
        // setChecked does not emit triggered, so showing the stored choice neither calls the
        // player nor writes the setting again.
        action->setChecked(choice == _settings.value(setting::CHANNELS));
        channel_group->addAction(action);
        connect(action, &QAction::triggered, this,
                [this, choice = choice] { _choose_channels(choice); });
    }
    QMenu* boost = play->addMenu(QStringLiteral("📢  Amplification"));
    boost->setObjectName(QStringLiteral("boost_menu"));
    auto* boost_group = new QActionGroup(boost);
    // Steps of 3 dB from 0; the maximum itself is offered only if it is a multiple of 3, so a
    // maximum of 10 would end the menu at +9. A stored value between two steps leaves no entry
    // checked.
    for (int db = 0; db <= AppSettings::MAX_BOOST_DB; db += 3) {
        QAction* action =
            boost->addAction(db == 0 ? QStringLiteral("Aucune") : QStringLiteral("+%1 dB").arg(db));
        action->setCheckable(true);
        action->setChecked(db == _settings.value(setting::BOOST_DB));
        boost_group->addAction(action);
        connect(action, &QAction::triggered, this, [this, db] { _choose_boost(db); });
    }
}

void MainWindow::_choose_channels(ChannelChoice choice) {
    _player->set_channel_choice(choice);
    _settings.set(setting::CHANNELS, choice);
}

void MainWindow::_choose_boost(int db) {
    _player->set_boost_db(db);
    _settings.set(setting::BOOST_DB, db);
}

void MainWindow::_copy_time_stamp() {
    // The position is in milliseconds and the division drops the fraction: 61999 gives 61 seconds.
    const QString stamp = time_stamp_text(_player->position() / 1000);
    QGuiApplication::clipboard()->setText(stamp);
    _show_message(QStringLiteral("Horodatage copié : %1").arg(stamp), 3000);
}

} // namespace orvalis
