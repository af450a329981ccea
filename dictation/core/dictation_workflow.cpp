#include "dictation/core/dictation_workflow.h"

#include "dictation/core/dictation_list_model.h"
#include "dictation/core/folder_listing.h"
#include "settings/app_settings.h"

#include <QAbstractProxyModel>
#include <QDateTime>
#include <QSysInfo>

#include <algorithm>
#include <utility>

namespace orvalis {

DictationWorkflow::DictationWorkflow(FolderSession& session, DictationListModel& list,
                                     AppSettings& settings, Prompter& prompter,
                                     FolderSession::FileCheck playable, QObject* parent)
    : QObject(parent), _session(session), _list(list), _settings(settings), _prompter(prompter),
      _playable(std::move(playable)) {}

void DictationWorkflow::set_shown_order(const QAbstractProxyModel* shown) {
    _shown = shown;
}

void DictationWorkflow::pick(const QString& path, bool stepped) {
    // What is at the path and what another computer took since the last look are asked on
    // the list thread: a share that does not answer never holds the window. The commands
    // given meanwhile wait for this pick, and a later pick makes it moot.
    const quint64 pick = ++_picks;
    _pick_waiting = true;
    _session.look_then(
        path, _playable, [this, path, pick, stepped](FolderSession::PickedFile found) {
            if (!_stands(pick, path))
                return;
            if (found == FolderSession::PickedFile::Missing) {
                _end_pick(false);
                _prompter.tell(Prompter::Icon::Warning, QStringLiteral("Fichier introuvable"),
                               QStringLiteral("Le fichier n'existe plus :\n") + native_path(path));
                return;
            }
            _decide_pick(path, found == FolderSession::PickedFile::Regular, stepped);
        });
}

DictationWorkflow::PickOutcome DictationWorkflow::decide(const DictationFile& file,
                                                         const QString& taker, bool stepped) {
    const bool theirs = !file.taken_by.isEmpty() && file.taken_by != taker;
    if (file.status == DictationStatus::IN_PROGRESS && theirs)
        return PickOutcome::NeedsTakeOverAnswer;
    if (file.status == DictationStatus::DONE) {
        // Stepping passes finished rows: it plays them and reopens none.
        if (stepped)
            return PickOutcome::Listen;
        if (theirs)
            return PickOutcome::NeedsReopenAnswer;
    }
    return PickOutcome::Take;
}

void DictationWorkflow::_decide_pick(const QString& path, bool regular, bool stepped) {
    // A copy: the list may change while a question is open.
    const DictationFile file = *_list.file(path);
    const quint64 pick = _picks;
    // The box stays open while the event loop goes on: a pick made meanwhile (a remote
    // control, the pedal) is the latest one, and the answer then counts for nothing.
    const auto answer_to = [this, path, pick](std::function<void(int)> take) {
        return [this, path, pick, take = std::move(take)](int button) {
            if (_stands(pick, path))
                take(button);
        };
    };
    switch (decide(file, taker(), stepped)) {
    case PickOutcome::NeedsTakeOverAnswer:
        _prompter.ask(
            Prompter::question(Prompter::Icon::Question, QStringLiteral("Dictée déjà prise"),
                               file.taken_text() + QStringLiteral("\n\nL'ouvrir quand même ?"),
                               {QStringLiteral("Ouvrir quand même"), QStringLiteral("Annuler")}, 1),
            answer_to([this, path, regular](int button) {
                if (button == 0)
                    _take(path, regular, Mode::TakeEvenIfHeld);
                else
                    _end_pick(false);
            }));
        return;
    case PickOutcome::NeedsReopenAnswer:
        _prompter.ask(Prompter::question(
                          Prompter::Icon::Question, QStringLiteral("Dictée terminée"),
                          finished_text(file),
                          {QStringLiteral("Rouvrir"), QStringLiteral("Écouter sans rouvrir")}, 1),
                      answer_to([this, path, regular](int button) {
                          _take(path, regular, button == 0 ? Mode::Take : Mode::ListenNow);
                      }));
        return;
    case PickOutcome::Listen:
        _take(path, regular, Mode::Listen);
        return;
    case PickOutcome::Take:
        _take(path, regular, Mode::Take);
        return;
    }
}

void DictationWorkflow::_take(const QString& path, bool regular, Mode mode) {
    const DictationFile file = *_list.file(path);
    _loaded = path;
    _loaded_copy = file;
    emit picked(path, regular);
    if (mode != Mode::Listen && mode != Mode::ListenNow) {
        if (file.status != DictationStatus::IN_PROGRESS || file.taken_by != taker())
            _publish(path, mode == Mode::TakeEvenIfHeld);
    }
    if (mode == Mode::ListenNow)
        emit playback_due(Start::Play);
    else if (_settings.value(setting::AUTO_PLAY))
        emit playback_due(Start::Toggle);
    _end_pick(true);
}

void DictationWorkflow::_publish(const QString& path, bool even_if_held) {
    const quint64 pick = _picks;
    _session.claim_later(
        path, taker(),
        even_if_held ? SharedListStore::ClaimMode::EvenIfHeld : SharedListStore::ClaimMode::IfFree,
        [this, path, pick](const FolderSession::Claimed& claimed) {
            Published how = Published::Claimed;
            switch (claimed.outcome) {
            case FolderSession::ClaimOutcome::Claimed:
                break;
            case FolderSession::ClaimOutcome::Failed:
                // A list that is never written, as the typist was told: as without one.
                how = claimed.error == SharedListStore::NOT_REGULAR() ? Published::TakenHereAlone
                                                                      : Published::Failed;
                break;
            case FolderSession::ClaimOutcome::NothingOpen:
                how = Published::TakenHereAlone;
                break;
            case FolderSession::ClaimOutcome::Held:
                // Taken elsewhere first: it plays on here, held by the other.
                how = Published::Held;
                if (pick == _picks)
                    _prompter.tell(Prompter::Icon::Information, QStringLiteral("Dictée déjà prise"),
                                   taken_text(claimed.holder, claimed.holder_seen_ms) +
                                       QStringLiteral("\n\nVous l'écoutez sans la prendre."));
                break;
            case FolderSession::ClaimOutcome::Gone:
                how = Published::Gone;
                break;
            }
            emit published(path, how, claimed);
        });
}

bool DictationWorkflow::_stands(quint64 pick, const QString& path) {
    if (pick != _picks)
        return false;
    if (!_list.contains(path)) {
        _end_pick(false);
        return false;
    }
    return true;
}

void DictationWorkflow::_end_pick(bool taken) {
    _pick_waiting = false;
    std::vector<std::function<void()>> queued;
    queued.swap(_after_pick);
    if (!taken)
        return;
    for (const auto& command : queued)
        command();
}

void DictationWorkflow::folder_opened() {
    ++_picks;
    _end_pick(false);
    // A dictation of another folder plays on beside a list; beside none it would stand for
    // a dictation of this folder.
    if (_list.rowCount() > 0 || _loaded.isEmpty())
        return;
    _loaded.clear();
    _loaded_copy.reset();
    emit unloaded();
}

void DictationWorkflow::after_pick(const std::function<void()>& command) {
    // A command given right after a pick is meant for the picked dictation.
    if (_pick_waiting)
        _after_pick.push_back(command);
    else
        command();
}

std::optional<DictationFile> DictationWorkflow::loaded_record() const {
    if (_loaded.isEmpty())
        return std::nullopt;
    if (const DictationFile* file = _list.file(_loaded))
        return *file;
    return _loaded_copy;
}

bool DictationWorkflow::loaded_listed() const {
    return !_loaded.isEmpty() && _list.contains(_loaded);
}

QString DictationWorkflow::taker() const {
    QString author = _settings.value(setting::AUTHOR).trimmed();
    if (!author.isEmpty())
        return author;
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("USERNAME");
    return user + QLatin1Char('@') + QSysInfo::machineHostName();
}

void DictationWorkflow::finish_and_next() {
    if (_loaded.isEmpty())
        return;
    const QString path = _loaded;
    const DictationFile* done = _list.file(path);
    if (done == nullptr) {
        emit finish_refused(_loaded_copy ? _loaded_copy->filename() : path);
        return;
    }
    const QString name = done->filename();
    _list.set_status(path, DictationStatus::DONE);
    emit statuses_changed();
    // The save brings in what others took since the last look, so it is not offered. Not
    // written: the typist stays on it, and the finish is saved with the next save. A pick
    // made while it ran chose the next dictation already.
    const quint64 pick = _picks;
    _session.save_later([this, path, name, pick](const FolderSession::Saved& saved) {
        emit finish_saved(saved);
        if (saved.outcome == FolderSession::SaveOutcome::Failed)
            return;
        if (pick != _picks || _loaded != path)
            return;
        if (!_list.contains(path)) {
            emit finish_refused(name);
            return;
        }
        const QString next = next_to_do_after(path);
        if (!next.isEmpty()) {
            emit next_chosen(next);
            return;
        }
        const std::vector<DictationFile>& files = _list.files();
        emit nothing_to_do(std::all_of(files.begin(), files.end(), [](const DictationFile& file) {
            return file.status == DictationStatus::DONE;
        }));
    });
}

QString DictationWorkflow::next_to_do_after(const QString& path) const {
    const int listed = _list.row_of(path);
    if (listed < 0)
        return {};
    // Rows as shown, mapped one at a time: the next to do is usually close below.
    const int count = _shown ? _shown->rowCount() : _list.rowCount();
    const auto list_row = [this](int shown) {
        return _shown ? _shown->mapToSource(_shown->index(shown, 0)).row() : shown;
    };
    const int from = _shown ? _shown->mapFromSource(_list.index(listed, 0)).row() : listed;
    if (from < 0)
        return {};
    // Below the finished row, then from the top, so that "all finished" is only said when
    // it is true.
    const std::vector<DictationFile>& files = _list.files();
    for (int i = 1; i < count; ++i) {
        const int candidate = list_row((from + i) % count);
        if (candidate >= 0 &&
            files[static_cast<std::size_t>(candidate)].status == DictationStatus::TODO)
            return files[static_cast<std::size_t>(candidate)].path;
    }
    return {};
}

int DictationWorkflow::step_target(int current, int rows, bool forward) {
    if (rows <= 0)
        return -1;
    if (forward)
        return (std::max(-1, current) + 1) % rows;
    return current > 0 && current < rows ? current - 1 : rows - 1;
}

QString DictationWorkflow::taken_text(const QString& holder, std::optional<qint64> seen_ms) {
    if (!seen_ms)
        return QStringLiteral("Dictée prise par %1").arg(holder);
    return QStringLiteral("Dictée prise par %1 depuis %2")
        .arg(holder, QDateTime::fromMSecsSinceEpoch(*seen_ms).toLocalTime().toString(
                         QStringLiteral("HH:mm")));
}

QString DictationWorkflow::finished_text(const DictationFile& file) {
    if (!file.completed)
        return QStringLiteral("Cette dictée a été terminée par %1. La rouvrir ?")
            .arg(file.taken_by);
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(file.completed->to_utc_ms()).toLocalTime();
    return QStringLiteral("Cette dictée a été terminée par %1 le %2 à %3. La rouvrir ?")
        .arg(file.taken_by, at.toString(QStringLiteral("dd/MM/yyyy")),
             at.toString(QStringLiteral("HH:mm")));
}

} // namespace orvalis
