#pragma once

#include "base/clock.h"
#include "base/pedal_action.h"
#include "pedal/core/hid_capture_worker.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

class QLabel;
class QPushButton;

namespace orvalis {

class Announcer;

// Captures the byte and value that one pedal press produces, for one action of the
// settings dialog. Accepted 800 ms after a capture; rejected by "Annuler"/"Fermer". The
// countdown and that delay run on the clock it is given, the system's by default.
// Its parts carry object names: "capture_action", "capture_bytes", "capture_status",
// "capture_timer", "capture_retry", "capture_cancel".
class HidCaptureDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int STOP_WAIT_MS = 2000;
    static constexpr int ACCEPT_DELAY_MS = 800;

    HidCaptureDialog(std::uint16_t vid, std::uint16_t pid, PedalAction action,
                     QWidget* parent = nullptr,
                     const HidCaptureWorker::Timing& timing = HidCaptureWorker::Timing(),
                     std::unique_ptr<Clock> clock = nullptr);
    ~HidCaptureDialog() override;

    // "Rembobinage", "Lecture / Pause", …: the action as the dialogs name it.
    static QString action_label(PedalAction action);

    // The captured pair (byte index, value), none until a capture and after a rejection.
    std::optional<std::pair<int, int>> binding() const { return _binding; }
    int iface_num() const { return _iface_num; }
    // The capture under way, none once it has ended: its signals tell its phases.
    const HidCaptureWorker* worker() const { return _worker; }

    // Escape and the window's close control come here too.
    void reject() override;

private:
    void _start_worker();
    void _stop_worker();
    void _on_tick();
    void _on_raw(const QByteArray& report, int interface);
    void _on_status(const QString& text);
    void _on_captured(int index, int value, int interface);
    void _on_failed(const QString& text);
    void _retry();

    std::uint16_t _vid;
    std::uint16_t _pid;
    HidCaptureWorker::Timing _timing;
    std::optional<std::pair<int, int>> _binding;
    int _iface_num = 0;
    QPointer<HidCaptureWorker> _worker;
    int _countdown = 0;
    // Before its timers, which it outlives.
    std::unique_ptr<Clock> _clock;
    std::unique_ptr<Clock::Timer> _tick;
    std::unique_ptr<Clock::Timer> _accept_timer;
    QLabel* _lbl_bytes = nullptr;
    QLabel* _lbl_status = nullptr;
    QLabel* _lbl_timer = nullptr;
    QPushButton* _btn_retry = nullptr;
    QPushButton* _btn_cancel = nullptr;
    // Tells a screen reader the capture's outcome, wherever the focus is.
    Announcer* _announcer = nullptr;
};

} // namespace orvalis
