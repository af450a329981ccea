#pragma once

#include "dictation/core/dictation_status.h"
#include "dictation/core/folder_listing.h"

#include <QString>
#include <QTreeWidget>

#include <utility>
#include <vector>

namespace orvalis {

// The tree left of the table: the status counts of the dictation list, then the opened
// folder and one level of its subfolders. A click on a folder node opens that folder.
class FolderTree : public QTreeWidget {
    Q_OBJECT

public:
    explicit FolderTree(QWidget* parent = nullptr);
    ~FolderTree() override;

    // Lists the folder and shows it; when it cannot be listed the tree is left as it was and
    // false is returned, with the reason in `error`.
    bool set_root_folder(const QString& folder, QString* error = nullptr);
    // Shows a folder whose entries have been listed already, in name order.
    void show_folder(const QString& folder, const std::vector<FolderEntry>& entries);
    void update_stats(const StatusCounts& counts);

    // "📨  Répertoires": the opened folder's node first, then its subfolders.
    QTreeWidgetItem* folder_root() const { return _folder_root; }

signals:
    void folder_changed(const QString& folder);

protected:
    // Enter opens the current folder node, as a click does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void _build_default();
    void _on_clicked(QTreeWidgetItem* item, int column);
    void _release_discarded();

    QTreeWidgetItem* _folder_root = nullptr;
    // Status member name to its count node, in the order TODO, IN_PROGRESS, DONE, SUSPENDED.
    std::vector<std::pair<QString, QTreeWidgetItem*>> _status_items;
    // Nodes taken out of the tree; a clicked node may be among them while its click is still
    // being handled, so they are deleted from the event loop afterwards.
    std::vector<QTreeWidgetItem*> _discarded;
};

} // namespace orvalis
