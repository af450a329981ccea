// Waveforms read through FFmpeg: the same reduction as libsndfile's on the same samples,
// and chunks decoded on several threads giving the values of one straight decode.

#include "playback/core/audio_decoder.h"
#include "playback/core/ffmpeg_waveform.h"
#include "playback/core/waveform_decoder.h"
#include "support/audio_fixtures.h"
#include "support/test_audio.h"

#include <sndfile.h>

#include <QTemporaryDir>
#include <QtTest>

#include <QFile>

#include <cmath>
#ifdef Q_OS_LINUX
#include <sched.h>
#endif
#include <cstring>
#include <functional>
#include <vector>

using namespace orvalis;
using namespace orvalis::test;

namespace {

// Compares the bits, not the numbers: 0.0 and -0.0 count as different, and two NaNs of the same
// pattern as equal. The sizes are compared first, so memcmp stays inside both vectors.
bool identical(const QVector<float>& a, const QVector<float>& b) {
    return a.size() == b.size() &&
           std::memcmp(a.constData(), b.constData(), sizeof(float) * a.size()) == 0;
}

// Used only for the text of a failed check. Unequal sizes start it at infinity, which no later
// difference can lower. A NaN difference is passed over, because std::max keeps `worst` when the
// comparison is false.
float largest_difference(const QVector<float>& a, const QVector<float>& b) {
    float worst = a.size() == b.size() ? 0.0f : INFINITY;
    for (int i = 0; i < std::min(a.size(), b.size()); ++i)
        worst = std::max(worst, std::fabs(a[i] - b[i]));
    return worst;
}

// Holds what the tests change or must carry over from an Ogg page. The sequence number and the
// checksum are left out because write_pages makes both anew.
struct OggPage {
    // Bit 1 marks a page that begins with the rest of a packet, bit 2 the first page of a stream,
    // bit 4 its last.
    std::uint8_t flags = 0;
    // The sample position at the end of the last packet finished on the page; -1 when no packet
    // ends there.
    std::int64_t granule = -1;
    std::uint32_t serial = 0;
    // One length per segment. 255 means the packet goes on in the next segment, a smaller value
    // ends it, and the sum is the size of the body.
    std::vector<std::uint8_t> lacing;
    QByteArray body;
};

// Steps from page to page by the sizes in the headers and does not look for the "OggS" mark, so
// the file must consist of whole pages from its first byte.
std::vector<OggPage> read_pages(const QByteArray& file) {
    std::vector<OggPage> pages;
    // Goes through an unsigned byte because char may be signed: 0xff would otherwise widen to all
    // ones and spoil the values put together with | below.
    const auto byte = [&file](qsizetype at) { return static_cast<std::uint8_t>(file[at]); };
    // A page header has 27 fixed bytes before its segment table; a shorter remainder ends the
    // loop. A page with segments of 255 and 10 bytes moves `at` on by 27 + 2 + 265 = 294.
    for (qsizetype at = 0; at + 27 <= file.size();) {
        OggPage page;
        page.flags = byte(at + 5);
        std::uint64_t granule = 0;
        // The number is stored low byte first, so it is gathered from byte 13 down to byte 6.
        for (int i = 13; i >= 6; --i)
            granule = granule << 8 | byte(at + i);
        page.granule = static_cast<std::int64_t>(granule);
        for (int i = 17; i >= 14; --i)
            page.serial = page.serial << 8 | byte(at + i);
        const int segments = byte(at + 26);
        qsizetype size = 0;
        for (int i = 0; i < segments; ++i) {
            page.lacing.push_back(byte(at + 27 + i));
            size += page.lacing.back();
        }
        page.body = file.mid(at + 27 + segments, size);
        at += 27 + segments + size;
        pages.push_back(page);
    }
    return pages;
}

// Numbers the pages afresh from 0, so pages that were added or split still follow without a gap.
// There is one count for the whole output, which suits a file holding a single stream.
QByteArray write_pages(const std::vector<OggPage>& pages) {
    QByteArray file;
    std::uint32_t sequence = 0;
    for (const OggPage& page : pages) {
        QByteArray bytes("OggS", 4);
        bytes.append('\0').append(static_cast<char>(page.flags));
        for (int i = 0; i < 8; ++i)
            bytes.append(static_cast<char>(static_cast<std::uint64_t>(page.granule) >> (8 * i)));
        // Fills bytes 14 to 25: serial, sequence number and checksum. The checksum must be zero
        // here, because Ogg defines it over the page with that field cleared.
        for (const std::uint32_t v : {page.serial, sequence++, 0u}) {
            for (int i = 0; i < 4; ++i)
                bytes.append(static_cast<char>(v >> (8 * i)));
        }
        bytes.append(static_cast<char>(page.lacing.size()));
        for (const std::uint8_t l : page.lacing)
            bytes.append(static_cast<char>(l));
        bytes.append(page.body);
        // Ogg's CRC takes the high bit first, starts at 0 and has no final inversion, unlike the
        // CRC-32 of zlib, which could not stand in for it. A reader drops pages whose checksum
        // does not match.
        std::uint32_t crc = 0;
        for (const char c : bytes) {
            crc ^= static_cast<std::uint32_t>(static_cast<std::uint8_t>(c)) << 24;
            for (int b = 0; b < 8; ++b)
                crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
        }
        // The checksum goes into bytes 22 to 25 only after the sum over the whole page is done.
        for (int i = 0; i < 4; ++i)
            bytes[22 + i] = static_cast<char>(crc >> (8 * i));
        file.append(bytes);
    }
    return file;
}

// Rewrites the pages of an Ogg file; `change` returns the pages that replace page `index`.
bool repage(
    const QString& path,
    const std::function<std::vector<OggPage>(const OggPage&, std::size_t, std::size_t)>& change) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const std::vector<OggPage> pages = read_pages(file.readAll());
    // QFile refuses to open a file that is already open, so it is closed before being opened again
    // for writing.
    file.close();
    std::vector<OggPage> out;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // `change` is given the page as read, never one already replaced, and its index and count
        // refer to the original pages.
        for (const OggPage& page : change(pages[i], i, pages.size()))
            out.push_back(page);
    }
    // Truncating matters when the new content is shorter than the old. An empty result writes 0
    // bytes and so counts as a failure.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(write_pages(out)) > 0;
}

} // namespace

// Each test writes its own file, then takes FfmpegWaveform::straight or libsndfile's values as the
// reference and asks for the same bits from the other reading.
class TestFfmpegWaveform : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;
    QString path(const QString& name) const { return _dir->filePath(name); }

    // The values of 4 chunks are those of a straight reading, from `chunks` chunks.
    static void parallel_gives_the_straight_values(const QString& file, int chunks) {
        // A failed QVERIFY returns from this helper only and not from the test that called it, so
        // the call stands last in its callers.
        const auto straight = FfmpegWaveform::straight(file);
        int used = 0;
        const auto parallel = FfmpegWaveform::parallel(file, 4, nullptr, &used);
        QVERIFY(straight && parallel);
        QVERIFY(identical(*straight, *parallel));
        // Equal values alone would not show that the file was split, since a fallback to one
        // straight reading gives them too.
        QCOMPARE(used, chunks);
    }

private slots:
    // Qt Test runs this before each test function and each data row. The new directory replaces
    // the old one and deletes it, so rows can use the same file name again.
    void init() {
        _dir = std::make_unique<QTemporaryDir>();
        QVERIFY(_dir->isValid());
    }

    void pcm_gives_libsndfile_values_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("frames");
        QTest::newRow("16-bit mono") << (SF_FORMAT_WAV | SF_FORMAT_PCM_16) << 1 << 100003;
        QTest::newRow("24-bit stereo") << (SF_FORMAT_WAV | SF_FORMAT_PCM_24) << 2 << 50000;
        QTest::newRow("float stereo") << (SF_FORMAT_WAV | SF_FORMAT_FLOAT) << 2 << 3999;
        QTest::newRow("8-bit unsigned") << (SF_FORMAT_WAV | SF_FORMAT_PCM_U8) << 1 << 10001;
        QTest::newRow("FLAC 16-bit") << (SF_FORMAT_FLAC | SF_FORMAT_PCM_16) << 2 << 60000;
    }
    void pcm_gives_libsndfile_values() {
        QFETCH(int, format);
        QFETCH(int, channels);
        QFETCH(int, frames);
        // The name says nothing about the format, which changes from row to row.
        const QString file = path(QStringLiteral("pcm.audio"));
        QVERIFY(write_audio(file, format, channels, 8000, frames,
                            [](std::int64_t f, int c) { return voice(f, c, 8000); }));
        const auto ffmpeg = FfmpegWaveform::straight(file);
        const auto sndfile = WaveformDecoder::decode(file, WaveformDecoder::Reading::WholeFile);
        QVERIFY(ffmpeg && sndfile);
        // Compared apart from the values, so that a wrong count is reported as two sizes rather
        // than as an infinite difference.
        QCOMPARE(ffmpeg->size(), sndfile->size());
        QVERIFY2(identical(*ffmpeg, *sndfile),
                 qPrintable(QString::number(largest_difference(*ffmpeg, *sndfile))));
    }

    void chunks_give_the_straight_values_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("codec"); // Lossy, or -1/-2 for DSS standard/long play
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("chunks"); // 1: the decoder is kept on the straight path
        QTest::newRow("MP3") << QStringLiteral("a.mp3") << int(Lossy::Mp3) << 1 << 4;
        QTest::newRow("MP3 stereo") << QStringLiteral("b.mp3") << int(Lossy::Mp3) << 2 << 4;
        QTest::newRow("Vorbis") << QStringLiteral("a.ogg") << int(Lossy::Vorbis) << 1 << 4;
        QTest::newRow("Vorbis stereo") << QStringLiteral("b.ogg") << int(Lossy::Vorbis) << 2 << 4;
        QTest::newRow("Opus") << QStringLiteral("a.opus") << int(Lossy::Opus) << 1 << 4;
        QTest::newRow("AAC") << QStringLiteral("a.m4a") << int(Lossy::Aac) << 1 << 1;
        QTest::newRow("AAC stereo") << QStringLiteral("b.m4a") << int(Lossy::Aac) << 2 << 1;
        QTest::newRow("DSS SP") << QStringLiteral("sp.dss") << -1 << 1 << 4;
        QTest::newRow("DSS LP") << QStringLiteral("lp.dss") << -2 << 1 << 1;
    }
    void chunks_give_the_straight_values() {
        QFETCH(QString, name);
        QFETCH(int, codec);
        QFETCH(int, channels);
        QFETCH(int, chunks);
        const QString file = path(name);
        // Long enough for the rows that expect 4 chunks to be split.
        constexpr int seconds = 150;
        if (codec >= 0) {
            if (!ffmpeg_available())
                QSKIP("the ffmpeg tool is not installed");
            QVERIFY(write_lossy(file, static_cast<Lossy>(codec), seconds, channels));
        } else {
            DssFixture dss;
            // -1 in the table becomes codec 0, standard play, and -2 becomes 2, long play. These
            // rows need no ffmpeg tool, so they run where the others are skipped.
            dss.codec = codec == -1 ? 0 : 2;
            dss.seconds = seconds;
            QVERIFY(write_dss(file, dss));
        }
        const auto straight = FfmpegWaveform::straight(file);
        int used = 0;
        const auto parallel = FfmpegWaveform::parallel(file, 4, nullptr, &used);
        QVERIFY(straight && parallel);
        // Keeps two empty or stunted results from passing as equal. For 150 seconds the bounds
        // mean between 13.3 and 20 values a second.
        QVERIFY(straight->size() >= 2000 && straight->size() < 3000);
        QVERIFY2(identical(*straight, *parallel),
                 qPrintable(QStringLiteral("largest difference %1")
                                .arg(largest_difference(*straight, *parallel))));
        QCOMPARE(used, chunks);
    }

    // Without a thread count, one chunk per processor the program may run on.
    void chunks_follow_the_processors_allowed() {
#ifndef Q_OS_LINUX
        QSKIP("processor masks are set through Linux calls here");
#else
        cpu_set_t before;
        QCOMPARE(sched_getaffinity(0, sizeof before, &before), 0);
        // With only two processors the answer 2 would come out even if the mask were ignored; a
        // third makes the two cases differ.
        if (CPU_COUNT(&before) < 3)
            QSKIP("needs three processors");
        const QString file = path(QStringLiteral("sp.dss"));
        DssFixture dss;
        dss.seconds = 150;
        QVERIFY(write_dss(file, dss));
        cpu_set_t two;
        CPU_ZERO(&two);
        // Takes the first two processors already allowed, since the mask need not begin at 0: from
        // 2, 5 and 7 it picks 2 and 5.
        for (int cpu = 0, set = 0; cpu < CPU_SETSIZE && set < 2; ++cpu) {
            if (CPU_ISSET(cpu, &before)) {
                CPU_SET(cpu, &two);
                ++set;
            }
        }
        QCOMPARE(sched_setaffinity(0, sizeof two, &two), 0);
        int used = 0;
        const auto values = FfmpegWaveform::parallel(file, 0, nullptr, &used);
        // Put back before the checks: a failing check leaves the function at once, and the tests
        // after it would then run on two processors.
        sched_setaffinity(0, sizeof before, &before);
        QVERIFY(values);
        QCOMPARE(used, 2);
#endif
    }

    // A chunk enters the file in its middle; the packets it then reads must be those a
    // reading from the start found there.
    void seeking_finds_the_packets_again_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("codec");
        QTest::newRow("MP3") << QStringLiteral("a.mp3") << int(Lossy::Mp3);
        QTest::newRow("Vorbis") << QStringLiteral("a.ogg") << int(Lossy::Vorbis);
        QTest::newRow("Opus") << QStringLiteral("a.opus") << int(Lossy::Opus);
    }
    void seeking_finds_the_packets_again() {
        QFETCH(QString, name);
        QFETCH(int, codec);
        const QString file = path(name);
        if (!ffmpeg_available())
            QSKIP("the ffmpeg tool is not installed");
        QVERIFY(write_lossy(file, static_cast<Lossy>(codec), 60));
        // The mark tells whether two packets are the same; position and timestamp are what seek()
        // is given to get back to one.
        struct Seen {
            std::uint32_t mark;
            std::int64_t position;
            std::int64_t timestamp;
        };
        std::vector<Seen> seen;
        AudioDecoder from_start;
        QVERIFY(from_start.open(file));
        while (from_start.next_packet(false))
            seen.push_back({from_start.packet_mark(), from_start.packet_position(),
                            from_start.packet_timestamp()});
        // Leaves room for the packets compared after the later entry point: with 1001 packets, 0.7
        // gives 700 and the comparison ends at 899.
        QVERIFY(seen.size() > 1000);
        for (const double at : {0.3, 0.7}) {
            const auto target = static_cast<std::size_t>(seen.size() * at);
            AudioDecoder entered;
            QVERIFY(entered.open(file));
            QVERIFY(entered.seek(seen[target].position, seen[target].timestamp));
            bool found = false;
            // The seek may land before the target, so packets are passed over until its mark turns
            // up. `!found` is tested first, so no packet is read after the match and the next one
            // is target + 1.
            for (int passed = 0; !found && passed < 5000 && entered.next_packet(false); ++passed)
                found = entered.packet_mark() == seen[target].mark;
            QVERIFY(found);
            for (std::size_t p = target + 1; p < target + 200; ++p) {
                QVERIFY(entered.next_packet(false));
                QCOMPARE(entered.packet_mark(), seen[p].mark);
            }
        }
    }

    // Chunks start only at pages that no packet runs into, and count from the granule
    // position of the page before. Here the first packet of many pages is cut in two: its
    // start alone on a page that ends no packet, its end on a page of its own.
    void packets_across_pages_still_split() {
        if (!ffmpeg_available())
            QSKIP("the ffmpeg tool is not installed");
        const QString file = path(QStringLiteral("across.ogg"));
        QVERIFY(write_lossy(file, Lossy::Vorbis, 150, 2));
        int cut = 0;
        QVERIFY(repage(file, [&cut](const OggPage& page, std::size_t, std::size_t) {
            // Left whole are header pages (granule 0), pages where no packet ends (-1), first or
            // continued pages, and those whose first packet fits in one segment. What remains
            // starts with a packet of at least 255 bytes that has more segments after the cut.
            if (page.granule <= 0 || (page.flags & 3) != 0 || page.lacing.size() < 2 ||
                page.lacing.front() != 255)
                return std::vector<OggPage>{page};
            ++cut;
            // Lacing 255, 40, 90 with a body of 385 bytes becomes a page of 255 with 255 bytes and
            // a page of 40, 90 with 130 bytes.
            OggPage start = page;
            start.granule = -1;
            start.flags = 0;
            start.lacing = {255};
            start.body = page.body.left(255);
            OggPage rest = page;
            // Marks the page as beginning inside a packet. The granule and a last-page flag stay
            // here, because the packets end on this page.
            rest.flags |= 1;
            rest.lacing.erase(rest.lacing.begin());
            rest.body = page.body.mid(255);
            return std::vector<OggPage>{start, rest};
        }));
        // Makes sure the encoder's pages really offered enough packets to cut; otherwise the test
        // would compare an unchanged file.
        QVERIFY(cut > 20);
        parallel_gives_the_straight_values(file, 4);
    }

    // Granule positions that do not follow the samples place the chunks wrongly; their
    // counts then do not meet and the file is read straight.
    void wrong_granules_read_straight() {
        if (!ffmpeg_available())
            QSKIP("the ffmpeg tool is not installed");
        const QString file = path(QStringLiteral("granules.ogg"));
        QVERIFY(write_lossy(file, Lossy::Vorbis, 150));
        QVERIFY(repage(file, [](const OggPage& page, std::size_t index, std::size_t count) {
            OggPage moved = page;
            // With 100 pages, those from index 41 on are moved, which puts a jump of 3000 samples
            // between two pages. Header pages and the last page keep their granules, so the
            // stream's end position stays true.
            if (page.granule > 0 && (page.flags & 4) == 0 && index > count * 2 / 5)
                moved.granule += 3000;
            return std::vector<OggPage>{moved};
        }));
        parallel_gives_the_straight_values(file, 1);
    }

    // A file cut short in a page has no page list to place chunks from.
    void cut_ogg_gives_the_straight_values() {
        if (!ffmpeg_available())
            QSKIP("the ffmpeg tool is not installed");
        const QString file = path(QStringLiteral("cut.ogg"));
        QVERIFY(write_lossy(file, Lossy::Vorbis, 150));
        QFile cut(file);
        // QFile resizes a file it has not opened, by its name.
        QVERIFY(cut.resize(cut.size() * 9 / 10));
        const auto straight = FfmpegWaveform::straight(file);
        const auto parallel = FfmpegWaveform::parallel(file, 4);
        QVERIFY(straight && parallel);
        QVERIFY(identical(*straight, *parallel));
    }

    void unsplit_decoders_read_straight() {
        const QString file = path(QStringLiteral("long.wav"));
        // At 200 seconds this is longer than the 150-second files that are split in 4, so the
        // single chunk cannot be put down to length.
        QVERIFY(write_audio(file, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, 8000 * 200,
                            [](std::int64_t f, int c) { return voice(f, c, 8000); }));
        int chunks = 0;
        const auto parallel = FfmpegWaveform::parallel(file, 4, nullptr, &chunks);
        QVERIFY(parallel);
        QCOMPARE(chunks, 1);
        QVERIFY(identical(*parallel, *FfmpegWaveform::straight(file)));
    }

    void files_libsndfile_cannot_read_go_to_ffmpeg() {
        if (!ffmpeg_available())
            QSKIP("the ffmpeg tool is not installed");
        const QString m4a = path(QStringLiteral("phone.m4a"));
        QVERIFY(write_lossy(m4a, Lossy::Aac, 5));
        // The bits must be those of FFmpeg's straight reading, which shows which values decode()
        // hands on for a file of this kind.
        const auto values = WaveformDecoder::decode(m4a);
        QVERIFY(values);
        QVERIFY(identical(*values, *FfmpegWaveform::straight(m4a)));

        const QString dss = path(QStringLiteral("memo.dss"));
        QVERIFY(write_dss(dss, DssFixture{}));
        QVERIFY(WaveformDecoder::decode(dss));
    }

    void lowered_flag_gives_no_value() {
        const QString file = path(QStringLiteral("sp.dss"));
        DssFixture dss;
        dss.seconds = 120;
        QVERIFY(write_dss(file, dss));
        // False from the start means stop. Each reader must then give no value at all, not the
        // part it had reached.
        std::atomic<bool> keep_going{false};
        QVERIFY(!FfmpegWaveform::straight(file, &keep_going));
        QVERIFY(!FfmpegWaveform::parallel(file, 4, &keep_going));
        QVERIFY(!WaveformDecoder::decode(file, WaveformDecoder::Reading::Automatic, &keep_going));
    }
};

QTEST_GUILESS_MAIN(TestFfmpegWaveform)
#include "tst_playback_ffmpeg_waveform.moc"
