// Reading a dictation through FFmpeg can always be given up: what is not a regular file is
// refused without waiting, a lowered flag or a passed deadline stops the reading, and a long
// stretch without a packet (a preallocated file of zeros) ends the stream.
#include "playback/core/audio_decoder.h"
#include "playback/core/dss_header.h"
#include "playback/core/ffmpeg_input.h"
#include "playback/core/media_file.h"
#include "playback/core/media_length.h"
#include "playback/core/stream_decoder.h"
#include "support/audio_fixtures.h"
#include "support/test_audio.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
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

    // A cover picture is never read into memory for an MP3 (its tags are not shown to
    // FFmpeg) and is let go at once elsewhere; the audio plays and measures as without it.
    void cover_picture_is_not_kept_data() {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QStringList>("encode");
        QTest::newRow("mp3") << QStringLiteral("mp3")
                             << QStringList{"-c:a", "libmp3lame", "-id3v2_version", "3"};
        QTest::newRow("m4a") << QStringLiteral("m4a") << QStringList{"-c:a", "aac"};
    }
    void cover_picture_is_not_kept() {
        QFETCH(QString, extension);
        QFETCH(QStringList, encode);
        if (!test::ffmpeg_available())
            QSKIP("the ffmpeg tool makes these files");
        const auto ffmpeg = [](const QStringList& args) {
            QProcess p;
            p.start(QStringLiteral("ffmpeg"),
                    QStringList{"-hide_banner", "-loglevel", "error", "-y"} + args);
            return p.waitForFinished(60000) && p.exitCode() == 0;
        };
        // A picture of noise, which does not compress.
        const QString raw = path(QStringLiteral("cover.raw"));
        {
            QFile out(raw);
            QVERIFY(out.open(QIODevice::WriteOnly));
            QByteArray bytes(256 * 256 * 6, '\0');
            quint32 x = 12345;
            for (char& b : bytes) {
                x = x * 1103515245u + 12345u;
                b = static_cast<char>(x >> 24);
            }
            out.write(bytes);
        }
        const QString png = path(QStringLiteral("cover.png"));
        QVERIFY(ffmpeg({"-f", "rawvideo", "-pix_fmt", "rgb48be", "-s", "256x256", "-i", raw,
                        "-frames:v", "1", png}));
        const QString wav = path(QStringLiteral("voice.wav"));
        QVERIFY(test::write_tone_wav(wav, 3000, 16000));
        const QString plain = path(QStringLiteral("plain.") + extension);
        const QString covered = path(QStringLiteral("covered.") + extension);
        QVERIFY(ffmpeg(QStringList{"-i", wav} + encode + QStringList{plain}));
        QVERIFY(ffmpeg(QStringList{"-i", wav, "-i", png, "-map", "0", "-map", "1", "-c:v", "copy",
                                   "-disposition:v", "attached_pic"} +
                       encode + QStringList{covered}));
        QVERIFY(QFileInfo(covered).size() > QFileInfo(plain).size() + 300000);

        FfmpegInput input;
        QVERIFY(input.open(covered));
        for (unsigned i = 0; i < input.format()->nb_streams; ++i) {
            const AVStream* stream = input.format()->streams[i];
            if ((stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0)
                continue;
            // Only a container that reads it with its header shows it, let go.
            QVERIFY(extension != QLatin1String("mp3"));
            QCOMPARE(stream->discard, AVDISCARD_ALL);
            QCOMPARE(stream->attached_pic.size, 0);
        }
        if (extension == QLatin1String("mp3"))
            QCOMPARE(input.format()->nb_streams, 1u);
        QCOMPARE(MediaLength::seconds(covered), MediaLength::seconds(plain));
        StreamDecoder decoder;
        QVERIFY(!decoder.open(covered));
        std::vector<float> planes[2];
        QVERIFY(decoder.read(planes) > 0);
    }

private:
    // Reads a byte from the input's container I/O; true when the read was refused.
    static bool avio_read_probe(FfmpegInput& input, std::uint8_t* byte);
};

bool TestFfmpegInput::avio_read_probe(FfmpegInput& input, std::uint8_t* byte) {
    // Past what the opening buffered, so the read reaches the file.
    avio_seek(input.format()->pb, 200000, SEEK_SET);
    return avio_read(input.format()->pb, byte, 1) < 0;
}

QTEST_GUILESS_MAIN(TestFfmpegInput)
#include "tst_playback_ffmpeg_input.moc"
