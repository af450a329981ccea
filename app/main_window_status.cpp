#include "app/main_window.h"

#include "dictation/core/dictation_list_model.h"
#include "dictation/core/folder_session.h"
#include "dictation/ui/dictation_table.h"
#include "dictation/ui/folder_tree.h"

#include "app/elided_label.h"
#include "appearance/announcer.h"
#include "appearance/plain_tooltip.h"
#include "base/clock_text.h"
#include "base/shown_text.h"
#include "playback/core/player_controller.h"

#include <QLabel>
#include <QStatusBar>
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

void MainWindow::_show_message(const QString& text, int timeout, bool alert) {
    status_bar->showMessage(text, timeout);
    _announcer->announce(text, alert ? Announcer::Kind::Alert : Announcer::Kind::Notice);
}

void MainWindow::_announce_pick(const QString& path) {
    const QString name = shown_text(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
    const QString loaded = QStringLiteral("Dictée chargée\u00A0: %1").arg(name);
    // The list's length when it has one, else the player's once it has read the file.
    const DictationFile* file = _list->file(path);
    const double seconds =
        file != nullptr && file->duration_s.is_number() ? file->duration_s.get<double>() : 0.0;
    if (seconds >= 1.0) {
        _pick_unannounced.clear();
        _announcer->announce(
            QStringLiteral("%1, %2").arg(loaded, spoken_length(static_cast<qint64>(seconds))));
        return;
    }
    if (!_player->can_play()) {
        _pick_unannounced.clear();
        _announcer->announce(loaded);
        return;
    }
    _pick_unannounced = loaded;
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
