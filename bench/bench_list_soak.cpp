// Several processes, as several typists' windows on one shared folder, save random status
// and note changes to one list file of 1,000 dictations for a while, each also looking at
// the file now and then as the live view does. Each logs what its successful saves changed,
// stamped while it held the lock. Then the final file must hold, for every entry and
// field, the value of the last save that changed it: no change lost, none brought back.
//
//   bench_list_soak [--processes 2..8] [--seconds N]      (defaults: 8 processes, 60 s)
#include "dictation/list_file.h"
#include "dictation/shared_list_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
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

// One window: changes a few entries, sometimes looks at the file, saves, and again.
int work(const QString& folder, int id, int duration_ms) {
#ifdef Q_OS_LINUX
    prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
    SharedListStore store(QDir(folder).filePath(ListFile::NAME()), folder);
    ListFile::ReadResult read = store.load();
    if (!read.ok) {
        std::fprintf(stderr, "worker %d: %s\n", id, qPrintable(read.error));
        return 2;
    }
    DictationList files = std::move(read.files);
    qint64 stamp = 0;
    store.set_written_hook([&stamp] { stamp = now_ns(); });

    QRandomGenerator random(static_cast<quint32>(id * 7919 + QCoreApplication::applicationPid()));
    int saves = 0, merges = 0, failures = 0, checks = 0, merged_checks = 0, notes = 0;
    QElapsedTimer clock;
    clock.start();
    while (!clock.hasExpired(duration_ms)) {
        const int changes = random.bounded(1, 4);
        for (int n = 0; n < changes; ++n) {
            auto& file = files[random.bounded(static_cast<int>(files.size()))];
            if (random.bounded(5) == 0)
                file->notes = QStringLiteral("w%1-%2").arg(id).arg(++notes);
            else
                file->status = ALL_STATUSES[random.bounded(4)];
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
            }
        }

        // What this save changes: the fields that differ from the base.
        QHash<QString, const DictationFile*> base;
        for (const auto& file : store.base())
            base.insert(file->path, file.get());
        QByteArray changed;
        for (const auto& file : files) {
            const DictationFile* old = base.value(file->path);
            const int entry = entry_of(file->path);
            if (!old || old->status != file->status)
                changed += QByteArray::number(entry) + " status " +
                           status_name(file->status).toUtf8() + '\n';
            if (!old || old->notes != file->notes)
                changed += QByteArray::number(entry) + " notes " + file->notes.toUtf8() + '\n';
        }

        SharedListStore::SaveResult save = store.save(files);
        if (!save.ok) {
            ++failures;
            std::fprintf(stderr, "worker %d: save: %s\n", id, qPrintable(save.error));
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
        QThread::usleep(random.bounded(2000, 10000)); // the next change comes a little later
    }
    std::printf("D %d %d %d %d %d\n", saves, merges, failures, checks, merged_checks);
    std::fflush(stdout);
    return 0;
}

struct Change {
    qint64 stamp;
    int worker;
    int entry;
    QByteArray field;
    QByteArray value;
};

int soak(int processes, int seconds) {
    QTemporaryDir dir;
    if (!dir.isValid())
        return 2;
    DictationList files;
    for (int i = 0; i < ENTRIES; ++i) {
        const QString path = dir.filePath(audio_name(i));
        QFile audio(path);
        if (!audio.open(QIODevice::WriteOnly))
            return 2;
        auto file = std::make_shared<DictationFile>(path);
        file->author = QStringLiteral("Me Martin");
        files.push_back(std::move(file));
    }
    const QString list_path = dir.filePath(ListFile::NAME());
    QString error;
    if (!ListFile::write(list_path, files, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }

    std::printf("%d processes saving to one list of %d entries for %d s…\n", processes, ENTRIES,
                seconds);
    std::fflush(stdout);
    std::vector<std::unique_ptr<QProcess>> workers;
    for (int id = 0; id < processes; ++id) {
        auto worker = std::make_unique<QProcess>();
        worker->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        worker->start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--worker"), dir.path(), QString::number(id),
                       QString::number(seconds * 1000)});
        workers.push_back(std::move(worker));
    }

    std::vector<Change> changes;
    long saves = 0, merges = 0, failures = 0, checks = 0, merged_checks = 0;
    for (int id = 0; id < processes; ++id) {
        QProcess& worker = *workers[id];
        if (!worker.waitForFinished((seconds + 120) * 1000) || worker.exitCode() != 0) {
            std::fprintf(stderr, "worker %d failed\n", id);
            return 1;
        }
        for (const QByteArray& line : worker.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.value(0) == "S" && parts.size() >= 4) {
                changes.push_back({parts[1].toLongLong(), id, parts[2].toInt(), parts[3],
                                   parts.size() > 4 ? parts[4] : QByteArray()});
            } else if (parts.value(0) == "D" && parts.size() == 6) {
                saves += parts[1].toLong();
                merges += parts[2].toLong();
                failures += parts[3].toLong();
                checks += parts[4].toLong();
                merged_checks += parts[5].toLong();
            }
        }
    }

    // The last save to change each field, in the order the lock gave the saves.
    std::stable_sort(changes.begin(), changes.end(),
                     [](const Change& a, const Change& b) { return a.stamp < b.stamp; });
    std::map<std::pair<int, QByteArray>, QByteArray> last;
    for (const Change& change : changes)
        last[{change.entry, change.field}] = change.value;
    long same_stamp = 0;
    for (std::size_t i = 1; i < changes.size(); ++i) {
        if (changes[i].stamp == changes[i - 1].stamp && changes[i].worker != changes[i - 1].worker)
            ++same_stamp;
    }

    const ListFile::ReadResult final_list = ListFile::read(list_path, dir.path());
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
            const QByteArray wanted = it == last.end() ? initial : it->second;
            if (actual != wanted && ++wrong <= 10)
                std::fprintf(stderr, "entry %d %s: %s in the file, last saved %s\n", i,
                             field.constData(), actual.constData(), wanted.constData());
        };
        if (entry_of(file.path) != i)
            ++wrong;
        expect("status", "TODO", status_name(file.status).toUtf8());
        expect("notes", "", file.notes.toUtf8());
    }

    std::printf("saves: %ld (%.1f/s), of which merged: %ld; failed (lock not had): %ld\n", saves,
                static_cast<double>(saves) / seconds, merges, failures);
    std::printf("checks: %ld, of which brought in changes: %ld\n", checks, merged_checks);
    std::printf("changes logged: %zu, fields changed: %zu; fields not as last saved: %ld%s\n",
                changes.size(), last.size(), wrong,
                same_stamp ? qPrintable(QStringLiteral(" (%1 stamps shared)").arg(same_stamp))
                           : "");
    std::printf(wrong == 0 ? "OK: no change lost, none brought back.\n" : "FAILED\n");
    return wrong == 0 && same_stamp == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("--worker"))
        return work(args.value(2), args.value(3).toInt(), args.value(4).toInt());
    int processes = 8;
    int seconds = 60;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--processes"))
            processes = std::clamp(args[i + 1].toInt(), 2, 8);
        else if (args[i] == QLatin1String("--seconds"))
            seconds = std::max(1, args[i + 1].toInt());
    }
    return soak(processes, seconds);
}
