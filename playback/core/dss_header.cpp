/*
 * Decodes fixed-position fields from the first bytes of a dictation file into a DssHeader. The
 * magic decides whether there is a header at all; after that each field is cut out with its own
 * bounds check, and one that is missing or malformed keeps an empty value without stopping the
 * others. Text, digit pairs and a binary number each have their own reader, and the length is
 * settled by comparing two of them.
 */
#include "playback/core/dss_header.h"

#include "playback/core/media_file.h"

namespace orvalis {

namespace {

// Offsets count from the start of the file, whose byte 0 is the version.
constexpr int AUTHOR_AT = 12;
constexpr int AUTHOR_SIZE = 16;
constexpr int START_AT = 38;
constexpr int END_AT = 50;
constexpr int DATE_SIZE = 12;
constexpr int LENGTH_AT = 62;
constexpr int LENGTH_SIZE = 6;
constexpr int LENGTH_MS_AT = 512;
constexpr int CODEC_AT = 0x2a4;
constexpr int COMMENT_AT = 798;
constexpr int COMMENT_SIZE = 100;
constexpr int BLOCK = 512;

// The field's bytes when the header holds all of them.
std::optional<QByteArray> field(const QByteArray& bytes, int at, int size) {
    if (bytes.size() < at + size)
        return std::nullopt;
    return bytes.mid(at, size);
}

// ISO-8859-1 text, up to the first NUL, without control characters or padding.
QString text_field(const QByteArray& bytes, int at, int size) {
    auto raw = field(bytes, at, size);
    if (!raw) {
        if (bytes.size() <= at)
            return {};
        raw = bytes.mid(at); // a cut-off field keeps what is there
    }
    const int nul = raw->indexOf('\0');
    if (nul >= 0)
        raw->truncate(nul);
    // Latin-1 maps each byte to the code point of the same value, so the ranges below are byte
    // ranges too: 0x00 to 0x1f and 0x7f to 0x9f go.
    QString text = QString::fromLatin1(*raw);
    text.removeIf(
        [](QChar c) { return c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() < 0xa0); });
    return text.trimmed();
}

// Two-digit numbers, all of them digits; no value otherwise.
std::optional<QVector<int>> pairs(const QByteArray& bytes, int at, int size) {
    const auto raw = field(bytes, at, size);
    if (!raw)
        return std::nullopt;
    QVector<int> values;
    for (int i = 0; i + 1 < size; i += 2) {
        const char a = raw->at(i);
        const char b = raw->at(i + 1);
        if (a < '0' || a > '9' || b < '0' || b > '9')
            return std::nullopt;
        values.append((a - '0') * 10 + (b - '0'));
    }
    return values;
}

QDateTime date_field(const QByteArray& bytes, int at) {
    const auto v = pairs(bytes, at, DATE_SIZE);
    if (!v)
        return {};
    // The pairs run year, month, day, hour, minute, second: "240315093000" is 15 March 2024,
    // 09:30:00. Two digits limit the year to 2000 to 2099.
    const QDate date(2000 + (*v)[0], (*v)[1], (*v)[2]);
    const QTime time((*v)[3], (*v)[4], (*v)[5]);
    if (!date.isValid() || !time.isValid())
        return {};
    // No zone is given, so Qt takes this as local time.
    return QDateTime(date, time);
}

std::optional<std::int64_t> hhmmss_ms(const QByteArray& bytes) {
    const auto v = pairs(bytes, LENGTH_AT, LENGTH_SIZE);
    // Hours may go up to 99, since this is a length and not a time of day.
    if (!v || (*v)[1] > 59 || (*v)[2] > 59)
        return std::nullopt;
    // "013005" gives 3600 + 1800 + 5 = 5405 seconds, so 5405000 ms.
    return (std::int64_t((*v)[0]) * 3600 + (*v)[1] * 60 + (*v)[2]) * 1000;
}

std::optional<std::int64_t> le32_ms(const QByteArray& bytes) {
    const auto raw = field(bytes, LENGTH_MS_AT, 4);
    if (!raw)
        return std::nullopt;
    const auto* b = reinterpret_cast<const unsigned char*>(raw->constData());
    // Lowest byte first: 10 27 00 00 in hex is 0x2710, or 10000 ms. Widening each byte before its
    // shift keeps a high top byte from making the result negative.
    return std::int64_t(b[0]) | std::int64_t(b[1]) << 8 | std::int64_t(b[2]) << 16 |
           std::int64_t(b[3]) << 24;
}

} // namespace

std::optional<DssHeader> DssHeader::read(const QByteArray& bytes) {
    if (bytes.size() < 4)
        return std::nullopt;
    const QByteArray magic = bytes.mid(1, 3);
    DssHeader header;
    if (magic == "dss")
        header.kind = Kind::Dss;
    else if (magic == "ds2")
        header.kind = Kind::Ds2;
    else
        return std::nullopt;
    const int version = static_cast<unsigned char>(bytes.at(0));
    // Any other version leaves version and header_length at 0, but the fields below are still
    // read.
    if (version >= 2 && version <= 8) {
        header.version = version;
        header.header_length = std::int64_t(BLOCK) * version;
    }
    header.author = text_field(bytes, AUTHOR_AT, AUTHOR_SIZE);
    header.start = date_field(bytes, START_AT);
    header.end = date_field(bytes, END_AT);
    header.comment = text_field(bytes, COMMENT_AT, COMMENT_SIZE);

    // Both are compared in whole seconds: 83450 against 83000 agrees and gives 83450, while 84010
    // against 83000 gives 83000. Without a readable coarse length there is none at all, even if
    // the fine one was read.
    const auto coarse = hhmmss_ms(bytes);
    const auto fine = (version == 2 || version == 3) ? le32_ms(bytes) : std::nullopt;
    // The millisecond count only when the whole-second one confirms it: the field is
    // not written by every recorder, and a stray value there must not win.
    if (fine && coarse && *fine / 1000 == *coarse / 1000)
        header.length_ms = fine;
    else
        header.length_ms = coarse;

    // The size check guards at(), as shorter input is accepted; the codec then stays Unknown, as
    // it does for other byte values.
    if (header.kind == Kind::Dss && bytes.size() > CODEC_AT) {
        switch (static_cast<unsigned char>(bytes.at(CODEC_AT))) {
        case 0:
            header.codec = Codec::StandardPlay;
            break;
        case 2:
            header.codec = Codec::LongPlay;
            break;
        default:
            break;
        }
    }
    return header;
}

std::optional<DssHeader> DssHeader::read_file(const QString& path) {
    const auto start = MediaFile::read_start(path, READ_SIZE);
    if (!start)
        return std::nullopt;
    return read(*start);
}

} // namespace orvalis
