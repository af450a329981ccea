#pragma once
// Placeholder until the pedal reader is built.
#include <QThread>
namespace orvalis {
class FootPedalWorker : public QThread {
    Q_OBJECT
public:
    using QThread::QThread;
    void stop() {}
};
} // namespace orvalis
