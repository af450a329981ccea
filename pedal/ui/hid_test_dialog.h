#pragma once

#include <QByteArray>
#include <QDialog>
#include <QPointer>
#include <QString>

#include <cstdint>

class QPlainTextEdit;

namespace orvalis {

class HidTestWorker;

// Shows the raw input reports of one pedal, in hexadecimal and, for the first four bytes,
// in binary, so the user can see which byte and bit each pedal changes. Its log is named
// "hid_log", its buttons "hid_buttons".
class HidTestDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int MAX_LOG_LINES = 200;
    static constexpr int STOP_WAIT_MS = 1000;

    HidTestDialog(std::uint16_t vid, std::uint16_t pid, QWidget* parent = nullptr);
    ~HidTestDialog() override;

    // The log entry of one report: hex line, bit line of the first four bytes, empty line.
    static QString format_report(const QByteArray& report);

    // The monitor under way, none once it has ended.
    const HidTestWorker* worker() const;

    // Escape and the window's close control come here too.
    void reject() override;

private:
    void _on_data(const QByteArray& report);
    void _stop_worker();

    QPointer<HidTestWorker> _worker;
    QPlainTextEdit* _log = nullptr;
};

} // namespace orvalis
