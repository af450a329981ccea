#pragma once

#include "base/prompter.h"
#include "dictation/core/dictation_file.h"
#include "dictation/core/folder_session.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QAbstractProxyModel;

namespace orvalis {

class AppSettings;
class DictationListModel;

// The typist's loop over the dictation list, without widgets: picking a dictation (the look
// at its file and the list on the list thread, the questions when another typist holds or
// finished it, loading and automatic playback, publishing the pick in the list file),
// finishing it and choosing the next to do, stepping and who the taker is. Dictations are
// named by their path; their records are read and changed through the list model. It asks
// through the prompter it is given and tells the view what happened through its signals.
// An answer, a look or a save counts only for the latest pick.
class DictationWorkflow : public QObject {
    Q_OBJECT

public:
    // What a pick's look leads to for a listed record.
    enum class PickOutcome {
        Take,                // loaded and published as taken here
        Listen,              // loaded as it is (a step onto a finished row)
        NeedsTakeOverAnswer, // another typist holds it: taken only if the typist says so
        NeedsReopenAnswer,   // another typist finished it: reopened or only listened to
    };
    Q_ENUM(PickOutcome)
    // How playback starts once a pick is loaded.
    enum class Start { Play, Toggle };
    Q_ENUM(Start)
    // How publishing a pick went, as the view shows it.
    enum class Published {
        Claimed,        // the list file names this typist
        TakenHereAlone, // no list file to write (none open, or one never written)
        Held,           // another took it first: it plays here, held by them (told)
        Gone,           // the list file no longer lists it
        Failed          // nothing written: the record is as the others see it
    };
    Q_ENUM(Published)

    // `playable` judges on the list thread whether a file that exists may be played.
    DictationWorkflow(FolderSession& session, DictationListModel& list, AppSettings& settings,
                      Prompter& prompter, FolderSession::FileCheck playable,
                      QObject* parent = nullptr);

    // The rows as the view shows them (a proxy of the list model), for the next to do;
    // the list's order without one.
    void set_shown_order(const QAbstractProxyModel* shown);

    // The typist picked the dictation at `path`; `stepped` when by the stepping commands.
    void pick(const QString& path, bool stepped = false);
    // Another folder opened: a pick under way is not taken in it, and when the folder lists
    // no dictation the one loaded leaves the player (unloaded).
    void folder_opened();
    // Runs a command meant for the picked dictation: at once, or once the pick under way is
    // taken (dropped when it is not).
    void after_pick(const std::function<void()>& command);
    bool pick_waiting() const { return _pick_waiting; }

    // Marks the loaded dictation finished, saves the list and, once it is written, chooses
    // the next one to do (next_chosen).
    void finish_and_next();

    // The dictation last loaded; empty before the first pick.
    QString loaded() const { return _loaded; }
    // Its record: the listed one, or as it was when picked once it left the list.
    std::optional<DictationFile> loaded_record() const;
    bool loaded_listed() const;
    // Who takes a dictation here: the settings' author, or else the user and host names.
    QString taker() const;

    // What a pick of `file` leads to for `taker`.
    static PickOutcome decide(const DictationFile& file, const QString& taker, bool stepped);
    // The row a step goes to from `current` (-1: none) among `rows`, with wrap-around;
    // -1 when there are none.
    static int step_target(int current, int rows, bool forward);
    // The first "À faire" after the dictation at `path` in the order shown, from the top
    // again after the last row; empty when there is none.
    QString next_to_do_after(const QString& path) const;

    // "Dictée prise par {who} depuis {hh:mm}", the time as this computer saw the claim.
    static QString taken_text(const QString& holder, std::optional<qint64> seen_ms);
    static QString finished_text(const DictationFile& file);

signals:
    // A pick is taken or listened to: the view loads `path` into the player (`regular`: a
    // regular file was found there) and shows it as the picked row.
    void picked(const QString& path, bool regular);
    // The loaded dictation left the player: nothing is loaded now.
    void unloaded();
    // The picked dictation is to play now.
    void playback_due(orvalis::DictationWorkflow::Start start);
    // The pick's publication ended; `claimed` holds the holder or the failure.
    void published(const QString& path, orvalis::DictationWorkflow::Published published,
                   const orvalis::FolderSession::Claimed& claimed);
    // A status changed here, for the counts.
    void statuses_changed();
    // The save "Terminer et suivante" made, to be told as every save is.
    void finish_saved(const orvalis::FolderSession::Saved& saved);
    // The finished dictation is no longer listed: nothing follows it (`name`: its file name).
    void finish_refused(const QString& name);
    // After a finish: the next to do, to be selected (which picks it)...
    void next_chosen(const QString& path);
    // ...or none is left; `all_done` when every listed dictation is finished.
    void nothing_to_do(bool all_done);

private:
    // After the pick's look: asks first when the dictation is held elsewhere or was
    // finished by another typist.
    void _decide_pick(const QString& path, bool regular, bool stepped);
    enum class Mode { Take, TakeEvenIfHeld, Listen, ListenNow };
    void _take(const QString& path, bool regular, Mode mode);
    void _publish(const QString& path, bool even_if_held);
    // False when a later pick made pick number `pick` moot, or when its record left the
    // list (the pick then ends).
    bool _stands(quint64 pick, const QString& path);
    // The pick is over: the commands given meanwhile run when it was taken.
    void _end_pick(bool taken);

    FolderSession& _session;
    DictationListModel& _list;
    AppSettings& _settings;
    Prompter& _prompter;
    FolderSession::FileCheck _playable;
    const QAbstractProxyModel* _shown = nullptr;
    QString _loaded;
    // The loaded record as it was picked, for when it leaves the list.
    std::optional<DictationFile> _loaded_copy;
    // Picks made: a look's result or an answer only goes on with the latest one.
    quint64 _picks = 0;
    bool _pick_waiting = false;
    std::vector<std::function<void()>> _after_pick;
};

} // namespace orvalis
