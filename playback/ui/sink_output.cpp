/*
 * Plays the engine's frames through a QAudioSink that lives on a thread of its own and pulls from
 * a SinkFeed on that same thread. open() picks the device, starts the thread and builds both
 * objects for it; later work on the sink runs there too, reached through _feed. Pause and flush
 * are queued and return at once, while the delay query and the teardown wait for the thread. Until
 * open() has succeeded, pausing and flushing do nothing.
 */
#include "playback/ui/sink_output.h"

#include "playback/ui/sink_feed.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>
#include <QMetaObject>
#include <QThread>

#include <algorithm>

namespace orvalis {

namespace {

constexpr qint64 FRAME_BYTES = sizeof(float) * AudioOutput::CHANNELS;

// Runs `work` on the object's thread and waits for it.
template <typename Work> void on_thread(QObject* object, Work work) {
    // A blocking queued call to the current thread would deadlock, so work already on the object's
    // thread runs directly.
    if (QThread::currentThread() == object->thread())
        work();
    else
        QMetaObject::invokeMethod(object, work, Qt::BlockingQueuedConnection);
}

} // namespace

SinkOutput::SinkOutput(const QByteArray& device_id) : _wanted(device_id) {}

SinkOutput::~SinkOutput() {
    if (_thread) {
        // The sink goes first because it reads from the feed, and both are deleted on their own
        // thread while its event loop still runs, hence before quit().
        on_thread(_feed, [this] {
            if (_sink != nullptr)
                _sink->stop();
            delete _sink;
            _sink = nullptr;
            delete _feed;
            _feed = nullptr;
        });
        _thread->quit();
        _thread->wait();
    }
}

bool SinkOutput::open(FrameSource* source, QString* error) {
    if (_open)
        return true;
    QAudioDevice device = QMediaDevices::defaultAudioOutput();
    _fell_back = false;
    if (!_wanted.isEmpty()) {
        const QList<QAudioDevice> all = QMediaDevices::audioOutputs();
        const auto it = std::find_if(all.begin(), all.end(),
                                     [this](const QAudioDevice& d) { return d.id() == _wanted; });
        if (it != all.end())
            device = *it;
        else
            _fell_back = true;
    }
    if (device.isNull()) {
        if (error != nullptr)
            *error = QStringLiteral("QMediaDevices: no audio output");
        return false;
    }
    _device_id = device.id();
    _device_name = device.description();
    QAudioFormat format;
    format.setSampleRate(RATE);
    format.setChannelCount(CHANNELS);
    format.setSampleFormat(QAudioFormat::Float);
    _thread = std::make_unique<QThread>();
    _thread->setObjectName(QStringLiteral("audio output"));
    _thread->start(QThread::TimeCriticalPriority);
    _feed = new SinkFeed(source);
    _feed->moveToThread(_thread.get());
    bool ok = false;
    QString why;
    on_thread(_feed, [&] {
        _sink = new QAudioSink(device, format);
        _sink->setBufferSize(FRAME_BYTES * RATE * BUFFER_MS / 1000);
        QObject::connect(_sink, &QAudioSink::stateChanged, _feed, [this](QAudio::State state) {
            // A deliberate stop leaves no error, and an underrun only means the feed ran dry, so
            // neither is reported as a lost device.
            if (state == QAudio::StoppedState && _sink->error() != QAudio::NoError &&
                _sink->error() != QAudio::UnderrunError && _lost)
                _lost();
        });
        _start_sink();
        ok = _sink->error() == QAudio::NoError || _sink->error() == QAudio::UnderrunError;
        if (!ok)
            why = QStringLiteral("QAudioSink error %1").arg(int(_sink->error()));
    });
    if (!ok) {
        if (error != nullptr)
            *error = why;
        return false;
    }
    _open = true;
    return true;
}

// On the output's thread.
void SinkOutput::_start_sink() {
    // The feed's count and the sink's processed time must start from zero together, since
    // delay_frames() subtracts one from the other. Resetting after start() could wipe frames
    // already pulled.
    _feed->reset_count();
    _sink->start(_feed);
    // _paused begins true, so the first start is suspended at once; a flush during a pause stays
    // paused for the same reason.
    if (_paused)
        _sink->suspend();
}

void SinkOutput::set_paused(bool paused) {
    if (!_open || paused == _paused)
        return;
    _paused = paused;
    QMetaObject::invokeMethod(
        _feed,
        [this, paused] {
            if (_sink == nullptr)
                return;
            // A stopped sink cannot be resumed, so leaving a pause then starts a new stream.
            if (paused)
                _sink->suspend();
            else if (_sink->state() == QAudio::StoppedState)
                _start_sink();
            else
                _sink->resume();
        },
        Qt::QueuedConnection);
}

void SinkOutput::flush() {
    if (!_open)
        return;
    // QAudioSink has no flush: a new stream drops the old one's buffer.
    QMetaObject::invokeMethod(
        _feed,
        [this] {
            if (_sink == nullptr)
                return;
            _sink->stop();
            _start_sink();
        },
        Qt::QueuedConnection);
}

qint64 SinkOutput::delay_frames() const {
    if (!_open)
        return 0;
    qint64 delay = 0;
    on_thread(_feed, [&] {
        if (_sink == nullptr)
            return;
        const qint64 played = _sink->processedUSecs() * RATE / 1000000;
        // Frames given less frames played are what the device still holds: 4800 given and 4000
        // played leave 800, if the buffer is that large. The clamp keeps the result between 0 and
        // the buffer's capacity.
        delay = std::clamp<qint64>(_feed->given() - played, 0, _sink->bufferSize() / FRAME_BYTES);
    });
    return delay;
}

} // namespace orvalis
