#include "playback/ui/player_panel.h"

#include "appearance/one_line_label.h"
#include "appearance/square_button.h"
#include "appearance/style_property.h"
#include "base/clock_text.h"
#include "playback/ui/device_output.h"
#include "playback/ui/waveform_widget.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <limits>

namespace orvalis {

namespace {

// The controller's speeds, as the speed box shows them.
constexpr std::array<const char*, PlayerController::SPEEDS.size()> SPEED_TEXTS{
    "0.5×", "0.75×", "1.0×", "1.25×", "1.5×", "2.0×"};
// The time labels' width while the loaded file is shorter than an hour.
constexpr int TIME_LABEL_WIDTH = 45;
// How much of a transport button shows while it cannot be used.
constexpr qreal DISABLED_OPACITY = 0.4;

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

// The position slider in milliseconds, whose value a screen reader says as "1 minute 20 sur
// 4 minutes" rather than as a number of milliseconds.
class PositionAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit PositionAccessible(QSlider* slider) : QAccessibleWidget(slider, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return QStringLiteral("%1 sur %2")
                .arg(spoken_length(slider()->value() / 1000),
                     spoken_length(slider()->maximum() / 1000));
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return slider()->value(); }
    void setCurrentValue(const QVariant& value) override { slider()->setValue(value.toInt()); }
    QVariant maximumValue() const override { return slider()->maximum(); }
    QVariant minimumValue() const override { return slider()->minimum(); }
    QVariant minimumStepSize() const override { return slider()->singleStep(); }

private:
    QSlider* slider() const { return static_cast<QSlider*>(widget()); }
};

// The speed box is named by its words, "Vitesse de lecture", its speed being its value:
// on Linux Qt's own combo box takes its current text for its name.
class SpeedBoxAccessible : public QAccessibleWidget {
public:
    explicit SpeedBoxAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return box()->currentText();
        return QAccessibleWidget::text(t);
    }
    // The list of speeds, as the combo box's own interface has it.
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child != nullptr && child->object() == box()->view() ? 0 : -1;
    }

private:
    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
};

bool in_panel(const QObject* object) {
    return object->parent() != nullptr && object->parent()->inherits("orvalis::PlayerPanel");
}

QAccessibleInterface* panel_interface(const QString& class_name, QObject* object) {
    if (class_name == QLatin1String("QSlider") && in_panel(object) &&
        object->objectName() == QLatin1String("seek_slider"))
        return new PositionAccessible(static_cast<QSlider*>(object));
    if (class_name == QLatin1String("QComboBox") && in_panel(object) &&
        object->objectName() == QLatin1String("speed_box"))
        return new SpeedBoxAccessible(static_cast<QComboBox*>(object));
    return nullptr;
}

} // namespace

const QString PlayerPanel::DS2_FAILURE = PlaybackFailure{PlaybackFailure::Kind::Ds2, 0, {}}.text();
const QString PlayerPanel::NOT_A_FILE_FAILURE =
    PlaybackFailure{PlaybackFailure::Kind::NotAudio, 0, {}}.text();

PlayerPanel::PlayerPanel(PlayerController* controller, QWidget* parent)
    : QWidget(parent), _controller(controller) {
    static const bool installed = [] {
        QAccessible::installFactory(&panel_interface);
        return true;
    }();
    Q_UNUSED(installed);
    _build_ui();
    _connect_signals();
}

PlayerPanel::PlayerPanel(QWidget* parent)
    : PlayerPanel(new PlayerController(&make_device_output, nullptr, nullptr), parent) {
    _controller->setParent(this);
    _controller->setObjectName(QStringLiteral("player_controller"));
}

PlayerPanel::~PlayerPanel() = default;

void PlayerPanel::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // Queued, so that the first frame reaches the screen before the engine starts.
    if (!_controller->has_engine() && !_engine_queued) {
        _engine_queued = true;
        QTimer::singleShot(0, _controller, &PlayerController::prepare);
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
    _seek_slider->setAccessibleName(QStringLiteral("Position"));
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
    _vol_slider->setValue(_controller->volume());
    _vol_slider->setFixedWidth(80);
    _vol_slider->setAccessibleName(QStringLiteral("Volume"));
    control_row->addWidget(_speaker_lbl);
    control_row->addWidget(_vol_slider);
    control_row->addStretch();
    _btn_rw =
        _mk_btn(QStringLiteral("⏮"), QStringLiteral("Début (Home)"), &PlayerController::goto_start);
    _btn_rew = _mk_btn(QStringLiteral("⏪"), QString(), &PlayerController::skip_back);
    _btn_play = _mk_btn(QStringLiteral("▶"), QStringLiteral("Lecture / Pause (Espace)"),
                        &PlayerController::toggle_play);
    _btn_fwd = _mk_btn(QStringLiteral("⏩"), QString(), &PlayerController::skip_forward);
    _btn_end = _mk_btn(QStringLiteral("⏭"), QStringLiteral("Fin"), &PlayerController::goto_end);
    _btn_rw->setObjectName(QStringLiteral("start_button"));
    _btn_rew->setObjectName(QStringLiteral("rewind_button"));
    _btn_fwd->setObjectName(QStringLiteral("forward_button"));
    _btn_end->setObjectName(QStringLiteral("end_button"));
    // Names in words for screen readers; the glyphs stay what is seen.
    _btn_rw->setAccessibleName(QStringLiteral("Début"));
    _btn_rew->setAccessibleName(QStringLiteral("Retour rapide"));
    _btn_play->setAccessibleName(QStringLiteral("Lecture"));
    _btn_fwd->setAccessibleName(QStringLiteral("Avance rapide"));
    _btn_end->setAccessibleName(QStringLiteral("Fin"));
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
    for (const char* text : SPEED_TEXTS)
        _speed_box->addItem(QString::fromUtf8(text));
    _speed_box->setCurrentIndex(_controller->speed_index());
    _speed_box->setFixedWidth(75);
    _speed_box->setAccessibleName(QStringLiteral("Vitesse de lecture"));
    _speed_lbl->setBuddy(_speed_box);
    control_row->addWidget(_speed_lbl);
    control_row->addWidget(_speed_box);
    layout->addLayout(control_row);

    auto* status_row = new QHBoxLayout();
    _error_lbl = new QLabel(this);
    _error_lbl->setObjectName(QStringLiteral("error_label"));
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
                                  void (PlayerController::*op)()) {
    // Of a fixed size: measuring the glyph would decode the colour emoji for nothing.
    auto* button = new SquareButton(glyph, 36, this);
    button->setToolTip(tip);
    connect(button, &QPushButton::clicked, _controller, op);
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
                auto* fade = new QGraphicsOpacityEffect(button);
                fade->setOpacity(DISABLED_OPACITY);
                button->setGraphicsEffect(fade);
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PlayerPanel::_update_skip_tooltips() {
    const QString seconds = seconds_text(_controller->skip_ms());
    _btn_rew->setToolTip(QStringLiteral("Reculer %1s").arg(seconds));
    _btn_fwd->setToolTip(QStringLiteral("Avancer %1s").arg(seconds));
}

void PlayerPanel::_connect_signals() {
    PlayerController* c = _controller;
    // What the user does goes to the controller, and what it does comes back as state.
    connect(_seek_slider, &QSlider::sliderMoved, c, [c](int value) { c->set_position(value); });
    connect(_vol_slider, &QSlider::valueChanged, c, &PlayerController::set_volume);
    connect(_speed_box, &QComboBox::currentIndexChanged, c, &PlayerController::set_speed_index);
    connect(waveform, &WaveformWidget::seek_requested, c, &PlayerController::seek_fraction);
    connect(c, &PlayerController::source_changed, this, &PlayerPanel::_on_source_changed);
    connect(c, &PlayerController::position_changed, this, &PlayerPanel::_on_position_changed);
    connect(c, &PlayerController::duration_changed, this, &PlayerPanel::_on_duration_changed);
    connect(c, &PlayerController::state_changed, this, &PlayerPanel::_on_state_changed);
    connect(c, &PlayerController::failed, this, &PlayerPanel::_on_failed);
    connect(c, &PlayerController::skip_changed, this, &PlayerPanel::_update_skip_tooltips);
    connect(c, &PlayerController::volume_changed, _vol_slider, [this](int volume) {
        const QSignalBlocker blocker(_vol_slider);
        _vol_slider->setValue(volume);
    });
    connect(c, &PlayerController::rate_changed, _speed_box, [this] {
        const QSignalBlocker blocker(_speed_box);
        _speed_box->setCurrentIndex(_controller->speed_index());
    });
}

void PlayerPanel::_clear_failure() {
    _error_lbl->clear();
    _error_lbl->setToolTip(QString());
    _error_lbl->hide();
    _btn_play->setEnabled(true);
}

void PlayerPanel::_on_source_changed(const QString& path) {
    _clear_failure();
    if (path.isEmpty()) {
        waveform->clear();
        _seek_slider->setRange(0, 0);
        _lbl_cur->setText(QStringLiteral("00:00"));
        _lbl_dur->setText(QStringLiteral("00:00"));
        _fit_time_labels(0);
        return;
    }
    _btn_play->setText(QStringLiteral("▶"));
    _btn_play->setAccessibleName(QStringLiteral("Lecture"));
    // A file starts at its beginning, wherever the last one stopped: its length is not
    // known yet, so the player's first position would not move the view or the slider.
    waveform->set_position(0.0);
    _seek_slider->setValue(0);
    _lbl_cur->setText(clock_text(0));
    // A name the controller would not open (not a regular file) has nothing to show.
    if (!_controller->can_play()) {
        waveform->clear();
        _btn_play->setEnabled(false);
        return;
    }
    waveform->load_file(path);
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

void PlayerPanel::_on_position_changed(qint64 position) {
    const qint64 duration = _controller->duration();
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
    _fit_time_labels(duration);
}

void PlayerPanel::_fit_time_labels(qint64 duration) {
    // The duration's text is the file's longest: a position has no more fields. Its digits
    // are taken at the widest digit's advance, which a position may have where it has not.
    QString longest = clock_text(std::max<qint64>(duration, 0) / 1000);
    _lbl_dur->ensurePolished();
    const QFontMetrics metrics(_lbl_dur->font());
    QChar widest = QLatin1Char('0');
    for (char digit = '1'; digit <= '9'; ++digit) {
        if (metrics.horizontalAdvance(QLatin1Char(digit)) > metrics.horizontalAdvance(widest))
            widest = QLatin1Char(digit);
    }
    for (QChar& c : longest) {
        if (c.isDigit())
            c = widest;
    }
    const QMargins margins = _lbl_dur->contentsMargins();
    const int needed = metrics.horizontalAdvance(longest) + margins.left() + margins.right() + 2;
    const int width = std::max(TIME_LABEL_WIDTH, needed);
    _lbl_cur->setFixedWidth(width);
    _lbl_dur->setFixedWidth(width);
}

void PlayerPanel::_on_state_changed(PlaybackState state) {
    const bool playing = state == PlaybackState::Playing;
    _btn_play->setText(playing ? QStringLiteral("⏸") : QStringLiteral("▶"));
    _btn_play->setAccessibleName(playing ? QStringLiteral("Pause") : QStringLiteral("Lecture"));
}

void PlayerPanel::_on_failed(const PlaybackFailure& failure) {
    // A file that could not be opened has nothing to play.
    _btn_play->setEnabled(_controller->can_play());
    _error_lbl->setText(failure.text());
    _error_lbl->setToolTip(failure.detail);
    _error_lbl->show();
}

} // namespace orvalis
