// The worker that measures dictation lengths: what it reports, a new request in place of
// the one before, requests added after it, and its end.
#include "playback/core/duration_worker.h"
#include "support/audio_fixtures.h"
#include "support/queued_events.h"
#include "support/test_audio.h"

#include <sndfile.h>

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <map>

using namespace orvalis;
using namespace orvalis::test;

namespace {

// Every length reported so far, by path.
std::map<QString, double> reported(const QSignalSpy& spy) {
    std::map<QString, double> all;
    for (const QList<QVariant>& call : spy) {
        for (const MeasuredDuration& d : call.at(0).value<MeasuredDurations>())
            all[d.path] = d.seconds;
    }
    return all;
}

} // namespace

class TestDurationWorker : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;

    QString path(const QString& name) const { return _dir.filePath(name); }

private slots:
    void initTestCase() {
        QVERIFY(_dir.isValid());
        QVERIFY(write_tone_wav(path("two.wav"), 2000));
        QVERIFY(write_tone_wav(path("three.wav"), 3000));
        DssFixture dss;
        dss.seconds = 4.0;
        QVERIFY(write_dss(path("four.dss"), dss));
        DssFixture ds2;
        ds2.ds2 = true;
        ds2.version = 6;
        ds2.length = "000105";
        QVERIFY(write_dss(path("memo.ds2"), ds2));
        QFile garbage(path("garbage.mp3"));
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(4096, 'x'));
    }

    void reports_header_lengths() {
        DurationWorker worker;
        QSignalSpy spy(&worker, &DurationWorker::measured);
        worker.measure({path("two.wav"), path("garbage.mp3"), path("missing.wav"), path("four.dss"),
                        path("memo.ds2")});
        QTRY_COMPARE(reported(spy).size(), std::size_t(3));
        auto all = reported(spy);
        QCOMPARE(all[path("two.wav")], 2.0);
        QVERIFY2(std::abs(all[path("four.dss")] - 4.0) < 0.1,
                 qPrintable(QString::number(all[path("four.dss")])));
        QCOMPARE(all[path("memo.ds2")], 65.0);
        // Nothing for the files without a length, even later.
        QVERIFY(worker.stop(DurationWorker::CLOSE_WAIT_MS));
        QCOMPARE(reported(spy).size(), std::size_t(3));
    }

    // Whatever the first request had measured before the second came is not reported.
    void new_request_replaces_the_old() {
        DurationWorker worker;
        QSignalSpy spy(&worker, &DurationWorker::measured);
        QStringList many;
        for (int i = 0; i < 2000; ++i)
            many << path("two.wav");
        worker.measure(many);
        // The worker is into the first request once its first lengths are in; what it
        // measures from then on waits to be taken when the second request comes.
        QTRY_VERIFY(!spy.isEmpty());
        spy.clear();
        worker.measure({path("three.wav")});
        QTRY_VERIFY(reported(spy).count(path("three.wav")) == 1);
        QVERIFY(worker.stop(DurationWorker::CLOSE_WAIT_MS));
        QCOMPARE(reported(spy).size(), std::size_t(1));
    }

    void appended_files_follow() {
        DurationWorker worker;
        QSignalSpy spy(&worker, &DurationWorker::measured);
        worker.measure({path("two.wav")});
        worker.append({path("three.wav")});
        QTRY_COMPARE(reported(spy).size(), std::size_t(2));
        // Dropped requests leave nothing behind: what comes after is measured alone.
        worker.cancel();
        spy.clear();
        worker.append({path("four.dss")});
        QTRY_COMPARE(reported(spy).size(), std::size_t(1));
        QVERIFY(reported(spy).count(path("four.dss")) == 1);
    }

    // A header that may lie is reported at once, then replaced by the length measured from
    // the stream: a FLAC cut after it was written.
    void measured_length_follows_a_doubtful_header() {
        const QString flac = path("cut.flac");
        QVERIFY(write_audio(flac, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 16000, 16000 * 12,
                            [](std::int64_t f, int c) { return voice(f, c, 16000); }));
        QFile cut(flac);
        QVERIFY(cut.resize(cut.size() / 2));
        DurationWorker worker;
        QSignalSpy spy(&worker, &DurationWorker::measured);
        QSignalSpy done(&worker, &DurationWorker::done);
        worker.measure({flac, path("two.wav")});
        QTRY_COMPARE(done.count(), 1);
        QList<MeasuredDuration> reports;
        for (const QList<QVariant>& call : spy)
            reports.append(call.at(0).value<MeasuredDurations>());
        QCOMPARE(reports.size(), 3);
        QCOMPARE(reports[0].path, flac);
        QVERIFY(!reports[0].settled);
        QCOMPARE(reports[0].seconds, 12.0);
        QCOMPARE(reports[1].path, path("two.wav"));
        QVERIFY(reports[1].settled);
        QCOMPARE(reports[2].path, flac);
        QVERIFY(reports[2].settled);
        QVERIFY2(std::abs(reports[2].seconds - 6.0) < 0.15,
                 qPrintable(QString::number(reports[2].seconds)));
    }

    void stopped_worker_takes_no_request() {
        DurationWorker worker;
        QSignalSpy spy(&worker, &DurationWorker::measured);
        QVERIFY(worker.stop(DurationWorker::CLOSE_WAIT_MS));
        worker.measure({path("two.wav")});
        QVERIFY(worker.stop(0));
        // The thread has ended: whatever it could still send is queued already.
        QVERIFY(deliver_queued_events());
        QCOMPARE(spy.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestDurationWorker)
#include "tst_playback_duration_worker.moc"
