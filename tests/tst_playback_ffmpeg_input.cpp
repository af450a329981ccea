// Reading a dictation through FFmpeg can always be given up: what is not a regular file is
// refused without waiting, a lowered flag or a passed deadline stops the reading, and a long
// stretch without a packet (a preallocated file of zeros) ends the stream.
#include "playback/audio_decoder.h"
#include "playback/dss_header.h"
#include "playback/ffmpeg_input.h"
#include "playback/media_file.h"
#include "support/test_audio.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace orvalis;

class TestFfmpegInput : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;
    QString path(const QString& name) const { return _dir->filePath(name); }

private slots:
    void init() {
        _dir = std::make_unique<QTemporaryDir>();
        QVERIFY(_dir->isValid());
    }

    // Each reader turns a pipe down at once; none waits for a writer.
    void pipe_is_refused_at_once() {
        const QString pipe = path(QStringLiteral("memo.wav"));
        QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0644) == 0);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!MediaFile::is_regular(pipe));
        QCOMPARE(MediaFile::open_descriptor(pipe), -1);
        QVERIFY(!MediaFile::read_start(pipe, 16));
        QVERIFY(!DssHeader::read_file(pipe));
        FfmpegInput input;
        QVERIFY(!input.open(pipe));
        AudioDecoder decoder;
        QVERIFY(!decoder.open(pipe));
        QVERIFY(clock.elapsed() < 1000);
        // A link to a regular file is one.
        const QString wav = path(QStringLiteral("a.wav"));
        QVERIFY(test::write_tone_wav(wav, 500));
        QVERIFY(QFile::link(wav, path(QStringLiteral("lien.wav"))));
        QVERIFY(MediaFile::is_regular(path(QStringLiteral("lien.wav"))));
        QVERIFY(input.open(path(QStringLiteral("lien.wav"))));
    }

    // The kernel's files pass for regular ones: none is a dictation, named or linked to.
    void system_files_are_refused_data() {
        QTest::addColumn<QString>("target");
        QTest::newRow("proc") << QStringLiteral("/proc/self/status");
        QTest::newRow("proc mem") << QStringLiteral("/proc/self/mem");
        QTest::newRow("sys") << QStringLiteral("/sys/kernel/uevent_seqnum");
        QTest::newRow("dev") << QStringLiteral("/dev/null");
        QTest::newRow("dotted") << QStringLiteral("/tmp/../proc/self/status");
    }
    void system_files_are_refused() {
        QFETCH(QString, target);
        if (!QFileInfo::exists(target))
            QSKIP("not on this system");
        const QString link = path(QStringLiteral("lien.wav"));
        QVERIFY(QFile::link(target, link));
        for (const QString& name : {target, link}) {
            QVERIFY2(!MediaFile::is_regular(name), qPrintable(name));
            QCOMPARE(MediaFile::open_descriptor(name), -1);
            QVERIFY(!MediaFile::read_start(name, 16));
            FfmpegInput input;
            QVERIFY(!input.open(name));
        }
    }

    void lowered_flag_stops_the_reading() {
        const QString wav = path(QStringLiteral("a.wav"));
        QVERIFY(test::write_tone_wav(wav, 20000));
        std::atomic<bool> keep_going{true};
        AudioDecoder decoder;
        QVERIFY(decoder.open(wav, &keep_going));
        QVERIFY(decoder.next_packet(true));
        keep_going = false;
        QVERIFY(!decoder.next_packet(true));
        QVERIFY(decoder.given_up());
        QVERIFY(decoder.failed());
        // Lowered before: nothing opens.
        AudioDecoder later;
        QVERIFY(!later.open(wav, &keep_going));
    }

    void deadline_stops_the_reading() {
        const QString wav = path(QStringLiteral("a.wav"));
        QVERIFY(test::write_tone_wav(wav, 20000));
        FfmpegInput input;
        QVERIFY(input.open(wav, {nullptr, 50}));
        QTest::qSleep(100);
        std::uint8_t byte = 0;
        QVERIFY(avio_read_probe(input, &byte));
        QVERIFY(input.given_up());
    }

    // 64 MB of zeros named .mp3: the stream ends after the junk limit, not at the file's end.
    void zeros_end_the_stream() {
        const QString zeros = path(QStringLiteral("zeros.mp3"));
        QFile file(zeros);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(qint64(64) * 1024 * 1024)); // sparse
        file.close();
        AudioDecoder decoder;
        if (!decoder.open(zeros))
            return; // not even taken for MP3: nothing to read
        int packets = 0;
        while (decoder.next_packet(true))
            ++packets;
        QCOMPARE(packets, 0);
        QVERIFY(!decoder.given_up());
    }

private:
    // Reads a byte from the input's container I/O; true when the read was refused.
    static bool avio_read_probe(FfmpegInput& input, std::uint8_t* byte);
};

extern "C" {
#include <libavformat/avformat.h>
}

bool TestFfmpegInput::avio_read_probe(FfmpegInput& input, std::uint8_t* byte) {
    // Past what the opening buffered, so the read reaches the file.
    avio_seek(input.format()->pb, 200000, SEEK_SET);
    return avio_read(input.format()->pb, byte, 1) < 0;
}

QTEST_GUILESS_MAIN(TestFfmpegInput)
#include "tst_playback_ffmpeg_input.moc"
