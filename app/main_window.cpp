#include "app/main_window.h"

#include "app/app_actions.h"
#include "app/app_info.h"
#include "app/dialog_prompter.h"
#include "app/duration_filler.h"
#include "app/elided_label.h"
#include "app/window_keys.h"
#include "appearance/announcer.h"
#include "appearance/app_icon.h"
#include "appearance/one_line_label.h"
#include "appearance/palette.h"
#include "appearance/screen_fit.h"
#include "base/clock_text.h"
#include "dictation/core/dictation_list_model.h"
#include "dictation/core/folder_session.h"
#include "dictation/ui/dictation_table.h"
#include "dictation/ui/folder_tree.h"
#include "dictation/ui/table_guide.h"
#include "pedal/core/pedal_controller.h"
#include "playback/core/player_controller.h"
#include "playback/ui/device_output.h"
#include "playback/ui/player_panel.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QKeySequence>
#include <QLabel>
#include <QSlider>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace orvalis {

namespace {

// A screen smaller than these (a netbook, a scaled laptop) gets its own area instead.
const QSize MINIMUM_SIZE(1100, 700);
const QSize FIRST_SIZE(1280, 800);

} // namespace

MainWindow::MainWindow(Prompter* prompter)
    : QMainWindow(nullptr),
      _own_prompter(prompter ? nullptr : std::make_unique<DialogPrompter>(this)),
      _prompter(prompter ? prompter : _own_prompter.get()), _settings() {
    set_theme(_settings.value(setting::THEME));
    _pedal_connected = false;
    setWindowTitle(APP_NAME);
    // The application's icon is painted once at start and shown by every window; one made
    // without it paints its own.
    if (QApplication::windowIcon().isNull())
        setWindowIcon(_build_app_icon());
    const ScreenFit fit(ScreenFit::available_for(QRect(QPoint(100, 100), FIRST_SIZE)));
    setMinimumSize(fit.size(MINIMUM_SIZE));
    resize(fit.size(FIRST_SIZE));
    _session = new FolderSession(_settings, this);
    _session->setObjectName(QStringLiteral("folder_session"));
    _list = new DictationListModel(this);
    _session->set_list(_list);
    _build_ui();
    _build_workflow();
    _durations = new DurationFiller(_list, this);
    _durations->setObjectName(QStringLiteral("duration_filler"));
    // A new record's recorder data is read by the duration worker with its length: the
    // GUI thread never opens a dictation's file, which may be a pipe or on a stalled share.
    _session->set_recorder_reader(
        [this](DictationFile& file) { _durations->want_recorder_data(file); });
    _connect_session();
    // After the session's own handler has put the merged list into the table: the loaded
    // dictation may have left it.
    connect(_session, &FolderSession::list_merged, this, &MainWindow::_update_finish_action);
    _build_menus();
    _table_guide = new TableGuide(
        table,
        _actions->action(AppActions::OpenFolder)->shortcut().toString(QKeySequence::NativeText));
    _build_toolbar();
    new WindowKeys(this, _actions->action(AppActions::PlayPause));
    // Both volume sliders show the controller's volume, which tells only a change: the
    // two never echo each other.
    connect(_player, &PlayerController::volume_changed, _tb_vol, &QSlider::setValue);
    _apply_theme();
    _restore_state();
    _build_pedal();
    _start_pedal();
    _build_remote();
    _update_status_bar();
    _tell_unreadable_settings();
    // Where a typist starts: the arrows pick a dictation, Space plays it.
    table->setFocus();
}

MainWindow::~MainWindow() = default;

void MainWindow::_build_ui() {
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setCentralWidget(central);

    auto* splitter = new QSplitter(Qt::Horizontal, central);
    splitter->setHandleWidth(1);
    folder_tree = new FolderTree(splitter);
    folder_tree->setObjectName(QStringLiteral("folder_tree"));
    folder_tree->setAccessibleName(QStringLiteral("Dossiers"));
    splitter->addWidget(folder_tree);

    auto* right = new QWidget(splitter);
    auto* right_layout = new QVBoxLayout(right);
    right_layout->setContentsMargins(0, 0, 0, 0);
    right_layout->setSpacing(0);
    _dir_label = new OneLineLabel(QStringLiteral("  Aucun dossier ouvert"), right);
    _dir_label->setObjectName(QStringLiteral("folder_label"));
    _dir_label->setTextFormat(Qt::PlainText); // folder names are never markup
    right_layout->addWidget(_dir_label);
    table = new DictationTable(_list, right);
    table->setObjectName(QStringLiteral("dictation_table"));
    table->setAccessibleName(QStringLiteral("Dictées"));
    right_layout->addWidget(table);
    splitter->addWidget(right);
    splitter->setSizes({220, 860});
    layout->addWidget(splitter, 1);

    _player = new PlayerController(&make_device_output, nullptr, this);
    _player->setObjectName(QStringLiteral("player_controller"));
    player = new PlayerPanel(_player, central);
    player->setObjectName(QStringLiteral("player_panel"));
    player->setFixedHeight(180);
    _apply_playback_settings();
    layout->addWidget(player);

    status_bar = new QStatusBar(this);
    status_bar->setObjectName(QStringLiteral("status_bar"));
    setStatusBar(status_bar);
    _lbl_files = new OneLineLabel(status_bar);
    _lbl_format = new ElidedLabel(status_bar);
    _lbl_notice = new ElidedLabel(status_bar);
    _lbl_notice->setObjectName(QStringLiteral("status_notice"));
    _lbl_notice->setTextFormat(Qt::PlainText);
    _lbl_notice->hide();
    _lbl_pedal = new OneLineLabel(status_bar);
    _lbl_files->setObjectName(QStringLiteral("file_counts"));
    _lbl_format->setObjectName(QStringLiteral("format_label"));
    _lbl_pedal->setObjectName(QStringLiteral("status_pedal_label"));
    // Nor file names; a long one gives way to the pedal status.
    _lbl_format->setTextFormat(Qt::PlainText);
    status_bar->addWidget(_lbl_files);
    status_bar->addWidget(_lbl_notice, 1);
    status_bar->addPermanentWidget(_lbl_format);
    status_bar->addPermanentWidget(_lbl_pedal);
    _announcer = new Announcer(status_bar);

    connect(folder_tree, &FolderTree::folder_changed, this, &MainWindow::_load_folder);
    // Status changes and removals through the table's menu show in the counts at once.
    connect(table, &DictationTable::list_changed, this, &MainWindow::_update_status_bar);
    connect(table, &DictationTable::list_changed, this, &MainWindow::_update_finish_action);
    connect(_player, &PlayerController::failed, status_bar, [this](const PlaybackFailure& failure) {
        _pick_unannounced.clear();
        _show_message(failure.text(), 0, true);
    });
    // A pick whose length the list did not give is told once the player knows it.
    connect(_player, &PlayerController::duration_changed, this, [this](qint64 duration) {
        if (duration > 0 && !_pick_unannounced.isEmpty())
            _announcer->announce(QStringLiteral("%1, %2").arg(std::exchange(_pick_unannounced, {}),
                                                              spoken_length(duration / 1000)));
    });
    connect(
        _player, &PlayerController::output_fell_back, status_bar, [this](const QString& device) {
            _show_message(
                QStringLiteral("Sortie audio « %1 » absente : lecture sur la sortie par défaut.")
                    .arg(device),
                10000, true);
        });
}

void MainWindow::_restore_state() {
    const Geometry g = _settings.load_geometry();
    const QRect saved(g.x, g.y, g.width, g.height);
    // Measured on the screen the window opens on, which may be another than the first one.
    const ScreenFit fit(ScreenFit::available_for(saved, this));
    setMinimumSize(fit.size(MINIMUM_SIZE));
    setGeometry(fit.geometry(saved));
    const QStringList recent = _session->recent_folders();
    if (!recent.isEmpty())
        _load_folder(recent.first());
}

void MainWindow::_save_state(std::function<void(bool close)> done) {
    const QRect g = geometry();
    _check_settings_saved(_settings.save_geometry(g.x(), g.y(), g.width(), g.height()),
                          [this, done = std::move(done)] { _save_at_close(done); });
}

bool MainWindow::save_work(QString* error) {
    QStringList failures;
    const QRect g = geometry();
    if (!_settings.save_geometry(g.x(), g.y(), g.width(), g.height()))
        failures << _settings.last_error();
    const FolderSession::Saved saved = _session->save(_list->snapshot());
    if (saved.outcome == FolderSession::SaveOutcome::Failed)
        failures << saved.error;
    if (error)
        *error = failures.join(QStringLiteral(" ; "));
    return failures.isEmpty();
}

bool MainWindow::_check_settings_saved(bool saved, Prompter::Closed then) {
    if (saved) {
        if (then)
            then();
        return true;
    }
    _prompter->tell(Prompter::Icon::Warning, QStringLiteral("Erreur"),
                    QStringLiteral("Impossible d'enregistrer les paramètres dans %1.\n%2")
                        .arg(_settings.path(), _settings.last_error()),
                    std::move(then));
    return false;
}

void MainWindow::_tell_unreadable_settings() {
    const QString reason = _settings.unreadable_reason();
    if (reason.isEmpty())
        return;
    // Kept before anything replaces it, so the box can say where.
    QString error;
    const QString copy = _settings.keep_unreadable(&error);
    QString text = QStringLiteral("Les paramètres n'ont pas pu être lus dans %1 (%2).\nLes "
                                  "paramètres par défaut sont utilisés.")
                       .arg(QDir::toNativeSeparators(_settings.path()), reason);
    if (!copy.isEmpty())
        text += QStringLiteral("\n\nL'ancien fichier est conservé sous :\n%1")
                    .arg(QDir::toNativeSeparators(copy));
    else if (!error.isEmpty())
        text += QStringLiteral("\n\nIl n'a pas pu être mis de côté (%1) : il ne sera pas "
                               "remplacé.")
                    .arg(error);
    // Told once the window is up: it starts all the same.
    QTimer::singleShot(0, this, [this, text] {
        _prompter->tell(Prompter::Icon::Warning, QStringLiteral("Paramètres illisibles"), text);
    });
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (_closing == Closing::No) {
        // The lengths measured so far go into the list file saved now. A measuring held by
        // a share that does not answer is not waited for: the window must answer.
        _durations->stop(CLOSE_AT_ONCE_MS);
        _closing = Closing::Asking;
        _in_close_event = true;
        _save_state([this](bool closing) {
            if (!closing) {
                // The typist stays with the work unsaved; the lengths not measured yet come
                // after.
                _closing = Closing::No;
                _durations->fill();
                return;
            }
            _closing = Closing::Saved;
            // Answered once this close was put off: the window closes now.
            if (!_in_close_event)
                close();
        });
        _in_close_event = false;
    }
    if (_closing != Closing::Saved) {
        event->ignore();
        return;
    }
    // A reader that outlives the wait is handed off, so the window still closes.
    _pedal->stop(PedalController::CLOSE_WAIT_MS);
    event->accept();
}

} // namespace orvalis
