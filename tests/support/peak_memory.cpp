/*
 * Reads and resets the kernel's memory figures for this process through /proc, and passes a
 * measurement from a child process to its parent as text. print_measure writes what
 * measure_in_child parses, so their formats must change together.
 */
#include "support/peak_memory.h"

#include <QCoreApplication>
#include <QProcess>

#include <cstdio>
#include <fstream>
#include <string>

namespace orvalis::test {

long status_kb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    // The colon makes the whole field name match; stol then skips the blanks and stops before the
    // unit.
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0)
            return std::stol(line.substr(prefix.size()));
    }
    return -1;
}

bool reset_peak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

bool measure_in_child(const QStringList& args, Measure& m) {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), args);
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return false;
    const QStringList fields = QString::fromLatin1(child.readAllStandardOutput())
                                   .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Any further output from the child makes the measurement fail.
    if (fields.size() != 2)
        return false;
    m.ms = fields[0].toDouble();
    m.added_kb = fields[1].trimmed().toLong();
    return true;
}

void print_measure(const Measure& m) {
    std::printf("%.3f %ld\n", m.ms, m.added_kb);
}

} // namespace orvalis::test
