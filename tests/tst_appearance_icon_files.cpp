// The icon files installed for the desktop are the painted icon, size for size, so the
// launcher shows the same picture as the window.
#include "appearance/app_icon.h"

#include <QFile>
#include <QImage>
#include <QTest>

using namespace orvalis;

namespace {

QString icon_file(int size) {
    return QStringLiteral(ORVALIS_ICON_DIR "/%1x%1/apps/orvalis.png").arg(size);
}

// Both sides unpremultiplied, as a PNG stores them, so equal files mean equal pictures.
QImage painted(int size) {
    return _render_app_icon(size).toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

class TestIconFiles : public QObject {
    Q_OBJECT

private slots:
    void file_is_the_painted_icon_data();
    void file_is_the_painted_icon();
    void every_window_icon_size_is_installed();
};

void TestIconFiles::file_is_the_painted_icon_data() {
    QTest::addColumn<int>("size");
    for (int size : {16, 32, 48, 64, 128, 256})
        QTest::newRow(qPrintable(QString::number(size))) << size;
}

void TestIconFiles::file_is_the_painted_icon() {
    QFETCH(int, size);
    QImage file(icon_file(size));
    QVERIFY2(!file.isNull(), qPrintable(icon_file(size)));
    // The rounded corners must stay see-through on the desktop.
    QVERIFY(file.hasAlphaChannel());
    file = file.convertToFormat(QImage::Format_ARGB32);
    const QImage expected = painted(size);
    QCOMPARE(file.size(), QSize(size, size));
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (file.pixel(x, y) != expected.pixel(x, y))
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2): file #%3, painted #%4")
                                     .arg(x)
                                     .arg(y)
                                     .arg(file.pixel(x, y), 8, 16, QLatin1Char('0'))
                                     .arg(expected.pixel(x, y), 8, 16, QLatin1Char('0'))));
}

void TestIconFiles::every_window_icon_size_is_installed() {
    for (const QSize& size : _build_app_icon().availableSizes()) {
        QCOMPARE(size.width(), size.height());
        QVERIFY2(QFile::exists(icon_file(size.width())), qPrintable(icon_file(size.width())));
    }
}

QTEST_MAIN(TestIconFiles)
#include "tst_appearance_icon_files.moc"
