// A folder's list file: any bytes. Reading gives either a reason or the readable entries,
// and the file written from those entries reads back as the same list.
#include "dictation/core/list_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// A folder with a few audio files, so that entries naming them (or naming a file of the
// same name in another folder) are kept.
const QString& folder() {
    static const QString dir = [] {
        const QString d = QDir::temp().filePath(
            QStringLiteral("orvalis-fuzz-list-%1").arg(QCoreApplication::applicationPid()));
        QDir().mkpath(d);
        for (const char* name : {"a.wav", "b.mp3", "Dictée-réunion.wav", ".orvalis.json"}) {
            QFile f(QDir(d).filePath(QString::fromUtf8(name)));
            if (!f.open(QIODevice::WriteOnly))
                std::abort();
        }
        return d;
    }();
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using orvalis::ListFile;
    const QString list_path = QDir(folder()).filePath(ListFile::NAME());
    {
        QFile file(list_path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    const ListFile::ReadResult first = ListFile::read(list_path, folder());
    if (!first.ok) {
        if (first.error.isEmpty() || first.error.size() > 2000) {
            std::fprintf(stderr, "unreadable list without a usable reason (%lld chars)\n",
                         static_cast<long long>(first.error.size()));
            std::abort();
        }
        return 0;
    }

    QString error;
    if (!ListFile::write(list_path, first.files, &error)) {
        std::fprintf(stderr, "write failed: %s\n", qPrintable(error));
        std::abort();
    }
    const ListFile::ReadResult second = ListFile::read(list_path, folder());
    bool same = second.ok && second.files.size() == first.files.size();
    for (std::size_t i = 0; same && i < first.files.size(); ++i)
        same = *second.files[i] == *first.files[i];
    if (!same) {
        std::fprintf(stderr, "list does not read back: %s\n%s\n", qPrintable(second.error),
                     ListFile::encode(first.files).constData());
        std::abort();
    }
    return 0;
}
