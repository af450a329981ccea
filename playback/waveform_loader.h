#pragma once

#include <QString>
#include <QThread>
#include <QVector>

#include <atomic>

namespace orvalis {

// Decodes one file for the waveform view on a thread of its own, so that a long file
// does not freeze the window. The result goes back by a queued signal carrying values;
// the loader never touches the view.
class WaveformLoader : public QThread {
    Q_OBJECT

public:
    WaveformLoader(const QString& path, quint64 generation, QObject* parent = nullptr);

    // Asks the decoding to end at its next block; returns at once.
    void stop() { _running = false; }
    quint64 generation() const { return _generation; }

signals:
    // ok is false when the file could not be decoded or the loader was stopped.
    void decoded(quint64 generation, bool ok, const QVector<float>& samples);

protected:
    void run() override;

private:
    const QString _path;
    const quint64 _generation;
    std::atomic<bool> _running{true};
};

} // namespace orvalis
