#include "app/main_window.h"

#include "dictation/core/dictation_list_model.h"
#include "dictation/core/folder_session.h"
#include "dictation/ui/dictation_table.h"
#include "dictation/ui/folder_tree.h"

#include "app/elided_label.h"
#include "appearance/plain_tooltip.h"

#include <QLabel>
#include <QStringList>

namespace orvalis {

namespace {

// Entries kept in the list while their audio file is missing: they show again with it.
QString missing_note(qsizetype count) {
    if (count == 0)
        return {};
    if (count == 1)
        return QStringLiteral("  |  1 dictée gardée, fichier absent");
    return QStringLiteral("  |  %1 dictées gardées, fichiers absents").arg(count);
}

} // namespace

void MainWindow::_update_status_bar() {
    const StatusCounts stats = _list->counts();
    int total = 0;
    for (const auto& [status, count] : stats)
        total += count;
    _lbl_files->setText(
        QStringLiteral("  %1 fichier(s)  |  ✅ %2 terminé(s)  |  🔵 %3 en cours  |  📥 %4 à faire")
            .arg(total)
            .arg(stats.at(DictationStatus::DONE))
            .arg(stats.at(DictationStatus::IN_PROGRESS))
            .arg(stats.at(DictationStatus::TODO)) +
        missing_note(_session->missing_count()));
    folder_tree->update_stats(stats);
    // The media controls can step while the list has rows.
    _update_remote_steps();
}

void MainWindow::_show_notices() {
    QStringList notices;
    for (const QString* notice : {&_shortcut_notice, &_skipped_notice}) {
        if (!notice->isEmpty())
            notices << *notice;
    }
    const QString text = notices.join(QStringLiteral("  |  "));
    _lbl_notice->setText(text);
    // Whole in the tooltip when the bar is too narrow for it.
    _lbl_notice->setToolTip(plain_tooltip(text));
    _lbl_notice->setVisible(!text.isEmpty());
}

} // namespace orvalis
