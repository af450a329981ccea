#pragma once
// Placeholder until the dictation table is built.
#include <QTableWidget>
#include <memory>
namespace orvalis {
class DictationFile;
class DictationTable : public QTableWidget {
    Q_OBJECT
public:
    explicit DictationTable(QWidget* parent = nullptr) : QTableWidget(parent) {}
    void apply_theme() {}
signals:
    void file_selected(const std::shared_ptr<orvalis::DictationFile>& file);
};
} // namespace orvalis
