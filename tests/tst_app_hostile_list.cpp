// List files of 100 MB built to hurt: valid JSON nested millions deep, strings of a hundred
// megabytes, numbers beyond a double, lone surrogates, bytes that are not UTF-8. Opening
// the folder must give the readable entries or the warning "Impossible de lire la liste",
// in a bounded time (printed; the test's time-out guards a hang), without a crash, and
// without writing over the file; closing the window keeps an unreadable file whole.
#include "app/main_window.h"
#include "appearance/palette.h"
#include "dictation/core/dictation_file.h"
#include "dictation/core/list_file.h"
#include "dictation/ui/dictation_table.h"
#include "support/app_fixture.h"
#include "support/scripted_prompter.h"
#include "support/table_cells.h"
#include "support/window_parts.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace orvalis;

namespace {

// The sanitizer builds run the same shapes at a sixth of the size: they check memory
// safety, which does not depend on it, and run parsing some thirty times slower.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr qsizetype SIZE = 16 * 1024 * 1024;
#else
constexpr qsizetype SIZE = 100 * 1024 * 1024;
#endif

QByteArray entry(const QString& folder, const QByteArray& name, const QByteArray& extra = {}) {
    return "{\"path\": \"" + QDir(folder).filePath(QString::fromUtf8(name)).toUtf8() +
           "\", \"created\": \"2025-03-14T09:26:53\", \"status\": \"DONE\"" + extra + "}";
}

// Entries naming one file that is gone (kept aside on reading, as one entry) up to `size`
// bytes.
QByteArray filler(qsizetype size) {
    const QByteArray one = "{\"path\": \"/nulle/part/absente.wav\", \"created\": "
                           "\"2025-03-14T09:26:53\", \"notes\": \"................\"},\n";
    QByteArray text;
    text.reserve(size + one.size());
    while (text.size() < size)
        text += one;
    return text;
}

QByteArray digest(const QString& path) {
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return file.open(QIODevice::ReadOnly) && hash.addData(&file) ? hash.result() : QByteArray();
}

} // namespace

class TestHostileList : public QObject {
    Q_OBJECT

    std::unique_ptr<test::AppFixture> _fixture;

private slots:
    void init() {
        _fixture = std::make_unique<test::AppFixture>();
        QVERIFY(_fixture->valid());
    }
    void cleanup() { _fixture.reset(); }

    // Entries this version cannot read (a newer version's status, a hand edit naming two
    // paths) are said once at the opening, in the status bar, and stay in the file through
    // the saves and the close.
    void entries_this_version_cannot_read_are_told_and_kept() {
        const QString folder = _fixture->folder(QStringLiteral("dossier"));
        QVERIFY(QDir().mkpath(folder));
        for (const char* name : {"a.wav", "b.wav"}) {
            QFile audio(QDir(folder).filePath(QString::fromLatin1(name)));
            QVERIFY(audio.open(QIODevice::WriteOnly));
        }
        const QByteArray archived =
            entry(folder, "b.wav", ", \"status\": \"ARCHIVED\", \"notes\": \"vu avec Me Roy\"");
        const QByteArray twice = entry(folder, "a.wav", ", \"path\": \"/ailleurs/b.wav\"");
        const QString list_path = QDir(folder).filePath(ListFile::NAME());
        {
            QFile file(list_path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[" + entry(folder, "a.wav") + ",\n" + archived + ",\n" + twice + "]");
        }
        test::ScriptedPrompter boxes;
        {
            MainWindow window(&boxes);
            test::open_folder(window, folder);
            QCOMPARE(window.findChild<QLabel*>(QStringLiteral("status_notice"))->text(),
                     QStringLiteral("2 entrées de la liste ne peuvent pas être lues par cette "
                                    "version ; elles sont conservées telles quelles."));
            QCOMPARE(test::dictation_table(window)->rowCount(), 1);
            QVERIFY(test::save_list(window));
            window.close();
        }
        QVERIFY2(boxes.texts().isEmpty(), qPrintable(boxes.texts().join(QLatin1Char('\n'))));
        QFile file(list_path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray kept = file.readAll();
        QVERIFY2(kept.contains(archived) && kept.contains(twice), kept.constData());
    }

    void hostile_list_files_data() {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<bool>("readable"); // the readable entries, else the warning
        QTest::newRow("nested 50 million deep") << QByteArray("deep") << true;
        QTest::newRow("100 MB strings") << QByteArray("strings") << true;
        QTest::newRow("1e400 after 100 MB") << QByteArray("1e400") << false;
        QTest::newRow("lone surrogates") << QByteArray("surrogates") << false;
        QTest::newRow("invalid UTF-8") << QByteArray("utf8") << false;
        QTest::newRow("unclosed, 100 MB deep") << QByteArray("unclosed") << false;
    }
    void hostile_list_files() {
        QFETCH(QByteArray, kind);
        QFETCH(bool, readable);
        const QString folder = _fixture->folder(QStringLiteral("dossier"));
        QVERIFY(QDir().mkpath(folder));
        for (const char* name : {"a.wav", "b.wav"}) {
            QFile audio(QDir(folder).filePath(QString::fromLatin1(name)));
            QVERIFY(audio.open(QIODevice::WriteOnly));
        }

        QByteArray text;
        text.reserve(SIZE + 4096);
        text += "[" + entry(folder, "a.wav") + ",\n";
        if (kind == "deep") {
            const qsizetype half = SIZE / 2;
            text += QByteArray(half, '[') + QByteArray(half, ']') + ",\n";
        } else if (kind == "strings") {
            const QByteArray huge(SIZE / 2, 'x');
            text += entry(folder, "b.wav",
                          ", \"author\": \"" + huge + "\", \"notes\": \"" + huge + "\"") +
                    ",\n";
        } else if (kind == "unclosed") {
            text += QByteArray(SIZE, '[');
        } else {
            text += filler(SIZE);
            const QByteArray last = kind == "1e400"        ? ", \"duration_s\": 1e400"
                                    : kind == "surrogates" ? ", \"notes\": \"\\ud800 \\udfff\""
                                                           : ", \"author\": \"\xff\xfe\xc3(\"";
            text += entry(folder, "b.wav", last) + ",\n";
        }
        if (kind != "unclosed")
            text += entry(folder, "b.wav") + "]";

        const QString list_path = QDir(folder).filePath(ListFile::NAME());
        {
            QFile file(list_path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(text), text.size());
        }
        text.clear();
        text.squeeze();
        const QByteArray before = digest(list_path);
        const QDateTime modified = QFileInfo(list_path).lastModified();

        test::ScriptedPrompter boxes;
        QElapsedTimer clock;
        {
            MainWindow window(&boxes);
            DictationTable* table = test::dictation_table(window);
            clock.start();
            test::open_folder(window, folder);
            const qint64 open_ms = clock.elapsed();
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            table->viewport()->repaint(); // a paint of the rows, as the typist would see them
            qInfo("%s: opened in %lld ms (window shown after %lld ms)", kind.constData(),
                  static_cast<long long>(open_ms), static_cast<long long>(clock.elapsed()));

            if (readable) {
                QVERIFY2(boxes.texts().isEmpty(), qPrintable(boxes.texts().value(0).left(300)));
                QVERIFY(!table->list()->files().empty());
                QCOMPARE(table->list()->files().front().filename(), QStringLiteral("a.wav"));
                if (kind == "strings") {
                    // The record keeps the whole text; its cell shows the beginning.
                    QCOMPARE(table->list()->files()[1].author.size(), SIZE / 2);
                    for (int row = 0; row < table->rowCount(); ++row) {
                        for (int column = 0; column < table->columnCount(); ++column)
                            QVERIFY(test::cell_text(table, row, column).size() <= 500);
                    }
                }
            } else {
                QTRY_COMPARE(boxes.texts().size(), 1);
                QVERIFY(
                    boxes.texts()[0].startsWith(QStringLiteral("Impossible de lire la liste :\n")));
                QVERIFY(boxes.texts()[0].size() < 1000);
                // The folder's audio files show in its place, as if it had none.
                QCOMPARE(table->list()->files().size(), std::size_t(2));
                QCOMPARE(table->list()->files()[0].filename(), QStringLiteral("a.wav"));
                QCOMPARE(table->list()->files()[1].filename(), QStringLiteral("b.wav"));
            }
            // Opening never writes the list file.
            QCOMPARE(digest(list_path), before);
            QCOMPARE(QFileInfo(list_path).lastModified(), modified);

            clock.restart();
            window.close();
            qInfo("%s: closed in %lld ms", kind.constData(),
                  static_cast<long long>(clock.elapsed()));
        }
        if (!readable) {
            // The close saved the listed files only after keeping the unreadable list whole.
            const QString backup = list_path + QStringLiteral(".illisible");
            QVERIFY(QFileInfo::exists(backup));
            QCOMPARE(digest(backup), before);
            QVERIFY(boxes.texts().last().contains(QDir::toNativeSeparators(backup)));
        }
    }
};

QTEST_MAIN(TestHostileList)
#include "tst_app_hostile_list.moc"
