#pragma once

#include "playback/core/waveform_decoder.h"
#include "playback/core/waveform_loader.h"

#include <QString>
#include <QVector>
#include <QWidget>

#include <optional>

namespace orvalis {

// The waveform row of the player panel: bars of the reduced file, coloured before and
// after the play position, and a click to seek. Files are decoded on a worker thread, one
// at a time; until the result is in, the view shows its invitation text.
class WaveformWidget : public QWidget {
    Q_OBJECT

public:
    static const QString INVITATION;
    // How long the view waits for its running decode when it goes away; a decode stops at
    // its next block, so this is only reached on a stalled read (a network share gone away).
    static constexpr unsigned long LOADER_WAIT_MS = 2000;

    explicit WaveformWidget(QWidget* parent = nullptr);
    ~WaveformWidget() override;

    // Starts decoding the file and returns at once; the samples arrive later
    // (load_finished). A decode for a file that was replaced meanwhile is stopped or
    // never started, and its result dropped. Does nothing at all without libsndfile.
    void load_file(const QString& path);
    // The same, decoded on the calling thread before returning; true when the file gave
    // samples.
    bool load_file_sync(const QString& path);
    void clear();
    void set_position(double fraction);
    // Reduces files with `decode` from now on instead of WaveformDecoder: a stand-in for
    // tests. A decode still running goes on by itself, its result dropped.
    void set_decode_function(WaveformLoader::DecodeFunction decode);

    const std::optional<QVector<float>>& samples() const { return _samples; }
    double position() const { return _position; }
    // A decode started by load_file is still running for the file loaded last.
    bool is_loading() const { return _pending; }

signals:
    void seek_requested(double fraction);
    void load_finished();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void _cancel_decode();
    // Ends the loader's thread, waiting for it at most LOADER_WAIT_MS.
    void _release_loader();
    void _on_decoded(quint64 generation, bool ok, const QVector<float>& samples);

    std::optional<QVector<float>> _samples;
    double _position = 0.0;
    // Counts the loads and clears; a result is applied only when it is of the last one.
    quint64 _generation = 0;
    bool _pending = false;
    WaveformLoader::DecodeFunction _decode = WaveformLoader::decode_for_view;
    // Made at the first load; not a child, since a loader stuck in a read outlives the view.
    WaveformLoader* _loader = nullptr;
};

} // namespace orvalis
