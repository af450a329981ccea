#pragma once
// Placeholder until the player panel is built.
#include <QSlider>
#include <QWidget>
namespace orvalis {
class PlayerPanel : public QWidget {
    Q_OBJECT
public:
    explicit PlayerPanel(QWidget* parent = nullptr) : QWidget(parent), _vol_slider(new QSlider(Qt::Horizontal, this)) {}
    QSlider* _vol_slider;
    void toggle_play() {}
    void stop_playback() {}
    void skip_back() {}
    void skip_forward() {}
    void goto_start() {}
    void goto_end() {}
    void volume_up() {}
    void volume_down() {}
    void toggle_mute() {}
    void set_volume(int) {}
    void speed_up() {}
    void speed_down() {}
    void apply_theme() {}
    void set_pedal_status(const QString&) {}
};
} // namespace orvalis
