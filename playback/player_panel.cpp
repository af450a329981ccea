#include "playback/player_panel.h"

#include "appearance/palette.h"
#include "base/clock_text.h"
#include "playback/media_file.h"
#include "playback/wav_image_loader.h"
#include "playback/waveform_widget.h"

#include <QAudioOutput>
#include <QBuffer>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace orvalis {

namespace {

struct Speed {
    const char* text;
    double rate;
};
constexpr std::array<Speed, 6> SPEEDS{
    {{"0.5×", 0.5}, {"0.75×", 0.75}, {"1.0×", 1.0}, {"1.25×", 1.25}, {"1.5×", 1.5}, {"2.0×", 2.0}}};
constexpr int INITIAL_SPEED = 2;

QString colour(const char* key) {
    return COLORS[QString::fromLatin1(key)];
}

QString dim_caption_style(int font_px) {
    return QStringLiteral("color:%1;font-size:%2px;").arg(colour("text_dim")).arg(font_px);
}

// Whole seconds as "3", others with a decimal comma, "1,5": a step of 1500 ms must not
// read as one second.
QString seconds_text(int ms) {
    QString text = QString::number(ms / 1000);
    if (const int rest = ms % 1000) {
        QString fraction = QStringLiteral("%1").arg(rest, 3, 10, QLatin1Char('0'));
        while (fraction.endsWith(QLatin1Char('0')))
            fraction.chop(1);
        text += QLatin1Char(',') + fraction;
    }
    return text;
}

int to_slider_value(qint64 ms) {
    return static_cast<int>(std::clamp<qint64>(ms, 0, std::numeric_limits<int>::max()));
}

} // namespace

const QString PlayerPanel::DS2_FAILURE =
    QStringLiteral("Lecture impossible : le format DS2 n'a pas de décodeur libre. Convertissez "
                   "la dictée en DSS, WAV ou MP3.");
const QString PlayerPanel::NOT_A_FILE_FAILURE =
    QStringLiteral("Lecture impossible : ce fichier n'est pas un enregistrement audio reconnu.");

PlayerPanel::PlayerPanel(QWidget* parent) : QWidget(parent) {
    _rewind_timer = new QTimer(this);
    _rewind_timer->setObjectName(QStringLiteral("rewind_timer"));
    _rewind_timer->setInterval(PEDAL_TICK_MS);
    connect(_rewind_timer, &QTimer::timeout, this, &PlayerPanel::_do_rewind);
    _forward_timer = new QTimer(this);
    _forward_timer->setObjectName(QStringLiteral("forward_timer"));
    _forward_timer->setInterval(PEDAL_TICK_MS);
    connect(_forward_timer, &QTimer::timeout, this, &PlayerPanel::_do_forward);
    _pedal_connected = false;
    _build_ui();
    _connect_signals();
}

void PlayerPanel::_ensure_backend() {
    if (_player != nullptr)
        return;
    _player = new QMediaPlayer(this);
    _audio = new QAudioOutput(this);
    _player->setAudioOutput(_audio);
    _audio->setVolume(_vol_slider->value() / 100.0);
    _audio->setMuted(_muted);
    _on_speed_changed(_speed_box->currentIndex());
    connect(_player, &QMediaPlayer::positionChanged, this, &PlayerPanel::_on_position_changed);
    connect(_player, &QMediaPlayer::durationChanged, this, &PlayerPanel::_on_duration_changed);
    connect(_player, &QMediaPlayer::playbackStateChanged, this, &PlayerPanel::_on_state_changed);
    connect(_player, &QMediaPlayer::mediaStatusChanged, this,
            &PlayerPanel::_on_media_status_changed);
    connect(_player, &QMediaPlayer::errorOccurred, this, &PlayerPanel::_on_error);
}

QMediaPlayer* PlayerPanel::media_player() {
    _ensure_backend();
    return _player;
}

QAudioOutput* PlayerPanel::audio_output() {
    _ensure_backend();
    return _audio;
}

qint64 PlayerPanel::position() const {
    return _player != nullptr ? _player->position() : 0;
}

void PlayerPanel::set_back_step_clock(BackStep::Clock clock) {
    _back_step.set_clock(std::move(clock));
}

int PlayerPanel::volume() const {
    return _vol_slider->value();
}

PlayerPanel::~PlayerPanel() {
    // The media back end lets go of its pipeline while the player still exists: one torn
    // down with the player finishes on a GStreamer thread that may call into the dead player.
    if (_player != nullptr) {
        _player->setSource(QUrl());
    }
    // A decode still running is told to stop; one stuck in a read is left to end alone.
    WorkerThread::retire(std::exchange(_wav_thread, nullptr), DECODE_WAIT_MS);
}

QString PlayerPanel::failure() const {
    return _error_lbl->text();
}

bool PlayerPanel::is_loading() const {
    return _wav_thread != nullptr;
}

void PlayerPanel::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // Queued, so that the first frame reaches the screen before the back end starts.
    if (_player == nullptr && !_backend_queued) {
        _backend_queued = true;
        QTimer::singleShot(0, this, &PlayerPanel::_ensure_backend);
    }
}

void PlayerPanel::_build_ui() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(4);

    waveform = new WaveformWidget(this);
    waveform->setObjectName(QStringLiteral("waveform"));
    layout->addWidget(waveform);

    auto* position_row = new QHBoxLayout();
    _lbl_cur = new QLabel(QStringLiteral("00:00"), this);
    _lbl_cur->setObjectName(QStringLiteral("position_label"));
    _lbl_cur->setFixedWidth(45);
    _lbl_cur->setStyleSheet(dim_caption_style(11));
    _seek_slider = new QSlider(Qt::Horizontal, this);
    _seek_slider->setObjectName(QStringLiteral("seek_slider"));
    _seek_slider->setRange(0, 0);
    _lbl_dur = new QLabel(QStringLiteral("00:00"), this);
    _lbl_dur->setObjectName(QStringLiteral("duration_label"));
    _lbl_dur->setFixedWidth(45);
    _lbl_dur->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    _lbl_dur->setStyleSheet(dim_caption_style(11));
    position_row->addWidget(_lbl_cur);
    position_row->addWidget(_seek_slider, 1);
    position_row->addWidget(_lbl_dur);
    layout->addLayout(position_row);

    auto* control_row = new QHBoxLayout();
    control_row->setSpacing(8);
    _speaker_lbl = new QLabel(QStringLiteral("🔊"), this);
    _speaker_lbl->setObjectName(QStringLiteral("speaker_label"));
    _speaker_lbl->setStyleSheet(dim_caption_style(14));
    _vol_slider = new QSlider(Qt::Horizontal, this);
    _vol_slider->setObjectName(QStringLiteral("volume_slider"));
    _vol_slider->setRange(0, 100);
    _vol_slider->setValue(100);
    _vol_slider->setFixedWidth(80);
    control_row->addWidget(_speaker_lbl);
    control_row->addWidget(_vol_slider);
    control_row->addStretch();
    _btn_rw =
        _mk_btn(QStringLiteral("⏮"), QStringLiteral("Début (Home)"), &PlayerPanel::goto_start);
    _btn_rew = _mk_btn(QStringLiteral("⏪"), QString(), &PlayerPanel::skip_back);
    _btn_play = _mk_btn(QStringLiteral("▶"), QStringLiteral("Lecture / Pause (Espace)"),
                        &PlayerPanel::toggle_play);
    _btn_fwd = _mk_btn(QStringLiteral("⏩"), QString(), &PlayerPanel::skip_forward);
    _btn_end = _mk_btn(QStringLiteral("⏭"), QStringLiteral("Fin"), &PlayerPanel::goto_end);
    _btn_rw->setObjectName(QStringLiteral("start_button"));
    _btn_rew->setObjectName(QStringLiteral("rewind_button"));
    _btn_fwd->setObjectName(QStringLiteral("forward_button"));
    _btn_end->setObjectName(QStringLiteral("end_button"));
    _update_skip_tooltips();
    // The name the style sheets give the accent button.
    _btn_play->setObjectName(QStringLiteral("accent"));
    _btn_play->setFixedSize(44, 44);
    for (QPushButton* button : {_btn_rw, _btn_rew, _btn_play, _btn_fwd, _btn_end})
        control_row->addWidget(button);
    control_row->addStretch();
    _speed_lbl = new QLabel(QStringLiteral("Vitesse:"), this);
    _speed_lbl->setObjectName(QStringLiteral("speed_label"));
    _speed_lbl->setStyleSheet(dim_caption_style(11));
    _speed_box = new QComboBox(this);
    _speed_box->setObjectName(QStringLiteral("speed_box"));
    for (const Speed& speed : SPEEDS)
        _speed_box->addItem(QString::fromUtf8(speed.text));
    _speed_box->setCurrentIndex(INITIAL_SPEED);
    _speed_box->setFixedWidth(75);
    connect(_speed_box, &QComboBox::currentIndexChanged, this, &PlayerPanel::_on_speed_changed);
    control_row->addWidget(_speed_lbl);
    control_row->addWidget(_speed_box);
    layout->addLayout(control_row);

    auto* status_row = new QHBoxLayout();
    _error_lbl = new QLabel(this);
    _error_lbl->setObjectName(QStringLiteral("error_label"));
    _error_lbl->setTextFormat(Qt::PlainText);
    _error_lbl->hide();
    _apply_error_label_style();
    _pedal_lbl = new QLabel(QStringLiteral("🦶 Pédalier: non connecté"), this);
    _pedal_lbl->setObjectName(QStringLiteral("pedal_label"));
    _pedal_lbl->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    _pedal_lbl->setStyleSheet(dim_caption_style(10));
    _loading_lbl = new QLabel(QStringLiteral("Chargement de la dictée…"), this);
    _loading_lbl->setObjectName(QStringLiteral("loading_label"));
    _loading_lbl->setStyleSheet(dim_caption_style(10));
    _loading_lbl->hide();
    status_row->addWidget(_loading_lbl);
    status_row->addWidget(_error_lbl, 1);
    status_row->addWidget(_pedal_lbl);
    layout->addLayout(status_row);

    // A plain QWidget subclass paints its style-sheet background only when asked to.
    setAttribute(Qt::WA_StyledBackground, true);
    setAutoFillBackground(true);
    _apply_panel_style();
}

QPushButton* PlayerPanel::_mk_btn(const QString& glyph, const QString& tip,
                                  void (PlayerPanel::*op)()) {
    auto* button = new QPushButton(glyph, this);
    button->setToolTip(tip);
    button->setFixedSize(36, 36);
    connect(button, &QPushButton::clicked, this, [this, op] { (this->*op)(); });
    _apply_button_style(button);
    return button;
}

void PlayerPanel::_apply_panel_style() {
    // Style sheets know a class inside a namespace as "namespace--Class". The application
    // style gives every widget the bg colour; the labels and sliders let the panel's
    // surface show through instead of drawing bg boxes on it.
    setStyleSheet(
        QStringLiteral("orvalis--PlayerPanel { background: %1; border-top: 2px solid %2; }\n"
                       "orvalis--PlayerPanel QLabel, orvalis--PlayerPanel QSlider "
                       "{ background: transparent; }")
            .arg(colour("surface"), colour("accent")));
}

void PlayerPanel::_apply_button_style(QPushButton* button) {
    button->setStyleSheet(
        // No padding: the application's 6px 16px would leave a 36 px button no room for
        // its glyph.
        QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 18px; "
                       "font-size: 14px; color: %3; padding: 0px; }\n"
                       "QPushButton:hover { background: %4; color: white; border: none; }\n"
                       "QPushButton#accent { background: %4; color: white; border: none; "
                       "border-radius: 22px; }\n"
                       "QPushButton#accent:hover { background: %5; }")
            .arg(colour("surface2"), colour("border"), colour("text"), colour("accent"),
                 colour("accent_hover")));
}

void PlayerPanel::_apply_pedal_label_style() {
    _pedal_lbl->setStyleSheet(QStringLiteral("color:%1;font-size:10px;")
                                  .arg(colour(_pedal_connected ? "success" : "text_dim")));
}

void PlayerPanel::_apply_error_label_style() {
    _error_lbl->setStyleSheet(QStringLiteral("color:%1;font-size:10px;").arg(colour("error")));
}

void PlayerPanel::_update_skip_tooltips() {
    const QString seconds = seconds_text(_skip_ms);
    _btn_rew->setToolTip(QStringLiteral("Reculer %1s").arg(seconds));
    _btn_fwd->setToolTip(QStringLiteral("Avancer %1s").arg(seconds));
}

// The player's signals are connected when it is made (_ensure_backend).
void PlayerPanel::_connect_signals() {
    connect(_seek_slider, &QSlider::sliderMoved, this, &PlayerPanel::_on_seek);
    connect(_vol_slider, &QSlider::valueChanged, this, &PlayerPanel::_on_volume_changed);
    connect(waveform, &WaveformWidget::seek_requested, this, &PlayerPanel::_on_waveform_seek);
}

void PlayerPanel::load_file(const QString& path) {
    _ensure_backend();
    _back_step.reset();
    _player->stop();
    ++_loads;
    _rate_stale = true;
    _error_lbl->clear();
    _error_lbl->hide();
    _cancel_wav_image();
    _btn_play->setEnabled(true);
    _btn_play->setText(QStringLiteral("▶"));
    // The back end has no demuxer for the recorders' own formats: told by their name, since
    // the GUI thread never opens a dictation's file (a pipe or a stalled share would hang
    // the window); the DSS decoding on its worker reads the header. Only a regular file goes
    // to the back end, whose opening of a pipe would wait for a writer.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (!MediaFile::is_regular(path)) {
        _player->setSource(QUrl());
        waveform->clear();
        _btn_play->setEnabled(false);
        const quint64 load = _loads;
        QTimer::singleShot(0, this, [this, load] {
            if (load == _loads)
                _show_failure(NOT_A_FILE_FAILURE);
        });
    } else if (suffix == QLatin1String("ds2")) {
        _player->setSource(QUrl());
        waveform->clear();
        _btn_play->setEnabled(false);
        // Reported as the back end's failures are, after the load has returned.
        const quint64 load = _loads;
        QTimer::singleShot(0, this, [this, load] {
            if (load == _loads)
                _show_failure(DS2_FAILURE);
        });
    } else if (suffix == QLatin1String("dss")) {
        _player->setSource(QUrl());
        _load_wav_image(path);
        waveform->load_file(path);
    } else {
        _player->setSource(QUrl::fromLocalFile(path));
        waveform->load_file(path);
    }
    _drop_wav_image();
}

void PlayerPanel::_drop_wav_image() {
    // Only once the player's source no longer is the buffer.
    delete _wav_buffer;
    _wav_buffer = nullptr;
    _wav_image = QByteArray();
}

void PlayerPanel::_load_wav_image(const QString& path) {
    // The thread holds only its own data, so the panel may go before it ends. A load or
    // unload stops it, and so drops its image.
    _wav_thread = new WavImageLoader(path);
    WorkerThread::relay(_wav_thread, &WavImageLoader::decoded, this,
                        [this](bool ok, const QByteArray& wav) { _on_wav_image(ok, wav); });
    _loading_lbl->show();
    _wav_thread->start(QThread::LowPriority);
}

void PlayerPanel::_cancel_wav_image() {
    // Not waited for: one stuck in a read ends by itself.
    WorkerThread::retire(std::exchange(_wav_thread, nullptr), 0);
    _play_when_loaded = false;
    _loading_lbl->hide();
}

void PlayerPanel::_on_wav_image(bool ok, const QByteArray& wav) {
    const bool play = _play_when_loaded;
    _cancel_wav_image();
    if (!ok) {
        _show_failure(QStringLiteral("Lecture impossible : format non pris en charge"));
        return;
    }
    _wav_image = wav;
    _wav_buffer = new QBuffer(&_wav_image, this);
    _wav_buffer->open(QIODevice::ReadOnly);
    _player->setSourceDevice(_wav_buffer, QUrl(QStringLiteral("dictee.wav")));
    if (play)
        _player->play();
}

void PlayerPanel::unload() {
    ++_loads;
    if (_player != nullptr) {
        _player->stop();
        _player->setSource(QUrl());
    }
    _cancel_wav_image();
    _drop_wav_image();
    _btn_play->setEnabled(true);
    _error_lbl->clear();
    _error_lbl->hide();
    waveform->clear();
    _seek_slider->setRange(0, 0);
    _lbl_cur->setText(QStringLiteral("00:00"));
    _lbl_dur->setText(QStringLiteral("00:00"));
}

void PlayerPanel::toggle_play() {
    _ensure_backend();
    if (_wav_thread) { // a DSS still decoding plays once it can
        _play_when_loaded = !_play_when_loaded;
        return;
    }
    if (_player->playbackState() == QMediaPlayer::PlayingState)
        _pause();
    else
        _resume();
}

void PlayerPanel::_pause() {
    _player->pause();
    _back_step.pause();
}

void PlayerPanel::_resume() {
    if (_back_step.is_paused() && _player->playbackState() == QMediaPlayer::PausedState)
        _player->setPosition(_back_step.resume(_player->position()));
    _back_step.reset();
    _player->play();
}

void PlayerPanel::stop_playback() {
    _back_step.reset();
    if (_player != nullptr)
        _player->stop();
}

void PlayerPanel::toggle_mute() {
    _muted = !_muted;
    if (_audio != nullptr)
        _audio->setMuted(_muted);
}

void PlayerPanel::set_volume(int value) {
    if (_audio != nullptr)
        _audio->setVolume(value / 100.0);
    const QSignalBlocker blocker(_vol_slider);
    _vol_slider->setValue(value);
}

void PlayerPanel::volume_up() {
    _vol_slider->setValue(std::min(100, _vol_slider->value() + 10));
}

void PlayerPanel::volume_down() {
    _vol_slider->setValue(std::max(0, _vol_slider->value() - 10));
}

void PlayerPanel::speed_up() {
    _speed_box->setCurrentIndex(std::min(_speed_box->currentIndex() + 1, _speed_box->count() - 1));
}

void PlayerPanel::speed_down() {
    _speed_box->setCurrentIndex(std::max(_speed_box->currentIndex() - 1, 0));
}

void PlayerPanel::skip_back() {
    _ensure_backend();
    _player->setPosition(std::max<qint64>(0, _player->position() - _skip_ms));
}

void PlayerPanel::skip_forward() {
    _ensure_backend();
    const qint64 duration = _player->duration();
    _player->setPosition(duration != 0 ? std::min(duration, _player->position() + _skip_ms) : 0);
}

void PlayerPanel::goto_start() {
    _ensure_backend();
    _player->setPosition(0);
}

void PlayerPanel::goto_end() {
    _ensure_backend();
    const qint64 duration = _player->duration();
    if (duration != 0)
        _player->setPosition(duration);
}

void PlayerPanel::set_skip_ms(int ms) {
    _skip_ms = ms > 0 ? ms : SKIP_MS;
    _update_skip_tooltips();
}

void PlayerPanel::set_back_step(int ms, bool grows) {
    _back_step.set_step(ms, grows);
}

void PlayerPanel::set_pedal_play_mode(PedalPlayMode mode) {
    _play_mode = mode;
}

void PlayerPanel::pedal_pressed(PedalAction action) {
    switch (action) {
    case PedalAction::Play:
        if (_play_mode == PedalPlayMode::Toggle) {
            toggle_play();
        } else {
            _ensure_backend();
            if (_player->playbackState() != QMediaPlayer::PlayingState)
                _resume();
        }
        break;
    case PedalAction::Rewind:
        _ensure_backend();
        _player->pause();
        _rewind_timer->start();
        break;
    case PedalAction::Forward:
        _forward_timer->start();
        break;
    }
}

void PlayerPanel::pedal_released(PedalAction action) {
    switch (action) {
    case PedalAction::Play:
        if (_play_mode == PedalPlayMode::Hold) {
            _ensure_backend();
            if (_player->playbackState() == QMediaPlayer::PlayingState)
                _pause();
        }
        break;
    case PedalAction::Rewind:
        _rewind_timer->stop();
        _ensure_backend();
        // The rewind pedal has moved back already: no back-step on top.
        _back_step.reset();
        _player->play();
        break;
    case PedalAction::Forward:
        _forward_timer->stop();
        break;
    }
}

void PlayerPanel::set_pedal_status(bool connected, const QString& msg) {
    _pedal_connected = connected;
    _pedal_lbl->setText(QStringLiteral("🦶 Pédalier: %1").arg(msg));
    _apply_pedal_label_style();
}

void PlayerPanel::apply_theme() {
    _lbl_cur->setStyleSheet(dim_caption_style(11));
    _lbl_dur->setStyleSheet(dim_caption_style(11));
    _apply_pedal_label_style();
    _apply_error_label_style();
    _apply_panel_style();
    for (QPushButton* button : {_btn_rw, _btn_rew, _btn_play, _btn_fwd, _btn_end})
        _apply_button_style(button);
    waveform->update();
}

void PlayerPanel::_do_rewind() {
    _ensure_backend();
    _player->setPosition(std::max<qint64>(0, _player->position() - PEDAL_STEP_MS));
}

void PlayerPanel::_do_forward() {
    _ensure_backend();
    const qint64 duration = _player->duration();
    const qint64 target = _player->position() + PEDAL_STEP_MS;
    _player->setPosition(duration != 0 ? std::min(duration, target) : 0);
}

// Called by the player only, which exists by then.
void PlayerPanel::_on_position_changed(qint64 position) {
    const qint64 duration = _player->duration();
    if (duration > 0) {
        // While the handle is dragged the user, not the player, places it.
        if (!_seek_slider->isSliderDown())
            _seek_slider->setValue(to_slider_value(position));
        waveform->set_position(static_cast<double>(position) / static_cast<double>(duration));
    }
    _lbl_cur->setText(clock_text(position / 1000));
}

void PlayerPanel::_on_duration_changed(qint64 duration) {
    _seek_slider->setRange(0, to_slider_value(duration));
    _lbl_dur->setText(clock_text(duration / 1000));
}

void PlayerPanel::_on_state_changed(QMediaPlayer::PlaybackState state) {
    _btn_play->setText(state == QMediaPlayer::PlayingState ? QStringLiteral("⏸")
                                                           : QStringLiteral("▶"));
    if (state == QMediaPlayer::StoppedState) {
        _rate_stale = true;
        // The end of the file, or a failure, stops it as the stop command does.
        _back_step.reset();
    }
    _reapply_rate();
}

void PlayerPanel::_on_media_status_changed(QMediaPlayer::MediaStatus) {
    _reapply_rate();
}

void PlayerPanel::_reapply_rate() {
    if (!_rate_stale || _player->playbackState() != QMediaPlayer::PlayingState)
        return;
    const QMediaPlayer::MediaStatus status = _player->mediaStatus();
    if (status != QMediaPlayer::LoadedMedia && status != QMediaPlayer::BufferingMedia &&
        status != QMediaPlayer::BufferedMedia)
        return;
    _rate_stale = false;
    // Qt 6.4's GStreamer back end starts playing a source at 1.0 whatever rate it reports,
    // and ignores a request for the rate it reports: go through 1.0 to the chosen one.
    const double rate = _player->playbackRate();
    if (rate != 1.0) {
        _player->setPlaybackRate(1.0);
        _player->setPlaybackRate(rate);
    }
}

void PlayerPanel::_on_error(QMediaPlayer::Error error, const QString& text) {
    // The back end often sends a precise error and then a general one: keep the first.
    if (error == QMediaPlayer::NoError || !_error_lbl->text().isEmpty())
        return;
    _show_failure(QStringLiteral("Lecture impossible : %1")
                      .arg(text.isEmpty() ? QStringLiteral("format non pris en charge") : text));
}

void PlayerPanel::_show_failure(const QString& message) {
    _error_lbl->setText(message);
    _error_lbl->show();
    // It also stays in the playing state with nothing playing. Stopped once it has sent
    // its errors, unless another file has been loaded meanwhile.
    const quint64 load = _loads;
    QTimer::singleShot(0, this, [this, load] {
        if (load == _loads)
            _player->stop();
    });
    emit playback_failed(message);
}

void PlayerPanel::_on_seek(int value) {
    _ensure_backend();
    _player->setPosition(value);
}

void PlayerPanel::_on_volume_changed(int value) {
    if (_audio != nullptr)
        _audio->setVolume(value / 100.0);
    emit volume_changed(value);
}

void PlayerPanel::_on_waveform_seek(double fraction) {
    _ensure_backend();
    const qint64 duration = _player->duration();
    if (duration > 0) {
        const double clamped = fraction > 0.0 ? std::min(fraction, 1.0) : 0.0;
        const double target = clamped * static_cast<double>(duration);
        _player->setPosition(static_cast<qint64>(target));
    }
}

void PlayerPanel::_on_speed_changed(int index) {
    if (_player != nullptr && index >= 0 && index < static_cast<int>(SPEEDS.size()))
        _player->setPlaybackRate(SPEEDS[static_cast<std::size_t>(index)].rate);
}

} // namespace orvalis
