/*
 * Draws a file's reduced samples as bars and turns clicks into seek requests. load_file() hands
 * the path to a loader, whose answer comes back to _on_decoded(), while load_file_sync() decodes
 * in place. Each load, clear or change of decode function raises _generation, and an answer
 * carrying an older number is ignored. That check, not the cancelling, is what keeps a late result
 * off the view.
 */
#include "playback/ui/waveform_widget.h"

#include "appearance/palette.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <utility>

namespace orvalis {

namespace {
// The alpha given replaces any alpha held in the hex text, so by default the colour is opaque.
QColor palette_colour(const QString& hex, double alpha = 1.0) {
    QColor colour(hex);
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}
} // namespace

const QString WaveformWidget::INVITATION =
    QStringLiteral("Chargez un fichier audio pour afficher la forme d'onde");

WaveformWidget::WaveformWidget(QWidget* parent) : QWidget(parent) {
    setMinimumHeight(70);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

WaveformWidget::~WaveformWidget() {
    _release_loader();
}

void WaveformWidget::_release_loader() {
    // One still running after the wait deletes itself when it ends; its result is dropped.
    WorkerThread::retire(std::exchange(_loader, nullptr), LOADER_WAIT_MS);
}

void WaveformWidget::set_decode_function(WaveformLoader::DecodeFunction decode) {
    _cancel_decode();
    ++_generation;
    // The loader was built with the old function, so it is let go and the next load_file() makes
    // one with the new function.
    _release_loader();
    _decode = std::move(decode);
}

// Leaves _generation alone: callers must raise it as well, or a result already on its way would
// still be applied.
void WaveformWidget::_cancel_decode() {
    if (_loader != nullptr)
        _loader->cancel();
    _pending = false;
}

void WaveformWidget::load_file(const QString& path) {
    if (!WAVEFORM_AVAILABLE)
        return;
    ++_generation;
    // The old bars go at once, but the play position stays; only clear() puts it back to the
    // start.
    _samples.reset();
    _pending = true;
    if (_loader == nullptr) {
        _loader = new WaveformLoader(_decode);
        WorkerThread::relay(_loader, &WaveformLoader::decoded, this,
                            [this](quint64 generation, bool ok, const QVector<float>& samples) {
                                _on_decoded(generation, ok, samples);
                            });
    }
    _loader->request(path, _generation);
    update();
}

bool WaveformWidget::load_file_sync(const QString& path) {
    if (!WAVEFORM_AVAILABLE)
        return false;
    // A background load still under way must not overwrite the samples decoded here. load_finished
    // is not emitted on this path; the return value tells the outcome.
    _cancel_decode();
    ++_generation;
    _samples = _decode(path, nullptr);
    update();
    return _samples.has_value();
}

void WaveformWidget::_on_decoded(quint64 generation, bool ok, const QVector<float>& samples) {
    // _pending is left as it is, since it belongs to the newer load. A failed decode of the
    // current file does go on to emit load_finished, with no samples.
    if (generation != _generation)
        return;
    _pending = false;
    if (ok)
        _samples = samples;
    else
        _samples.reset();
    update();
    emit load_finished();
}

void WaveformWidget::clear() {
    _cancel_decode();
    ++_generation;
    _samples.reset();
    _position = 0.0;
    update();
}

void WaveformWidget::set_position(double fraction) {
    // std::clamp would let a NaN through; a NaN position counts as the start.
    _position = fraction > 0.0 ? std::min(fraction, 1.0) : 0.0;
    update();
}

void WaveformWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int w = width();
    const int h = height();
    const double mid = h / 2.0;

    QLinearGradient gradient(0, 0, 0, h);
    gradient.setColorAt(0.0, palette_colour(COLORS.surface));
    gradient.setColorAt(1.0, palette_colour(COLORS.bg));
    p.fillRect(QRect(0, 0, w, h), gradient);

    if (!_samples || _samples->isEmpty()) {
        p.setPen(palette_colour(COLORS.text_dim));
        p.drawText(QRect(0, 0, w, h), Qt::AlignCenter, INVITATION);
        return;
    }

    const QVector<float>& values = *_samples;
    const int n = static_cast<int>(values.size());
    const int pos_x = static_cast<int>(_position * w);
    // The return above guarantees n is not zero. At 800 pixels, 200 samples give bars 4 wide,
    // drawn 3 wide to leave a gap; with more samples than pixels the width stays 1 and bars share
    // columns.
    const int bar_w = std::max(1, w / n);
    const int rect_w = std::max(1, bar_w - 1);
    const QColor played = palette_colour(COLORS.waveform_pos, 0.8);
    const QColor ahead = palette_colour(COLORS.waveform, 0.5);
    for (int i = 0; i < n; ++i) {
        // Placed from the index rather than by adding bar_w, so rounding does not pile up: 300
        // samples on 800 pixels start at 0, 2, 5, 8 and still span the row. The 64-bit product
        // avoids overflow.
        const int x = static_cast<int>(static_cast<qint64>(i) * w / n);
        const double bar_h = std::fabs(values[i]) * mid * 0.85;
        const int top = static_cast<int>(mid - bar_h);
        // The extra pixel keeps silence visible as a thin line. A sample of 1.0 in a 70-pixel row
        // gives bar_h 29.75, so a top of 5 and a height of 60.
        const int rect_h = static_cast<int>(bar_h * 2) + 1;
        p.fillRect(QRect(x, top, rect_w, rect_h), x < pos_x ? played : ahead);
    }

    QPen middle(palette_colour(COLORS.border), 1, Qt::DotLine);
    p.setPen(middle);
    p.drawLine(0, static_cast<int>(mid), w, static_cast<int>(mid));

    p.setPen(QPen(QColor(QStringLiteral("#FFFFFF")), 2, Qt::SolidLine));
    p.drawLine(pos_x, 0, pos_x, h);

    p.setPen(QPen(palette_colour(COLORS.border), 1, Qt::SolidLine));
    p.drawLine(0, 0, w, 0);
    p.drawLine(0, h - 1, w, h - 1);
}

// A click at x 200 in an 800-pixel row asks for 0.25. The position is not moved here; it changes
// only through set_position() or clear().
void WaveformWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && _samples && width() > 0)
        emit seek_requested(event->position().x() / width());
}

} // namespace orvalis
