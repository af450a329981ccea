// The recorder's data in DSS and DS2 headers, field by field, and headers that are
// short, cut off or hold nonsense.

#include "playback/core/dss_header.h"
#include "support/audio_fixtures.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace orvalis;
using namespace orvalis::test;

// Checks what DssHeader reads from the first bytes of a DSS or DS2 recording. Most tests fill a
// DssFixture, let dss_header turn it into bytes and compare the fields that DssHeader::read
// returns; the others hand it raw bytes, a cut header or a file. Two outcomes are kept apart:
// bytes without the magic give no header at all, while a bad or missing field is left empty and
// the others stay. The declaration here lets the codec travel through a test data column.
Q_DECLARE_METATYPE(DssHeader::Codec)

class TestDssHeader : public QObject {
    Q_OBJECT

private slots:
    void fields() {
        DssFixture f;
        f.author = "MARTIN";
        f.start = "240315093012";
        f.end = "240315094520";
        f.length = "001508";
        // 00:15:08 is 908 s, so 908250 falls within that same second and is taken as the finer
        // length.
        f.length_ms = 908250;
        // The single byte e9 has to come out as é, so the comment is not read as UTF-8.
        f.comment = "Courrier \xe9tude";
        f.seconds = 0;
        const auto h = DssHeader::read(dss_header(f));
        QVERIFY(h);
        QCOMPARE(h->kind, DssHeader::Kind::Dss);
        QCOMPARE(h->version, 2);
        // 512 bytes for each version: 2 gives 1024 here, and 6 gives 3072 in ds2().
        QCOMPARE(h->header_length, 1024);
        QCOMPARE(h->author, QStringLiteral("MARTIN"));
        QCOMPARE(h->start, QDateTime(QDate(2024, 3, 15), QTime(9, 30, 12)));
        QCOMPARE(h->end, QDateTime(QDate(2024, 3, 15), QTime(9, 45, 20)));
        QCOMPARE(h->length_ms, std::optional<std::int64_t>(908250));
        QCOMPARE(h->comment, QStringLiteral("Courrier étude"));
        QCOMPARE(h->codec, DssHeader::Codec::StandardPlay);
    }

    void length_data() {
        QTest::addColumn<int>("version");
        QTest::addColumn<QByteArray>("hhmmss");
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<qint64>("expected"); // -1: no length
        // The milliseconds count only when their whole seconds equal hhmmss. 000130 is 90 s, so
        // 90999 is kept, while 91000 in the next row is already 91 s and the length falls back to
        // 90000.
        QTest::newRow("milliseconds agree")
            << 2 << QByteArray("000130") << qint64(90999) << qint64(90999);
        QTest::newRow("milliseconds a second off")
            << 2 << QByteArray("000130") << qint64(91000) << qint64(90000);
        QTest::newRow("version 3 agrees")
            << 3 << QByteArray("010000") << qint64(3600400) << qint64(3600400);
        // 10500 would agree with 10 s, yet from version 4 on it is not looked at.
        QTest::newRow("version 4 has no milliseconds")
            << 4 << QByteArray("000010") << qint64(10500) << qint64(10000);
        QTest::newRow("milliseconds nonsense")
            << 2 << QByteArray("000010") << qint64(0xffffffff) << qint64(10000);
        // Without a readable hhmmss there is nothing to check the milliseconds against, so they
        // are not used alone.
        QTest::newRow("hhmmss not digits")
            << 2 << QByteArray("00:010") << qint64(10500) << qint64(-1);
        // 70 minutes do equal 4200000 ms, but a minutes field above 59 makes the whole length
        // void.
        QTest::newRow("minutes out of range")
            << 2 << QByteArray("007000") << qint64(4200000) << qint64(-1);
    }
    void length() {
        QFETCH(int, version);
        QFETCH(QByteArray, hhmmss);
        QFETCH(qint64, ms);
        QFETCH(qint64, expected);
        DssFixture f;
        f.version = version;
        f.length = hhmmss;
        f.length_ms = ms;
        f.seconds = 0;
        const auto h = DssHeader::read(dss_header(f));
        QVERIFY(h);
        // -1 stands for an absent length, as in the data column, so one comparison serves both
        // cases.
        QCOMPARE(h->length_ms.value_or(-1), expected);
    }

    void codec_data() {
        QTest::addColumn<int>("byte");
        QTest::addColumn<DssHeader::Codec>("codec");
        QTest::newRow("SP") << 0 << DssHeader::Codec::StandardPlay;
        QTest::newRow("LP") << 2 << DssHeader::Codec::LongPlay;
        QTest::newRow("other") << 7 << DssHeader::Codec::Unknown;
    }
    void codec() {
        QFETCH(int, byte);
        QFETCH(DssHeader::Codec, codec);
        DssFixture f;
        f.codec = byte;
        f.seconds = 0;
        QCOMPARE(DssHeader::read(dss_header(f))->codec, codec);
    }

    void ds2() {
        DssFixture f;
        f.ds2 = true;
        f.version = 6;
        // The spaces around the name are padding and go; the one inside it stays.
        f.author = "  AB 12  ";
        f.length = "012345";
        const auto h = DssHeader::read(dss_header(f));
        QVERIFY(h);
        QCOMPARE(h->kind, DssHeader::Kind::Ds2);
        QCOMPARE(h->header_length, 3072);
        QCOMPARE(h->author, QStringLiteral("AB 12"));
        QCOMPARE(h->length_ms, std::optional<std::int64_t>((3600 + 23 * 60 + 45) * 1000));
        // The codec byte is interpreted for DSS alone; a DS2 header leaves it Unknown.
        QCOMPARE(h->codec, DssHeader::Codec::Unknown);
    }

    void not_a_header_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        // The magic is a version byte and three letters, here one letter short. The literal is
        // split because d is a hex digit, which \x02 would otherwise take in.
        QTest::newRow("three bytes") << QByteArray("\x02"
                                                   "ds",
                                                   3);
        // The length is given because the text holds zero bytes, at the first of which it would
        // end.
        QTest::newRow("RIFF") << QByteArray("RIFF\x24\0\0\0WAVE", 12);
        // The version byte is right, so the case of the letters alone rejects it.
        QTest::newRow("capitals") << QByteArray("\x02"
                                                "DSS",
                                                4);
    }
    void not_a_header() {
        QFETCH(QByteArray, bytes);
        QVERIFY(!DssHeader::read(bytes));
    }

    void cut_off_keeps_the_fields_before_the_cut_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("author");
        QTest::addColumn<bool>("start");
        QTest::addColumn<bool>("length");
        QTest::newRow("magic only") << 4 << QString() << false << false;
        // Four letters are left at 16 bytes, so the author starts at byte 12; a field of text cut
        // short keeps what is there, unlike a date.
        QTest::newRow("in the author") << 16 << QStringLiteral("JDUP") << false << false;
        QTest::newRow("in the end date") << 55 << QStringLiteral("JDUPONT") << true << false;
        QTest::newRow("before the milliseconds")
            << 100 << QStringLiteral("JDUPONT") << true << true;
    }
    void cut_off_keeps_the_fields_before_the_cut() {
        QFETCH(int, size);
        QFETCH(QString, author);
        QFETCH(bool, start);
        QFETCH(bool, length);
        DssFixture f;
        f.length = "000042";
        f.seconds = 0;
        const auto h = DssHeader::read(dss_header(f).left(size));
        QVERIFY(h);
        QCOMPARE(h->author, author);
        QCOMPARE(h->start.isValid(), start);
        // The end date is whole from byte 62 on: the cut at 55 loses it, the one at 100 does not.
        QCOMPARE(h->end.isValid(), size >= 62);
        QCOMPARE(h->length_ms.has_value(), length);
        // With the milliseconds cut away, hhmmss alone gives the 42 s.
        if (length)
            QCOMPARE(*h->length_ms, 42000);
        // A codec byte past the cut must not be taken for 0, which would mean StandardPlay.
        QCOMPARE(h->codec, DssHeader::Codec::Unknown);
        QVERIFY(h->comment.isEmpty());
    }

    void nonsense_fields_are_dropped_alone() {
        DssFixture f;
        f.version = 9;
        f.start = "24131509300a"; // month 13
        f.end = "2403150930zz";
        // Control characters are dropped from within the name, leaving JD. The split keeps D out
        // of the \x7f escape.
        f.author = QByteArray("\x01\x02J\x7f"
                              "D",
                              5);
        f.seconds = 0;
        QByteArray bytes = dss_header(f);
        const auto h = DssHeader::read(bytes);
        QVERIFY(h);
        // An unknown version is given as 0, and so is the header length that depends on it.
        QCOMPARE(h->version, 0);
        QCOMPARE(h->header_length, 0);
        QVERIFY(!h->start.isValid());
        QVERIFY(!h->end.isValid());
        QCOMPARE(h->author, QStringLiteral("JD"));
    }

    void read_file() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.dss"));
        DssFixture f;
        f.author = "LEROY";
        QVERIFY(write_dss(path, f));
        const auto h = DssHeader::read_file(path);
        QVERIFY(h);
        QCOMPARE(h->author, QStringLiteral("LEROY"));
        // A file that cannot be opened gives no header, just as foreign bytes do.
        QVERIFY(!DssHeader::read_file(dir.filePath(QStringLiteral("missing.dss"))));
    }
};

QTEST_GUILESS_MAIN(TestDssHeader)
#include "tst_playback_dss_header.moc"
