#include "app/main_window.h"

#include "dictation/dictation_file.h"
#include "dictation/dictation_table.h"
#include "dictation/folder_listing.h"
#include "playback/player_panel.h"

#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QStatusBar>

#include <algorithm>

namespace orvalis {

namespace {

// Selecting the row picks its dictation through the table's selection notification.
void select_and_show(DictationTable* table, int row) {
    table->selectRow(row);
    if (QTableWidgetItem* cell = table->item(row, 1))
        table->scrollToItem(cell);
}

} // namespace

void MainWindow::_on_file_selected(const std::shared_ptr<DictationFile>& file) {
    if (!file)
        return;
    if (!QFileInfo::exists(file->path)) {
        QMessageBox::warning(this, QStringLiteral("Fichier introuvable"),
                             QStringLiteral("Le fichier n'existe plus :\n") +
                                 native_path(file->path));
        return;
    }
    const QString failure = player->failure();
    player->load_file(file->path);
    // The last dictation's playback failure is not this one's.
    if (!failure.isEmpty() && status_bar->currentMessage() == failure)
        status_bar->clearMessage();
    const QString name = file->filename();
    const QString ext = name_extension(name).mid(1).toUpper();
    _lbl_format->setText(QStringLiteral("  %1  |  %2").arg(ext, name));
    // Only the picked row changes; it stays selected and current, so the stepping commands
    // move on from it.
    table->mark_picked(file);
    _update_status_bar();
    if (_settings.auto_play())
        player->toggle_play();
}

void MainWindow::_prev_file() {
    const int rows = table->rowCount();
    if (rows == 0)
        return;
    const int current = table->currentRow();
    select_and_show(table, current > 0 && current < rows ? current - 1 : rows - 1);
}

void MainWindow::_next_file() {
    const int rows = table->rowCount();
    if (rows == 0)
        return;
    const int current = std::max(-1, table->currentRow());
    select_and_show(table, (current + 1) % rows);
}

} // namespace orvalis
