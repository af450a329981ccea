#include "app/main_window.h"

#include "dictation/dictation_table.h"
#include "dictation/folder_tree.h"

#include <QLabel>

namespace orvalis {

void MainWindow::_update_status_bar() {
    const StatusCounts stats = table->get_stats();
    int total = 0;
    for (const auto& [status, count] : stats)
        total += count;
    _lbl_files->setText(
        QStringLiteral("  %1 fichier(s)  |  ✅ %2 terminé(s)  |  🔵 %3 en cours  |  📥 %4 à faire")
            .arg(total)
            .arg(stats.at(DictationStatus::DONE))
            .arg(stats.at(DictationStatus::IN_PROGRESS))
            .arg(stats.at(DictationStatus::TODO)));
    folder_tree->update_stats(stats);
    // The media controls can step while the list has rows.
    _update_remote_steps();
}

} // namespace orvalis
