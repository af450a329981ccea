/*
 * Builds the player's controls and turns buttons, sliders, waveform clicks and pedal actions into
 * calls on a PlaybackEngine. The engine is made late, by _ensure_backend, so settings given before
 * then wait in members or widgets and are handed over when it is made. Moves within the file go
 * through _jump_to, which seeks and announces the jump. The engine's signals come back through
 * handlers that update the labels, the slider, the waveform and the play button. The speed box and
 * the volume slider hold the current values themselves, with no second copy in the panel.
 */
#include "playback/player_panel.h"

#include "appearance/one_line_label.h"
#include "appearance/square_button.h"
#include "appearance/style_property.h"
#include "base/clock_text.h"
#include "playback/media_file.h"
#include "playback/output_mix.h"
#ifdef ORVALIS_HAVE_PULSE
#include "playback/system_output.h"
#else
#include "playback/sink_output.h"
#endif
#include "playback/waveform_widget.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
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
// The speed box is filled from this table in order, so a row of the box is an index here. rate,
// set_rate and _on_speed_changed all depend on that.
constexpr std::array<Speed, 6> SPEEDS{
    {{"0.5×", 0.5}, {"0.75×", 0.75}, {"1.0×", 1.0}, {"1.25×", 1.25}, {"1.5×", 1.5}, {"2.0×", 2.0}}};
// An index into SPEEDS, not a rate: entry 2 is 1.0.
constexpr int INITIAL_SPEED = 2;
// The time labels' width while the loaded file is shorter than an hour.
constexpr int TIME_LABEL_WIDTH = 45;
// How much of a transport button shows while it cannot be used.
constexpr qreal DISABLED_OPACITY = 0.4;

// Whole seconds as "3", others with a decimal comma, "1,5": a step of 1500 ms must not
// read as one second.
QString seconds_text(int ms) {
    // The rest is padded to three digits before its trailing zeros go: 1500 gives "500", then "5",
    // so "1,5"; 1050 gives "050", then "05", so "1,05". Without the padding 1050 would read as
    // "1,5" too.
    QString text = QString::number(ms / 1000);
    if (const int rest = ms % 1000) {
        QString fraction = QStringLiteral("%1").arg(rest, 3, 10, QLatin1Char('0'));
        while (fraction.endsWith(QLatin1Char('0')))
            fraction.chop(1);
        text += QLatin1Char(',') + fraction;
    }
    return text;
}

// QSlider counts in int while positions are 64-bit milliseconds. A negative value becomes 0, and
// one past 2147483647 ms, about 24.8 days, stays at that maximum instead of overflowing the cast.
int to_slider_value(qint64 ms) {
    return static_cast<int>(std::clamp<qint64>(ms, 0, std::numeric_limits<int>::max()));
}

} // namespace

const QString PlayerPanel::DS2_FAILURE = PlaybackFailure{PlaybackFailure::Kind::Ds2, 0, {}}.text();
const QString PlayerPanel::NOT_A_FILE_FAILURE =
    PlaybackFailure{PlaybackFailure::Kind::NotAudio, 0, {}}.text();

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
    // Widgets come first: _connect_signals needs them, and the volume slider gets its initial 100
    // before anything listens, so construction emits no volume_changed.
    _build_ui();
    _connect_signals();
}

// Makes the engine at the first need and returns at once afterwards, so commands can call it
// freely. Queries such as position() and duration() test for null instead and do not start it.
void PlayerPanel::_ensure_backend() {
    if (_engine != nullptr)
        return;
    _engine = new PlaybackEngine(_make_output(), this);
    _engine->set_volume(_vol_slider->value() / 100.0);
    _engine->set_muted(_muted);
    _engine->set_channels(_channels);
    _engine->set_boost_db(_boost_db);
    // Goes through the box's own handler, so rate_changed is emitted here as well.
    _on_speed_changed(_speed_box->currentIndex());
    // Connected last, so nothing the engine emits during the settings above reaches the handlers.
    connect(_engine, &PlaybackEngine::position_changed, this, &PlayerPanel::_on_position_changed);
    connect(_engine, &PlaybackEngine::duration_changed, this, &PlayerPanel::_on_duration_changed);
    connect(_engine, &PlaybackEngine::state_changed, this, &PlayerPanel::_on_state_changed);
    connect(_engine, &PlaybackEngine::failed, this, &PlayerPanel::_on_failed);
}

namespace {

// The application's output on this system: PulseAudio itself where it is built in (or
// ALSA where no server answers), Qt Multimedia's sink elsewhere. `lost` is called on the output's
// own thread.
template <typename Output>
std::unique_ptr<AudioOutput> device_output(const QByteArray& device, bool* fell_back,
                                           std::function<void()> lost) {
    auto output = std::make_unique<Output>(device);
    output->set_lost_handler(std::move(lost));
    QString error;
    (void)error;
    *fell_back = false;
    return output;
}

} // namespace

// A factory, when one is set, replaces the system's output altogether and gets no lost handler
// from here.
std::unique_ptr<AudioOutput> PlayerPanel::_make_output() {
    if (_output_factory)
        return _output_factory(_device);
    // The handler may run on the output's thread, so it only posts to the application object. The
    // panel is looked at later, on the GUI thread, where a null pointer means it was destroyed in
    // the meantime.
    QPointer<PlayerPanel> panel(this);
    auto lost = [panel] {
        QMetaObject::invokeMethod(
            qApp,
            [panel] {
                if (panel)
                    panel->_on_output_lost();
            },
            Qt::QueuedConnection);
    };
    bool fell_back = false;
#ifdef ORVALIS_HAVE_PULSE
    return device_output<SystemOutput>(_device, &fell_back, lost);
#else
    return device_output<SinkOutput>(_device, &fell_back, lost);
#endif
}

// The casts rely on _make_output having made the output: with no factory it is of the type chosen
// by the same build switch. A factory's output may be of another type, so it is not cast and
// counts as not fallen back.
bool PlayerPanel::_output_fell_back() const {
    if (_output_factory || _engine == nullptr || _engine->output() == nullptr)
        return false;
#ifdef ORVALIS_HAVE_PULSE
    return static_cast<const SystemOutput*>(_engine->output())->fell_back();
#else
    return static_cast<const SinkOutput*>(_engine->output())->fell_back();
#endif
}

void PlayerPanel::_on_output_lost() {
    if (_engine == nullptr)
        return;
    // The default device from now on: the chosen one is what went away.
    const QString name = QString::fromUtf8(_device);
    // Cleared after its name was copied, which the signal below still reports, and before
    // _make_output, which reads it.
    _device.clear();
    // The loss is reported below, so the next change to Playing must not announce a fallback
    // again.
    _fallback_told = true;
    _engine->set_output(_make_output());
    // Losing the default (a sound server that restarted) is no chosen device gone: the new
    // output takes the default again, and a server that stays away fails the next play.
    if (!name.isEmpty())
        emit output_fell_back(name);
}

// Before the engine exists the choice is only stored, for _make_output to read later. With an
// engine the output is swapped at once. A fallback already visible is announced here; one that
// shows only when the output opens is left to _on_state_changed.
void PlayerPanel::set_output_device(const QByteArray& device) {
    if (device == _device)
        return;
    _device = device;
    if (_engine == nullptr)
        return;
    _fallback_told = false;
    _engine->set_output(_make_output());
    if (_output_fell_back()) {
        _fallback_told = true;
        emit output_fell_back(QString::fromUtf8(device));
    }
}

void PlayerPanel::set_channel_choice(ChannelChoice choice) {
    _channels = choice;
    if (_engine != nullptr)
        _engine->set_channels(choice);
}

void PlayerPanel::set_boost_db(double db) {
    // Clamped before it is kept, so the value _ensure_backend hands over later obeys the same
    // range as one passed on directly: -3 becomes 0.
    _boost_db = std::clamp(db, 0.0, OutputMix::MAX_BOOST_DB);
    if (_engine != nullptr)
        _engine->set_boost_db(_boost_db);
}

bool PlayerPanel::_playing() const {
    return _engine != nullptr && _engine->state() == PlaybackEngine::State::Playing;
}

PlaybackEngine* PlayerPanel::engine() {
    _ensure_backend();
    return _engine;
}

qint64 PlayerPanel::position() const {
    return _engine != nullptr ? _engine->position() : 0;
}

void PlayerPanel::set_back_step_clock(BackStep::Clock clock) {
    _back_step.set_clock(std::move(clock));
}

int PlayerPanel::volume() const {
    return _vol_slider->value();
}

PlayerPanel::~PlayerPanel() = default;

QString PlayerPanel::failure() const {
    return _error_lbl->text();
}

// True between a load and its outcome: a source is set, but the engine has neither become ready
// nor recorded a failure.
bool PlayerPanel::is_loading() const {
    return _engine != nullptr && !_engine->source().isEmpty() && !_engine->is_ready() &&
           !_engine->failure();
}

void PlayerPanel::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // Queued, so that the first frame reaches the screen before the back end starts.
    if (_engine == nullptr && !_backend_queued) {
        // Not lowered again, so repeated paints queue a single call. If a command has made the
        // engine in the meantime, that call returns at once.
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
    _lbl_cur->setFixedWidth(TIME_LABEL_WIDTH);
    _seek_slider = new QSlider(Qt::Horizontal, this);
    _seek_slider->setObjectName(QStringLiteral("seek_slider"));
    _seek_slider->setRange(0, 0);
    _lbl_dur = new QLabel(QStringLiteral("00:00"), this);
    _lbl_dur->setObjectName(QStringLiteral("duration_label"));
    _lbl_dur->setFixedWidth(TIME_LABEL_WIDTH);
    _lbl_dur->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    position_row->addWidget(_lbl_cur);
    position_row->addWidget(_seek_slider, 1);
    position_row->addWidget(_lbl_dur);
    layout->addLayout(position_row);

    auto* control_row = new QHBoxLayout();
    control_row->setSpacing(8);
    _speaker_lbl = new OneLineLabel(QStringLiteral("🔊"), this);
    _speaker_lbl->setObjectName(QStringLiteral("speaker_label"));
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
    // Both skip buttons must exist by now. They were made with empty tips because their text
    // depends on _skip_ms.
    _update_skip_tooltips();
    // The name the style sheets give the accent button.
    _btn_play->setObjectName(QStringLiteral("accent"));
    _btn_play->setFixedSize(44, 44);
    for (QPushButton* button : {_btn_rw, _btn_rew, _btn_play, _btn_fwd, _btn_end})
        control_row->addWidget(button);
    control_row->addStretch();
    _speed_lbl = new QLabel(QStringLiteral("Vitesse:"), this);
    _speed_lbl->setObjectName(QStringLiteral("speed_label"));
    _speed_box = new QComboBox(this);
    _speed_box->setObjectName(QStringLiteral("speed_box"));
    for (const Speed& speed : SPEEDS)
        _speed_box->addItem(QString::fromUtf8(speed.text));
    // Chosen before the connect below, so the initial speed emits no rate_changed; the engine gets
    // it in _ensure_backend.
    _speed_box->setCurrentIndex(INITIAL_SPEED);
    _speed_box->setFixedWidth(75);
    connect(_speed_box, &QComboBox::currentIndexChanged, this, &PlayerPanel::_on_speed_changed);
    control_row->addWidget(_speed_lbl);
    control_row->addWidget(_speed_box);
    layout->addLayout(control_row);

    auto* status_row = new QHBoxLayout();
    _error_lbl = new QLabel(this);
    _error_lbl->setObjectName(QStringLiteral("error_label"));
    // Plain text, so angle brackets in a message are shown as they are and not read as markup.
    _error_lbl->setTextFormat(Qt::PlainText);
    _error_lbl->hide();
    _pedal_lbl = new OneLineLabel(QStringLiteral("🦶 Pédalier: non connecté"), this);
    _pedal_lbl->setObjectName(QStringLiteral("pedal_label"));
    _pedal_lbl->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    status_row->addWidget(_error_lbl, 1);
    status_row->addWidget(_pedal_lbl);
    layout->addLayout(status_row);

    // A plain QWidget subclass paints its style-sheet background only when asked to.
    setAttribute(Qt::WA_StyledBackground, true);
    setAutoFillBackground(true);
}

QPushButton* PlayerPanel::_mk_btn(const QString& glyph, const QString& tip,
                                  void (PlayerPanel::*op)()) {
    // Of a fixed size: measuring the glyph would decode the colour emoji for nothing.
    auto* button = new SquareButton(glyph, 36, this);
    button->setToolTip(tip);
    // The lambda drops the bool that clicked carries, since op takes no arguments.
    connect(button, &QPushButton::clicked, this, [this, op] { (this->*op)(); });
    // Lets eventFilter see the button being enabled or disabled.
    button->installEventFilter(this);
    return button;
}

bool PlayerPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        if (auto* button = qobject_cast<QPushButton*>(watched)) {
            // Faded as a whole: a text colour would not reach the glyphs an emoji font
            // draws in its own colours.
            if (button->isEnabled()) {
                button->setGraphicsEffect(nullptr);
            } else {
                // The button owns its effect, and setting another one or null deletes the one
                // before, so repeated changes leave at most one.
                auto* fade = new QGraphicsOpacityEffect(button);
                fade->setOpacity(DISABLED_OPACITY);
                button->setGraphicsEffect(fade);
            }
        }
    }
    // The event is passed on, since the button still has to handle the change itself.
    return QWidget::eventFilter(watched, event);
}

void PlayerPanel::_update_skip_tooltips() {
    const QString seconds = seconds_text(_skip_ms);
    _btn_rew->setToolTip(QStringLiteral("Reculer %1s").arg(seconds));
    _btn_fwd->setToolTip(QStringLiteral("Avancer %1s").arg(seconds));
}

// The player's signals are connected when it is made (_ensure_backend).
void PlayerPanel::_connect_signals() {
    // sliderMoved comes from the user's dragging, unlike valueChanged. The setValue calls that
    // follow the playing position therefore do not come back as seeks.
    connect(_seek_slider, &QSlider::sliderMoved, this, &PlayerPanel::_on_seek);
    // valueChanged is wanted here: volume_up and volume_down move only the slider and reach the
    // engine through this signal.
    connect(_vol_slider, &QSlider::valueChanged, this, &PlayerPanel::_on_volume_changed);
    connect(waveform, &WaveformWidget::seek_requested, this, &PlayerPanel::_on_waveform_seek);
}

void PlayerPanel::load_file(const QString& path) {
    load_checked_file(path, MediaFile::is_regular(path));
}

void PlayerPanel::load_checked_file(const QString& path, bool regular) {
    _ensure_backend();
    _back_step.reset();
    ++_loads;
    _error_lbl->clear();
    _error_lbl->setToolTip(QString());
    _error_lbl->hide();
    // A file that could not be opened leaves the button disabled, so each load starts by enabling
    // it.
    _btn_play->setEnabled(true);
    _btn_play->setText(QStringLiteral("▶"));
    // A file starts at its beginning, wherever the last one stopped: its length is not
    // known yet, so the player's first position would not move the view or the slider.
    waveform->set_position(0.0);
    _seek_slider->setValue(0);
    _lbl_cur->setText(clock_text(0));
    // Only a regular file goes to the engine, whose worker judges what it holds (a DSS Pro
    // among them, by its header): the GUI thread never reads a dictation's file, since a
    // stalled share would hang the window.
    if (!regular) {
        const QString failure = NOT_A_FILE_FAILURE;
        _engine->unload();
        waveform->clear();
        _btn_play->setEnabled(false);
        // Reported as the engine's failures are, after the load has returned.
        const quint64 load = _loads;
        // `load` holds this call's number. If another load or an unload comes before the timer
        // fires, _loads has moved on and the message is dropped, so it cannot land on the new
        // file.
        QTimer::singleShot(0, this, [this, load, failure] {
            if (load == _loads)
                _show_failure(failure);
        });
        return;
    }
    _engine->load(path);
    waveform->load_file(path);
}

void PlayerPanel::unload() {
    ++_loads;
    if (_engine != nullptr)
        _engine->unload();
    _btn_play->setEnabled(true);
    _error_lbl->clear();
    _error_lbl->setToolTip(QString());
    _error_lbl->hide();
    waveform->clear();
    _seek_slider->setRange(0, 0);
    _lbl_cur->setText(QStringLiteral("00:00"));
    _lbl_dur->setText(QStringLiteral("00:00"));
    // A length of 0 takes both labels back from the width a long file may have needed.
    _fit_time_labels(0);
}

void PlayerPanel::toggle_play() {
    _ensure_backend();
    if (_playing())
        _pause();
    else
        _resume();
}

// The engine must exist: callers run _ensure_backend first.
void PlayerPanel::_pause() {
    _engine->pause();
    // Arms the back-step that _resume takes. The rewind pedal pauses the engine directly and so
    // arms none.
    _back_step.pause();
}

// Moves back first when _pause left a back-step armed and the engine is still paused. The seek
// comes before play so that playing begins at the new place, and the reset afterwards gives one
// pause at most one step. The engine must exist.
void PlayerPanel::_resume() {
    if (_back_step.is_paused() && _engine->state() == PlaybackEngine::State::Paused)
        _jump_to(_back_step.resume(_engine->position()));
    _back_step.reset();
    _engine->play();
}

void PlayerPanel::stop_playback() {
    _back_step.reset();
    if (_engine != nullptr)
        _engine->stop();
}

void PlayerPanel::toggle_mute() {
    // Kept in the panel, so that muting before the engine exists is not lost.
    _muted = !_muted;
    if (_engine != nullptr)
        _engine->set_muted(_muted);
}

void PlayerPanel::set_volume(int value) {
    if (_engine != nullptr)
        _engine->set_volume(value / 100.0);
    // Unblocked, valueChanged would set the engine's volume a second time and emit volume_changed
    // for a change the caller made itself.
    const QSignalBlocker blocker(_vol_slider);
    _vol_slider->setValue(value);
}

void PlayerPanel::volume_up() {
    // From 95 this goes to 100, not 105. At 100 the value does not change, so no signal follows.
    _vol_slider->setValue(std::min(100, _vol_slider->value() + 10));
}

void PlayerPanel::volume_down() {
    _vol_slider->setValue(std::max(0, _vol_slider->value() - 10));
}

void PlayerPanel::speed_up() {
    // Moving the box is enough, since its signal runs _on_speed_changed. At the last entry the
    // index stays and nothing is emitted.
    _speed_box->setCurrentIndex(std::min(_speed_box->currentIndex() + 1, _speed_box->count() - 1));
}

void PlayerPanel::speed_down() {
    _speed_box->setCurrentIndex(std::max(_speed_box->currentIndex() - 1, 0));
}

void PlayerPanel::skip_back() {
    _ensure_backend();
    // At 2000 ms with a skip of 5000 ms the target is max(0, -3000), so 0.
    _jump_to(std::max<qint64>(0, _engine->position() - _skip_ms));
}

void PlayerPanel::skip_forward() {
    _ensure_backend();
    const qint64 duration = _engine->duration();
    _jump_to(duration != 0 ? std::min(duration, _engine->position() + _skip_ms) : 0);
}

void PlayerPanel::goto_start() {
    _ensure_backend();
    _jump_to(0);
}

void PlayerPanel::goto_end() {
    _ensure_backend();
    const qint64 duration = _engine->duration();
    // With a length of 0 there is no end to go to yet, and the position stays where it is.
    if (duration != 0)
        _jump_to(duration);
}

void PlayerPanel::set_skip_ms(int ms) {
    // Zero or less selects SKIP_MS; a negative step would make the two skip buttons swap
    // directions.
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
            // Kept apart from whether anything plays: releasing the rewind pedal needs to know if
            // this one is still down.
            _play_held = true;
            _ensure_backend();
            if (!_playing())
                _resume();
        }
        break;
    case PedalAction::Rewind:
        _ensure_backend();
        // Paused on the engine and not through _pause, so no back-step is armed: the pedal itself
        // does the moving back, by PEDAL_STEP_MS at each tick until its release.
        _engine->pause();
        _rewind_timer->start();
        break;
    case PedalAction::Forward:
        // Playing is left as it is and only the position jumps, so the release has nothing to
        // resume.
        _forward_timer->start();
        break;
    case PedalAction::FinishNext: // the window's command, not the player's
        break;
    }
}

void PlayerPanel::pedal_released(PedalAction action) {
    switch (action) {
    case PedalAction::Play:
        // Cleared in either mode, so changing the mode while the pedal is down cannot leave it
        // set.
        _play_held = false;
        if (_play_mode == PedalPlayMode::Hold) {
            _ensure_backend();
            if (_playing())
                _pause();
        }
        break;
    case PedalAction::Rewind:
        _rewind_timer->stop();
        // Held to play, nothing plays with the play pedal up.
        if (_play_mode == PedalPlayMode::Hold && !_play_held)
            break;
        _ensure_backend();
        // The rewind pedal has moved back already: no back-step on top.
        _back_step.reset();
        _engine->play();
        break;
    case PedalAction::Forward:
        _forward_timer->stop();
        break;
    case PedalAction::FinishNext:
        break;
    }
}

void PlayerPanel::set_pedal_status(bool connected, const QString& msg) {
    _pedal_connected = connected;
    _pedal_lbl->setText(QStringLiteral("🦶 Pédalier: %1").arg(msg));
    set_style_property(_pedal_lbl, "pedal", connected ? QStringLiteral("connected") : QString());
}

void PlayerPanel::apply_theme() {
    // The application's style sheet restyles the panel; the waveform paints from COLORS.
    waveform->update();
}

// The first jump comes one PEDAL_TICK_MS after the press, since a QTimer waits a full interval
// before it fires. A shorter press moves nothing. The same holds for _do_forward.
void PlayerPanel::_do_rewind() {
    _ensure_backend();
    _jump_to(std::max<qint64>(0, _engine->position() - PEDAL_STEP_MS));
}

void PlayerPanel::_do_forward() {
    _ensure_backend();
    const qint64 duration = _engine->duration();
    const qint64 target = _engine->position() + PEDAL_STEP_MS;
    _jump_to(duration != 0 ? std::min(duration, target) : 0);
}

// Called by the engine only, which exists by then.
void PlayerPanel::_on_position_changed(qint64 position) {
    const qint64 duration = _engine->duration();
    if (duration > 0) {
        // While the handle is dragged the user, not the player, places it.
        if (!_seek_slider->isSliderDown())
            _seek_slider->setValue(to_slider_value(position));
        // The waveform takes a fraction of the length: 15000 of 60000 ms is 0.25. The test above
        // keeps a length of 0 out of the division.
        waveform->set_position(static_cast<double>(position) / static_cast<double>(duration));
    }
    _lbl_cur->setText(clock_text(position / 1000));
}

void PlayerPanel::_on_duration_changed(qint64 duration) {
    // The slider counts in milliseconds, so _on_seek can use its value as a position unchanged.
    // Positions told later need the new range, as setValue would cap them at the old maximum.
    _seek_slider->setRange(0, to_slider_value(duration));
    _lbl_dur->setText(clock_text(duration / 1000));
    _fit_time_labels(duration);
    emit duration_changed(duration);
}

void PlayerPanel::_fit_time_labels(qint64 duration) {
    // The duration's text is the file's longest: a position has no more fields. Its digits
    // are taken at the widest digit's advance, which a position may have where it has not.
    QString longest = clock_text(std::max<qint64>(duration, 0) / 1000);
    // Polishing applies the style sheet's font; without it the metrics could be those of another
    // font.
    _lbl_dur->ensurePolished();
    const QFontMetrics metrics(_lbl_dur->font());
    QChar widest = QLatin1Char('0');
    for (char digit = '1'; digit <= '9'; ++digit) {
        if (metrics.horizontalAdvance(QLatin1Char(digit)) > metrics.horizontalAdvance(widest))
            widest = QLatin1Char(digit);
    }
    // If 8 were the widest digit, a length of 12:34 would be measured as 88:88.
    for (QChar& c : longest) {
        if (c.isDigit())
            c = widest;
    }
    const QMargins margins = _lbl_dur->contentsMargins();
    const int needed = metrics.horizontalAdvance(longest) + margins.left() + margins.right() + 2;
    // Both labels get the same width, so the slider sits evenly between them.
    const int width = std::max(TIME_LABEL_WIDTH, needed);
    _lbl_cur->setFixedWidth(width);
    _lbl_dur->setFixedWidth(width);
}

// The panel's single way to the engine's seek, so listeners to position_jumped hear of each jump
// it makes. The position is passed on as given: bounding it, and making sure the engine exists, is
// up to the caller.
void PlayerPanel::_jump_to(qint64 position) {
    _engine->seek(position);
    emit position_jumped(position);
}

PlaybackState PlayerPanel::playback_state() const {
    if (_engine == nullptr)
        return PlaybackState::Stopped;
    switch (_engine->state()) {
    case PlaybackEngine::State::Playing:
        return PlaybackState::Playing;
    case PlaybackEngine::State::Paused:
        return PlaybackState::Paused;
    case PlaybackEngine::State::Stopped:
        break;
    }
    return PlaybackState::Stopped;
}

qint64 PlayerPanel::duration() const {
    return _engine != nullptr ? _engine->duration() : 0;
}

double PlayerPanel::rate() const {
    // currentIndex is -1 when nothing is selected; cast to an unsigned index it would reach far
    // outside the table.
    return SPEEDS[static_cast<std::size_t>(std::max(0, _speed_box->currentIndex()))].rate;
}

// Unlike toggle_play, a call while already playing changes nothing, so repeating it does no harm.
void PlayerPanel::play() {
    _ensure_backend();
    if (!_playing())
        _resume();
}

void PlayerPanel::pause() {
    _ensure_backend();
    if (_playing())
        _pause();
}

void PlayerPanel::set_position(qint64 position) {
    _ensure_backend();
    const qint64 duration = _engine->duration();
    // With a length of 60000, a request for 75000 becomes 60000. A request for -5 becomes 0
    // whether or not the length is known.
    position = std::max<qint64>(position, 0);
    // Before the length is known only the start bounds it.
    _jump_to(duration > 0 ? std::min(position, duration) : position);
}

void PlayerPanel::set_rate(double rate) {
    // Picks the closest entry of the table: 1.1 gives 1.0. The strict comparison lets the slower
    // one win a tie, so 1.75, as far from 1.5 as from 2.0, gives 1.5. The box's signal then sets
    // the engine's rate, if the index changed.
    std::size_t nearest = 0;
    for (std::size_t i = 1; i < SPEEDS.size(); ++i) {
        if (std::abs(SPEEDS[i].rate - rate) < std::abs(SPEEDS[nearest].rate - rate))
            nearest = i;
    }
    _speed_box->setCurrentIndex(static_cast<int>(nearest));
}

void PlayerPanel::_on_state_changed(PlaybackEngine::State state) {
    // The button shows what a click will do. It follows the engine's signal and not the click, so
    // it also stays right when a pedal or the end of the file changes the state.
    _btn_play->setText(state == PlaybackEngine::State::Playing ? QStringLiteral("⏸")
                                                               : QStringLiteral("▶"));
    // The end of the file, or a failure, stops it as the stop command does.
    if (state == PlaybackEngine::State::Stopped)
        _back_step.reset();
    // The output opens at the first play: only then is it known whether the chosen device
    // was there.
    if (state == PlaybackEngine::State::Playing && !_fallback_told && _output_fell_back()) {
        // Raised before the signal, so the fallback is told once, until set_output_device lowers
        // the flag for another device.
        _fallback_told = true;
        emit output_fell_back(QString::fromUtf8(_device));
    }
    // Sent last, when the button and the back-step already match the new state.
    emit playback_state_changed(playback_state());
}

void PlayerPanel::_on_failed(const PlaybackFailure& failure) {
    // A file that could not be opened has nothing to play.
    if (!_engine->is_ready())
        _btn_play->setEnabled(false);
    // The first failure shown for a file stays: a later one neither replaces the text nor emits
    // playback_failed. load_checked_file and unload empty the label for the next file.
    if (!_error_lbl->text().isEmpty())
        return;
    _show_failure(failure.text(), failure.detail);
}

void PlayerPanel::_show_failure(const QString& message, const QString& detail) {
    _error_lbl->setText(message);
    _error_lbl->setToolTip(detail);
    _error_lbl->show();
    emit playback_failed(message);
}

void PlayerPanel::_on_seek(int value) {
    _ensure_backend();
    _jump_to(value);
}

void PlayerPanel::_on_volume_changed(int value) {
    if (_engine != nullptr)
        _engine->set_volume(value / 100.0);
    emit volume_changed(value);
}

void PlayerPanel::_on_waveform_seek(double fraction) {
    _ensure_backend();
    const qint64 duration = _engine->duration();
    if (duration > 0) {
        // Written as a comparison so that NaN, which is not greater than 0, also ends at 0;
        // std::clamp would let it through to the integer cast. A fraction of 0.25 in 60000 ms
        // gives 15000.
        const double clamped = fraction > 0.0 ? std::min(fraction, 1.0) : 0.0;
        const double target = clamped * static_cast<double>(duration);
        _jump_to(static_cast<qint64>(target));
    }
}

void PlayerPanel::_on_speed_changed(int index) {
    // The box reports -1 when it has no selection; the rate then stays as it was.
    if (index < 0 || index >= static_cast<int>(SPEEDS.size()))
        return;
    const double rate = SPEEDS[static_cast<std::size_t>(index)].rate;
    if (_engine != nullptr)
        _engine->set_rate(rate);
    // Emitted with or without an engine, so listeners can follow the box from the start.
    emit rate_changed(rate);
}

} // namespace orvalis
