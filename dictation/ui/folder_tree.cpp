/*
 * Builds a tree with two parts, the status counts and the opened folder with its subfolders, and
 * turns a click or Enter on a folder node into folder_changed. What a node does is decided by the
 * string in its Qt::UserRole: an absolute path opens, anything else is ignored. Showing another
 * folder replaces only the children of the folder root, and the old nodes wait in a list until the
 * event loop deletes them.
 */
#include "dictation/ui/folder_tree.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTimer>

namespace orvalis {

namespace {

// Any name other than the first three gets the suspended label.
QString count_label(const QString& status) {
    if (status == QLatin1String("TODO"))
        return QStringLiteral("📥  À faire");
    if (status == QLatin1String("IN_PROGRESS"))
        return QStringLiteral("🔵  En cours");
    if (status == QLatin1String("DONE"))
        return QStringLiteral("✅  Terminées");
    return QStringLiteral("⏸  Suspendues");
}

} // namespace

FolderTree::FolderTree(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(1);
    // Every row is one line of text with its glyph: the first row's height is measured for
    // all, instead of shaping each row's colour glyph again.
    setUniformRowHeights(true);
    setHeaderLabel(QStringLiteral("Arbre de dictées"));
    setMinimumWidth(200);
    setMaximumWidth(280);
    connect(this, &QTreeWidget::itemClicked, this, &FolderTree::_on_clicked);
    _build_default();
}

// Nodes taken out of the tree no longer belong to it, so those still waiting for the timer are
// deleted here.
FolderTree::~FolderTree() {
    qDeleteAll(_discarded);
}

void FolderTree::_build_default() {
    clear();
    // clear() has just deleted the nodes these pointers named.
    _status_items.clear();

    auto* dictations = new QTreeWidgetItem(this, {QStringLiteral("📋  Dictées")});
    for (const char* status : {"TODO", "IN_PROGRESS", "DONE", "SUSPENDED"}) {
        const QString name = QString::fromLatin1(status);
        auto* node = new QTreeWidgetItem(dictations, {count_label(name) + QStringLiteral(" (0)")});
        node->setData(0, Qt::UserRole, QStringLiteral("filter:") + name);
        _status_items.emplace_back(name, node);
    }
    dictations->setExpanded(true);

    auto* gap = new QTreeWidgetItem(this, {QString()});
    gap->setFlags(Qt::NoItemFlags);

    _folder_root = new QTreeWidgetItem(this, {QStringLiteral("📨  Répertoires")});
    _folder_root->setExpanded(true);
}

bool FolderTree::set_root_folder(const QString& folder, QString* error) {
    std::vector<FolderEntry> entries;
    // Listing comes first, so a failure returns before any node is touched.
    if (!list_folder(folder, entries, error))
        return false;
    show_folder(folder, entries);
    return true;
}

void FolderTree::show_folder(const QString& folder, const std::vector<FolderEntry>& entries) {
    while (_folder_root->childCount() > 0)
        _discarded.push_back(_folder_root->takeChild(0));
    // Several calls before the event loop runs are harmless: the first timer empties the list and
    // the later ones find nothing.
    if (!_discarded.empty())
        QTimer::singleShot(0, this, &FolderTree::_release_discarded);

    const QDir dir(folder);
    for (const FolderEntry& entry : entries) {
        if (!entry.is_dir || entry.name.startsWith(QLatin1Char('.')))
            continue;
        auto* node = new QTreeWidgetItem(_folder_root, {QStringLiteral("📁  ") + entry.name});
        node->setData(0, Qt::UserRole, dir.filePath(entry.name));
    }
    _folder_root->setExpanded(true);

    // cleanPath drops a trailing slash, without which fileName() would be empty: "/a/b/" gives
    // "b".
    auto* root =
        new QTreeWidgetItem({QStringLiteral("📂  ") + QFileInfo(QDir::cleanPath(folder)).fileName() +
                             QStringLiteral(" (racine)")});
    root->setData(0, Qt::UserRole, folder);
    // The subfolders were appended above, so inserting at 0 puts the opened folder before them.
    _folder_root->insertChild(0, root);
}

void FolderTree::update_stats(const StatusCounts& counts) {
    for (const auto& [name, node] : _status_items) {
        // A status absent from the counts shows 0.
        int count = 0;
        for (const auto& [status, n] : counts) {
            if (status_name(status) == name)
                count = n;
        }
        node->setText(0, QStringLiteral("%1 (%2)").arg(count_label(name)).arg(count));
    }
}

void FolderTree::_on_clicked(QTreeWidgetItem* item, int) {
    if (!item)
        return;
    const QVariant data = item->data(0, Qt::UserRole);
    // Headings and the gap row carry no data and stop here.
    if (data.typeId() != QMetaType::QString)
        return;
    const QString path = data.toString();
    // Only folder nodes carry absolute paths; "filter:TODO" must never name a folder.
    if (QDir::isAbsolutePath(path) && QFileInfo(path).isDir())
        emit folder_changed(path);
}

void FolderTree::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad's Enter arrives with KeypadModifier, which is masked out; Enter with Ctrl or
    // Shift goes to the base class.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && currentItem()) {
        _on_clicked(currentItem(), 0);
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void FolderTree::_release_discarded() {
    qDeleteAll(_discarded);
    _discarded.clear();
}

} // namespace orvalis
