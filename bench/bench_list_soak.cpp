// Several processes, as several typists' windows on one shared folder, save random status
// and note changes to one list file of 1,000 dictations for a while, each also looking at
// the file now and then as the live view does, and taking dictations as a pick does (a
// claim decided under the lock), finishing or giving them back later. The folder is
// reached three ways, as typists have it: its real path, a symbolic link to it and a FUSE
// mount (bindfs) with its own cache, the processes split over them. One process's clock
// runs 60 s ahead and one's 90 s behind (faketime), and another "computer" holds the lock
// now and then, so saves fail and are made again later. Each process logs what its
// successful saves changed, stamped while it held the lock. Then the final file must hold,
// for every entry and field, the value the saves in lock order give under the merge's
// rule (a change counted above another wins, else the later stamp; a note goes with the
// last save), and no dictation may have been held by two processes at once.
//
//   bench_list_soak [--processes 2..8] [--seconds N] [--skews S,S…] [--local]
//     (defaults: 8 processes, 60 s, skews 60,-90: process 0's clock 60 s ahead, process
//     1's 90 s behind, through faketime; --skews 0 for none; --local uses the real path
//     alone)
#include "dictation/core/change_clock.h"
#include "dictation/core/list_file.h"
#include "dictation/core/list_lock.h"
#include "dictation/core/shared_list_store.h"
#include "support/bind_mounts.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

using namespace orvalis;

namespace {

constexpr int ENTRIES = 1000;
// Entries below this get random status and note changes; the last twenty are only taken
// (claimed), then finished or given back by their taker, as a pool works.
constexpr int CLAIMED_FROM = ENTRIES - 20;
// A save waits this long for the lock, so a lock held elsewhere makes saves fail.
constexpr int WAIT_MS = 150;

QString audio_name(int i) {
    return QStringLiteral("dictée-%1.wav").arg(i, 4, 10, QLatin1Char('0'));
}

int entry_of(const QString& path) {
    return QFileInfo(path).completeBaseName().mid(7).toInt();
}

qint64 now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

qint64 stamp_of(const DictationFile& file) {
    return file.changed ? file.changed->to_utc_ms() : 0;
}

// One window: changes a few entries, sometimes looks at the file, takes a dictation or
// gives one back, saves, and again.
int work(const QString& folder, int id, int duration_ms) {
#ifdef Q_OS_LINUX
    prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
    SharedListStore store(QDir(folder).filePath(ListFile::NAME()), folder);
    store.set_lock_times(ListLock::STALE_MS, WAIT_MS);
    ListFile::ReadResult read = store.load();
    if (!read.ok) {
        std::fprintf(stderr, "worker %d: %s\n", id, qPrintable(read.error));
        return 2;
    }
    DictationList files = std::move(read.files);
    qint64 stamp = 0;
    store.set_written_hook([&stamp] { stamp = now_ns(); });
    const QString me = QStringLiteral("w%1").arg(id);
    // The dictations this window believes it holds, and since when (lock order).
    std::map<int, qint64> held;
    const auto find = [&files](int entry) -> std::shared_ptr<DictationFile> {
        for (const auto& file : files) {
            if (entry_of(file->path) == entry)
                return file;
        }
        return nullptr;
    };
    // A hold ends when this window's list no longer shows it taken by this window.
    const auto notice_losses = [&](qint64 at) {
        for (auto it = held.begin(); it != held.end();) {
            const auto file = find(it->first);
            if (file && file->status == DictationStatus::IN_PROGRESS && file->taken_by == me) {
                ++it;
                continue;
            }
            std::printf("H %d %lld %lld\n", it->first, static_cast<long long>(it->second),
                        static_cast<long long>(at));
            it = held.erase(it);
        }
    };

    QRandomGenerator random(static_cast<quint32>(id * 7919 + QCoreApplication::applicationPid()));
    int saves = 0, merges = 0, failures = 0, checks = 0, merged_checks = 0, notes = 0;
    int claims = 0, refused = 0, failed_claims = 0;
    // Entries this window shows under another path of the folder: one file, two entries.
    long foreign = 0;
    const QString prefix = QDir::cleanPath(folder) + QLatin1Char('/');
    const auto count_foreign = [&] {
        for (const auto& file : files)
            foreign += file->path.startsWith(prefix) ? 0 : 1;
    };
    QElapsedTimer clock;
    clock.start();
    while (!clock.hasExpired(duration_ms)) {
        const int changes = random.bounded(1, 4);
        for (int n = 0; n < changes; ++n) {
            auto& file = files[random.bounded(CLAIMED_FROM)];
            if (random.bounded(5) == 0)
                file->notes = QStringLiteral("w%1-%2").arg(id).arg(++notes);
            else
                file->set_status(ALL_STATUSES[random.bounded(4)]);
        }
        // A dictation held for a while is finished or given back, saved with the rest.
        if (!held.empty() && random.bounded(3) == 0) {
            auto it = held.begin();
            std::advance(it, random.bounded(static_cast<int>(held.size())));
            if (const auto file = find(it->first))
                file->set_status(random.bounded(2) ? DictationStatus::DONE : DictationStatus::TODO);
        }
        if (random.bounded(4) == 0) {
            // The live view looks at any moment, most often while another window saves.
            QThread::usleep(random.bounded(0, 50000));
            ++checks;
            SharedListStore::CheckResult check = store.check(files);
            if (!check.ok)
                std::fprintf(stderr, "worker %d: check: %s\n", id, qPrintable(check.error));
            if (check.changed) {
                ++merged_checks;
                files = std::move(check.files);
                notice_losses(now_ns());
            }
        }
        if (held.size() < 3 && random.bounded(2) == 0) {
            // A pick: of the dictations this window sees free.
            std::vector<int> free;
            for (const auto& file : files) {
                const int entry = entry_of(file->path);
                if (entry >= CLAIMED_FROM && file->status == DictationStatus::TODO)
                    free.push_back(entry);
            }
            if (!free.empty()) {
                const int entry =
                    free[static_cast<std::size_t>(random.bounded(static_cast<int>(free.size())))];
                SharedListStore::Claim claim = store.claim(files, find(entry), me);
                if (claim.saved.ok || claim.outcome == SharedListStore::Claim::Outcome::Held)
                    files = std::move(claim.saved.files);
                if (claim.outcome == SharedListStore::Claim::Outcome::Claimed) {
                    ++claims;
                    held[entry] = stamp;
                    const auto file = find(entry);
                    std::printf("S %lld %d claim IN_PROGRESS %lld - 0 %lld 0\n",
                                static_cast<long long>(stamp), entry,
                                static_cast<long long>(stamp_of(*file)),
                                static_cast<long long>(file->revision));
                } else if (claim.outcome == SharedListStore::Claim::Outcome::Held) {
                    ++refused;
                } else if (claim.outcome == SharedListStore::Claim::Outcome::Failed) {
                    ++failed_claims;
                }
                notice_losses(now_ns());
            }
        }

        // What this save changes: the fields that differ from the base, with the base's
        // status, stamp and count, which the merge's rule looks at.
        QHash<QString, const DictationFile*> base;
        for (const auto& file : store.base())
            base.insert(file->path, file.get());
        QByteArray changed;
        for (const auto& file : files) {
            const DictationFile* old = base.value(file->path);
            const QByteArray entry = QByteArray::number(entry_of(file->path));
            if (!old || old->status != file->status || old->changed != file->changed ||
                old->revision != file->revision)
                changed += entry + " status " + status_name(file->status).toUtf8() + ' ' +
                           QByteArray::number(stamp_of(*file)) + ' ' +
                           (old ? status_name(old->status).toUtf8() : QByteArray("TODO")) + ' ' +
                           QByteArray::number(old ? stamp_of(*old) : 0) + ' ' +
                           QByteArray::number(file->revision) + ' ' +
                           QByteArray::number(old ? old->revision : 0) + '\n';
            if (!old || old->notes != file->notes)
                changed += entry + " notes " + file->notes.toUtf8() + '\n';
        }

        SharedListStore::SaveResult save = store.save(files);
        if (!save.ok) {
            ++failures;
            continue;
        }
        ++saves;
        merges += save.merged ? 1 : 0;
        files = std::move(save.files);
        const QByteArray prefix = "S " + QByteArray::number(stamp) + ' ';
        for (const QByteArray& line : changed.split('\n')) {
            if (!line.isEmpty())
                std::fputs((prefix + line + '\n').constData(), stdout);
        }
        notice_losses(stamp);
        count_foreign();
        QThread::usleep(random.bounded(2000, 10000)); // the next change comes a little later
    }
    // What is still held at the end is held until the end.
    for (const auto& [entry, since] : held)
        std::printf("H %d %lld %lld\n", entry, static_cast<long long>(since),
                    static_cast<long long>(now_ns()));
    const SharedListStore::Counts counts = store.counts();
    std::printf("D %d %d %d %d %d %ld %ld %d %d %d %ld\n", saves, merges, failures, checks,
                merged_checks, counts.rereads, counts.recommits, claims, refused, failed_claims,
                foreign);
    std::fflush(stdout);
    return 0;
}

struct Change {
    qint64 order = 0; // when its save wrote, under the lock
    int worker = 0;
    int entry = 0;
    QByteArray field;
    QByteArray value;
    qint64 stamp = 0; // a status: its change's stamp, and the base's value and stamp
    QByteArray base_value;
    qint64 base_stamp = 0;
    qint64 revision = 0; // a status: its count, and the base's
    qint64 base_revision = 0;
};

struct Hold {
    int worker = 0;
    qint64 from = 0;
    qint64 to = 0;
};

// Another computer's save now and then: it holds the list's lock for a moment, so the
// windows' saves that come then fail and are made again later.
class LockJammer : public QThread {
public:
    explicit LockJammer(const QString& list_path) : _list_path(list_path) {}
    void stop() { _stop = true; }
    long jams() const { return _jams; }

protected:
    void run() override {
        QRandomGenerator random(4242);
        while (!_stop) {
            QThread::msleep(random.bounded(300, 1500));
            ListLock lock(_list_path);
            if (!lock.lock(0))
                continue;
            ++_jams;
            QThread::msleep(random.bounded(200, 600));
            lock.unlock();
        }
    }

private:
    QString _list_path;
    std::atomic<bool> _stop{false};
    std::atomic<long> _jams{0};
};

int soak(int processes, int seconds, const std::vector<int>& skews, bool local) {
    QTemporaryDir dir;
    if (!dir.isValid())
        return 2;
    // The share, and in it the typists' folder; each mount shows the share.
    const QString share = dir.filePath(QStringLiteral("partage"));
    const QString folder = share + QStringLiteral("/pool");
    QDir().mkpath(folder);
    DictationList files;
    for (int i = 0; i < ENTRIES; ++i) {
        const QString path = QDir(folder).filePath(audio_name(i));
        QFile audio(path);
        if (!audio.open(QIODevice::WriteOnly))
            return 2;
        auto file = std::make_shared<DictationFile>(path);
        file->author = QStringLiteral("Me Martin");
        files.push_back(std::move(file));
    }
    const QString list_path = QDir(folder).filePath(ListFile::NAME());
    QString error;
    if (!ListFile::write(list_path, files, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }

    test::BindMounts mounts;
    QStringList folders{folder};
    if (!local) {
        const QString link = dir.filePath(QStringLiteral("lien"));
        if (!QFile::link(folder, link)) {
            std::fprintf(stderr, "the link cannot be made\n");
            return 2;
        }
        if (!mounts.mount(share, {dir.filePath(QStringLiteral("poste"))})) {
            std::printf("SKIPPED: the share cannot be mounted through FUSE (%s); --local runs "
                        "on one local folder.\n",
                        qPrintable(mounts.error()));
            return 0;
        }
        folders = {folder, link, mounts.points()[0] + QStringLiteral("/pool")};
    }
    const bool skewed = std::any_of(skews.begin(), skews.end(), [](int s) { return s != 0; });
    if (skewed && QStandardPaths::findExecutable(QStringLiteral("faketime")).isEmpty()) {
        std::printf("SKIPPED: faketime is not installed.\n");
        return 0;
    }

    QStringList clocks;
    for (std::size_t i = 0; i < skews.size() && static_cast<int>(i) < processes; ++i) {
        if (skews[i] != 0)
            clocks << QStringLiteral("process %1's clock %2%3 s")
                          .arg(i)
                          .arg(skews[i] > 0 ? "+" : "")
                          .arg(skews[i]);
    }
    std::printf("%d processes saving to one list of %d entries for %d s, %s%s%s, another "
                "computer holding the lock now and then…\n",
                processes, ENTRIES, seconds,
                local ? "on one local folder"
                      : "split over the real path, a link and a bindfs mount of the share",
                clocks.isEmpty() ? "" : ", ", qPrintable(clocks.join(QStringLiteral(", "))));
    std::fflush(stdout);
    LockJammer jammer(list_path);
    jammer.start();
    std::vector<std::unique_ptr<QProcess>> workers;
    for (int id = 0; id < processes; ++id) {
        auto worker = std::make_unique<QProcess>();
        worker->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList args{QStringLiteral("--worker"), folders[id % folders.size()],
                         QString::number(id), QString::number(seconds * 1000)};
        const int skew_s = static_cast<std::size_t>(id) < skews.size() ? skews[id] : 0;
        if (skew_s != 0) {
            // Only the wall clock: the lock-order stamps of the check stay comparable.
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
            worker->setProcessEnvironment(env);
            args.prepend(QCoreApplication::applicationFilePath());
            args.prepend(QStringLiteral("%1%2s").arg(skew_s > 0 ? "+" : "").arg(skew_s));
            args.prepend(QStringLiteral("-f"));
            worker->start(QStringLiteral("faketime"), args);
        } else {
            worker->start(QCoreApplication::applicationFilePath(), args);
        }
        workers.push_back(std::move(worker));
    }

    std::vector<Change> changes;
    std::map<int, std::vector<Hold>> holds;
    long saves = 0, merges = 0, failures = 0, checks = 0, merged_checks = 0, rereads = 0,
         recommits = 0, claims = 0, refused = 0, failed_claims = 0, foreign = 0;
    for (int id = 0; id < processes; ++id) {
        QProcess& worker = *workers[id];
        if (!worker.waitForFinished((seconds + 120) * 1000) || worker.exitCode() != 0) {
            std::fprintf(stderr, "worker %d failed\n", id);
            jammer.stop();
            jammer.wait();
            return 1;
        }
        for (const QByteArray& line : worker.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.value(0) == "S" && parts.size() >= 4) {
                Change change;
                change.order = parts[1].toLongLong();
                change.worker = id;
                change.entry = parts[2].toInt();
                change.field = parts[3];
                change.value = parts.value(4);
                if ((change.field == "status" || change.field == "claim") && parts.size() >= 10) {
                    change.stamp = parts[5].toLongLong();
                    change.base_value = parts[6];
                    change.base_stamp = parts[7].toLongLong();
                    change.revision = parts[8].toLongLong();
                    change.base_revision = parts[9].toLongLong();
                }
                changes.push_back(change);
            } else if (parts.value(0) == "H" && parts.size() == 4) {
                holds[parts[1].toInt()].push_back(
                    {id, parts[2].toLongLong(), parts[3].toLongLong()});
            } else if (parts.value(0) == "D" && parts.size() == 12) {
                foreign += parts[11].toLong();
                claims += parts[8].toLong();
                refused += parts[9].toLong();
                failed_claims += parts[10].toLong();
                saves += parts[1].toLong();
                merges += parts[2].toLong();
                failures += parts[3].toLong();
                checks += parts[4].toLong();
                merged_checks += parts[5].toLong();
                rereads += parts[6].toLong();
                recommits += parts[7].toLong();
            }
        }
    }

    // The saves in the order the lock gave them, each change applied by the rule: a note
    // goes with the later save; a status with the later save when the file still held the
    // saver's base, or else with the later stamp.
    std::stable_sort(changes.begin(), changes.end(),
                     [](const Change& a, const Change& b) { return a.order < b.order; });
    struct Value {
        QByteArray value;
        qint64 stamp = 0;
        qint64 revision = 0;
    };
    std::map<std::pair<int, QByteArray>, Value> last;
    long conflicts = 0;
    for (const Change& change : changes) {
        const QByteArray key = change.field == "notes" ? change.field : QByteArray("status");
        auto [it, fresh] = last.try_emplace({change.entry, key});
        Value& now = it->second;
        if (fresh && key == "status")
            now.value = "TODO";
        if (change.field == "notes") {
            now.value = change.value;
            continue;
        }
        // A claim is decided on the file itself: it always applies.
        const bool current = change.field == "claim" ||
                             (now.value == change.base_value && now.stamp == change.base_stamp &&
                              now.revision == change.base_revision);
        if (!current)
            ++conflicts;
        const bool both_counted =
            change.revision > change.base_revision && now.revision > change.base_revision;
        const bool wins =
            current || (both_counted && change.revision != now.revision
                            ? change.revision > now.revision
                            : now.stamp == 0 || change.stamp == 0 || change.stamp >= now.stamp);
        const qint64 counted = std::max(now.revision, change.revision);
        if (wins)
            now = {change.value, change.stamp, counted};
        else
            now.revision = counted;
    }
    long same_order = 0;
    for (std::size_t i = 1; i < changes.size(); ++i) {
        if (changes[i].order == changes[i - 1].order && changes[i].worker != changes[i - 1].worker)
            ++same_order;
    }

    jammer.stop();
    jammer.wait();
    // Two windows believing they hold one dictation at once.
    long double_takes = 0;
    for (auto& [entry, list] : holds) {
        std::sort(list.begin(), list.end(),
                  [](const Hold& a, const Hold& b) { return a.from < b.from; });
        for (std::size_t i = 0; i < list.size(); ++i) {
            for (std::size_t j = i + 1; j < list.size() && list[j].from < list[i].to; ++j) {
                if (list[j].worker != list[i].worker && ++double_takes <= 10)
                    std::fprintf(stderr, "entry %d held by w%d and w%d at once\n", entry,
                                 list[i].worker, list[j].worker);
            }
        }
    }

    const ListFile::ReadResult final_list = ListFile::read(list_path, folder);
    long wrong = 0;
    if (!final_list.ok || final_list.files.size() != ENTRIES) {
        std::fprintf(stderr, "the final list holds %zu entries (%s)\n", final_list.files.size(),
                     qPrintable(final_list.error));
        return 1;
    }
    for (int i = 0; i < ENTRIES; ++i) {
        const DictationFile& file = *final_list.files[i];
        const auto expect = [&](const QByteArray& field, const QByteArray& initial,
                                const QByteArray& actual) {
            const auto it = last.find({i, field});
            const QByteArray wanted = it == last.end() ? initial : it->second.value;
            if (actual != wanted && ++wrong <= 10)
                std::fprintf(stderr, "entry %d %s: %s in the file, %s by the saves\n", i,
                             field.constData(), actual.constData(), wanted.constData());
        };
        if (entry_of(file.path) != i)
            ++wrong;
        expect("status", "TODO", status_name(file.status).toUtf8());
        expect("notes", "", file.notes.toUtf8());
    }
    const QStringList backups =
        QDir(folder).entryList({QStringLiteral("*.illisible*")}, QDir::Files | QDir::Hidden);

    std::printf("saves: %ld (%.1f/s), of which merged: %ld; failed (lock not had): %ld\n", saves,
                static_cast<double>(saves) / seconds, merges, failures);
    std::printf("checks: %ld, of which brought in changes: %ld\n", checks, merged_checks);
    std::printf("re-reads (cut or unparsable reads taken again): %ld; merges done again before "
                "the write: %ld; unreadable copies: %lld\n",
                rereads, recommits, static_cast<long long>(backups.size()));
    std::printf("changes logged: %zu, fields changed: %zu, status changes met by a later one: "
                "%ld; lost fields: %ld%s; entries shown under another path: %ld\n",
                changes.size(), last.size(), conflicts, wrong,
                same_order ? qPrintable(QStringLiteral(" (%1 stamps shared)").arg(same_order)) : "",
                foreign);
    std::printf("claims: %ld taken, %ld refused as held, %ld failed; lock held elsewhere %ld "
                "times; double takes: %ld\n",
                claims, refused, failed_claims, jammer.jams(), double_takes);
    const bool ok =
        wrong == 0 && same_order == 0 && backups.isEmpty() && double_takes == 0 && foreign == 0;
    std::printf(ok ? "OK: no change lost, none brought back, no dictation taken twice.\n"
                   : "FAILED\n");
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("--worker"))
        return work(args.value(2), args.value(3).toInt(), args.value(4).toInt());
    int processes = 8;
    int seconds = 60;
    std::vector<int> skews{60, -90};
    bool local = false;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--local"))
            local = true;
        else if (i + 1 < args.size() && args[i] == QLatin1String("--processes"))
            processes = std::clamp(args[++i].toInt(), 2, 8);
        else if (i + 1 < args.size() && args[i] == QLatin1String("--seconds"))
            seconds = std::max(1, args[++i].toInt());
        else if (i + 1 < args.size() && args[i] == QLatin1String("--skews")) {
            skews.clear();
            for (const QString& each : args[++i].split(QLatin1Char(',')))
                skews.push_back(each.toInt());
        }
    }
    return soak(processes, seconds, skews, local);
}
