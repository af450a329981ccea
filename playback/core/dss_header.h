#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace orvalis {

// The header of a DSS or DS2 (DSS Pro) dictation, as the recorders write it. Every field
// is read on its own: a short, cut-off or garbled header loses only the fields it spoils.
class DssHeader {
public:
    enum class Kind { Dss, Ds2 };
    enum class Codec { Unknown, StandardPlay, LongPlay };

    // Bytes needed to read every field.
    static constexpr int READ_SIZE = 1024;

    // The header of these bytes (the start of a file), or no value when they do not start
    // with a version byte and "dss" or "ds2".
    static std::optional<DssHeader> read(const QByteArray& bytes);
    // The same, from the start of the file; no value when it cannot be read or is not a
    // regular file.
    static std::optional<DssHeader> read_file(const QString& path);

    Kind kind = Kind::Dss;
    int version = 0;                // 2 to 8, 0 when the byte says something else
    std::int64_t header_length = 0; // 512 × version bytes, 0 with an unknown version
    QString author;                 // blank when absent
    QDateTime start;                // invalid when absent or not a date
    QDateTime end;
    std::optional<std::int64_t> length_ms;
    QString comment;
    Codec codec = Codec::Unknown; // DSS only
};

} // namespace orvalis
