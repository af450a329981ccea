#pragma once
// Placeholder until the folder tree is built.
#include <QTreeWidget>
namespace orvalis {
class FolderTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit FolderTree(QWidget* parent = nullptr) : QTreeWidget(parent) {}
signals:
    void folder_changed(const QString& folder);
};
} // namespace orvalis
