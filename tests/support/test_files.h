#pragma once

// Small files for the tests: whole contents read and written in one call.

#include <QByteArray>
#include <QString>

namespace orvalis::test {

// The file's bytes, or "<missing>" when it cannot be read.
QByteArray read_file(const QString& path);
// Writes the bytes, making the folders on the way; a failure also fails the calling test.
bool write_file(const QString& path, const QByteArray& bytes);

// A JSON text written with ' for ", as the tests spell lists and records: "{'status': 'DONE'}".
QString q(const char* text);

} // namespace orvalis::test
