// How the About dialog looks under the application style sheet, in both themes: the close
// button's accent colours, the header labels, and the rows of captions and values.
#include "app/help_dialogs.h"
#include "app/main_window.h"
#include "appearance/palette.h"
#include "pedal/core/hid_device.h"
#include "playback/core/audio_decoder.h"
#include "support/opened_dialog.h"
#include "support/window_parts.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace orvalis;

namespace {

// Relative luminance as WCAG defines it, from 0 for black to 1 for white. The channels are made
// linear before they are weighted, because sRGB values are not proportional to light.
double luminance(QColor c) {
    auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// WCAG contrast ratio, the same in either argument order: 1 for equal colours, and 21 for black on
// white, from (1 + 0.05) / (0 + 0.05).
double contrast(QColor a, QColor b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The tolerance holds for each channel on its own: with 6, reds of 100 and 106 are near, 100 and
// 107 are not. Alpha is not compared.
bool near(QColor a, QColor b, int tolerance = 6) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// The caption and value labels of each row, in order.
QList<QPair<QLabel*, QLabel*>> rows_of(QWidget* body) {
    QList<QPair<QLabel*, QLabel*>> rows;
    QLayout* layout = body->layout();
    for (int i = 0; i < layout->count(); ++i) {
        QLayout* row = layout->itemAt(i)->layout();
        // An item that is a widget or a spacer gives a null layout here and is passed over, as is
        // a row with fewer than two items.
        if (row == nullptr || row->count() < 2)
            continue;
        auto* caption = qobject_cast<QLabel*>(row->itemAt(0)->widget());
        auto* value = qobject_cast<QLabel*>(row->itemAt(1)->widget());
        if (caption && value)
            rows.append(qMakePair(caption, value));
    }
    return rows;
}

} // namespace

// Qt Test calls init() and cleanup() around each data row, so every row starts with no window, an
// empty home folder and the light theme.
class TestAppAbout : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void close_button_has_the_accent_look_data();
    void close_button_has_the_accent_look();
    void header_labels_are_not_underlined();
    void values_start_at_one_place_and_fit_data();
    void values_start_at_one_place_and_fit();
    void texts_name_the_pedals_and_remote_controls_data();
    void texts_name_the_pedals_and_remote_controls();
    void help_commands_open_without_blocking_data();
    void help_commands_open_without_blocking();

private:
    // Opens the About dialog of a window in the given theme and waits until it is shown.
    QDialog* open_about(const QString& theme);

    // Members are destroyed in reverse order, so the dialog goes first, then the window, then the
    // folder, the same order as in cleanup().
    std::unique_ptr<QTemporaryDir> _home;
    std::unique_ptr<MainWindow> _window;
    std::unique_ptr<QDialog> _dialog;
};

void TestAppAbout::init() {
    _home = std::make_unique<QTemporaryDir>();
    QVERIFY(_home->isValid());
    // HOME changes before a window is made, so paths looked up under it from then on lie in the
    // temporary folder.
    qputenv("HOME", _home->path().toUtf8());
    set_theme(QStringLiteral("light"));
}

void TestAppAbout::cleanup() {
    // The dialog must go before the window it was made for: a parent destroyed first would delete
    // the dialog, and _dialog would then delete it again.
    _dialog.reset();
    _window.reset();
    _home.reset();
    // A test may have overwritten this global, so it is decided anew for the next one.
    HID_AVAILABLE = decide_hid_available();
}

QDialog* TestAppAbout::open_about(const QString& theme) {
    _window = std::make_unique<MainWindow>();
    set_theme(theme);
    // The theme and the style sheet are in place before the dialog is made, so it is polished and
    // laid out under them.
    qApp->setStyleSheet(STYLESHEET);
    _dialog.reset(make_about_dialog(_window.get()));
    _dialog->show();
    // QVERIFY returns without a value and cannot be used in a function with a result, so a null
    // pointer tells the caller, which verifies it.
    if (!QTest::qWaitForWindowExposed(_dialog.get()))
        return nullptr;
    return _dialog.get();
}

void TestAppAbout::close_button_has_the_accent_look_data() {
    QTest::addColumn<QString>("theme");
    QTest::newRow("light") << QStringLiteral("light");
    QTest::newRow("dark") << QStringLiteral("dark");
}

void TestAppAbout::close_button_has_the_accent_look() {
    QFETCH(QString, theme);
    QDialog* dialog = open_about(theme);
    QVERIFY(dialog);
    auto* close = dialog->findChild<QPushButton*>(QStringLiteral("accent"));
    QVERIFY(close);
    const QImage image = close->grab().toImage();
    // The grabbed image is in device pixels, so a logical distance is scaled: at a ratio of 2, the
    // 6 pixels from the left edge become 12.
    const int dpr = qRound(close->devicePixelRatioF());
    // Left of the text, clear of the rounded corners and the border.
    const QColor fill = image.pixelColor(6 * dpr, image.height() / 2);
    QVERIFY2(near(fill, QColor(COLORS.accent)),
             qPrintable(fill.name() + QStringLiteral(" is not the accent ") + COLORS.accent));

    // The text: the pixel of the middle part that stands out most from the fill.
    double best = 1.0;
    // Blended edge pixels lie closer to the fill than the strokes do, so the greatest contrast
    // stands for the text colour. The outer quarters are left out: in an image of 100 by 30, x
    // runs from 25 to 74 and y from 7 to 21.
    for (int y = image.height() / 4; y < image.height() * 3 / 4; ++y)
        for (int x = image.width() / 4; x < image.width() * 3 / 4; ++x)
            best = std::max(best, contrast(image.pixelColor(x, y), fill));
    QVERIFY2(best >= 3.0, qPrintable(QStringLiteral("text contrast %1").arg(best)));
}

void TestAppAbout::header_labels_are_not_underlined() {
    QDialog* dialog = open_about(QStringLiteral("light"));
    QVERIFY(dialog);
    auto* header = dialog->findChild<QWidget*>(QStringLiteral("about_header"));
    QVERIFY(header);
    const QColor accent(COLORS.accent);
    int labels = 0;
    for (QLabel* label : header->findChildren<QLabel*>()) {
        if (label->text().isEmpty())
            continue; // the icon
        ++labels;
        // Drawn alone on a colour the palette never uses, the bottom rows show any line.
        QImage image(label->size(), QImage::Format_RGB32);
        image.fill(Qt::magenta);
        // DrawChildren alone leaves out the label's own background, so the magenta stays wherever
        // the text does not paint.
        label->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        int accent_pixels = 0;
        // Each match adds 1 over the two bottom rows. For a label 200 wide, an accent line across
        // it gives at least 200, while fewer than 50 pass, which leaves room for letters that
        // reach down there.
        for (int y = image.height() - 2; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                accent_pixels += near(image.pixelColor(x, y), accent, 2);
        QVERIFY2(accent_pixels < image.width() / 4,
                 qPrintable(label->text() + QStringLiteral(" is underlined")));
    }
    // The count makes sure that the loop checked something: a header without its labels would
    // otherwise pass.
    QCOMPARE(labels, 2);
}

void TestAppAbout::values_start_at_one_place_and_fit_data() {
    QTest::addColumn<bool>("hid");
    QTest::newRow("HID support") << true;
    QTest::newRow("no HID support") << false;
}

void TestAppAbout::values_start_at_one_place_and_fit() {
    QFETCH(bool, hid);
    // Set before the dialog is made, since the text of its last row depends on it, as the end of
    // this test checks.
    HID_AVAILABLE = hid;
    QDialog* dialog = open_about(QStringLiteral("light"));
    QVERIFY(dialog);
    QCOMPARE(dialog->width(), 440);
    // Below the header.
    QWidget* body = dialog->layout()->itemAt(1)->widget();
    QVERIFY(body);
    const auto rows = rows_of(body);
    // A different count ends the test here, so first() and last() below never meet an empty list.
    QCOMPARE(rows.size(), 12);
    // Labels in nested layouts are still children of the body widget, so their positions share its
    // coordinates and can be compared across rows.
    const int value_x = rows.first().second->x();
    const int right = body->width() - 24;
    for (const auto& [caption, value] : rows) {
        QVERIFY2(value->x() == value_x,
                 qPrintable(QStringLiteral("%1 starts at %2, the others at %3")
                                .arg(caption->text())
                                .arg(value->x())
                                .arg(value_x)));
        QVERIFY2(caption->width() >= caption->sizeHint().width(), qPrintable(caption->text()));
        // The whole text is inside the label, and the label inside the body's margins.
        QVERIFY2(value->geometry().right() < right + 1, qPrintable(value->text()));
        // Rich text is measured without its tags, which would otherwise count as visible
        // characters.
        const QString text = value->textFormat() == Qt::RichText
                                 ? QTextDocumentFragment::fromHtml(value->text()).toPlainText()
                                 : value->text();
        // The text is wrapped at the label's real width in a rectangle of ample height, so the
        // result tells the height it needs. With a line spacing of 16, a label 32 high accepts
        // less than 40: two lines pass, three lines at 48 fail.
        const QRect needed =
            value->fontMetrics().boundingRect(QRect(0, 0, value->contentsRect().width(), 10000),
                                              Qt::TextWordWrap | value->alignment(), text);
        // A missing line shows in the height; a pixel of rounding does not count.
        QVERIFY2(needed.width() <= value->contentsRect().width() &&
                     needed.height() <
                         value->contentsRect().height() + value->fontMetrics().lineSpacing() / 2,
                 qPrintable(QStringLiteral("%1: needs %2×%3, has %4×%5")
                                .arg(text)
                                .arg(needed.width())
                                .arg(needed.height())
                                .arg(value->contentsRect().width())
                                .arg(value->contentsRect().height())));
    }
    // No room is left over for the header or the rows to spread into.
    auto* header = dialog->findChild<QWidget*>(QStringLiteral("about_header"));
    QVERIFY(header);
    QCOMPARE(header->height(), header->sizeHint().height());
    // The libraries the media go through, the decoder's version after libsndfile's row.
    const auto captions = [&rows] {
        QStringList texts;
        for (const auto& row : rows)
            texts << row.first->text();
        return texts;
    }();
    // indexOf gives -1 for a missing caption; asking for more than 0 also rules out the first row,
    // so the index before it below is valid.
    const qsizetype ffmpeg = captions.indexOf(QStringLiteral("FFmpeg :"));
    QVERIFY2(ffmpeg > 0, qPrintable(captions.join(QLatin1Char('|'))));
    QCOMPARE(captions[ffmpeg - 1], QStringLiteral("libsndfile :"));
    QCOMPARE(rows[ffmpeg].second->text(), AudioDecoder::library_version());
    QCOMPARE(rows.last().first->text(), QStringLiteral("Support HID :"));
    // The row must say that support is not installed exactly when hid is false, so both data rows
    // check something.
    QCOMPARE(rows.last().second->text().startsWith(QStringLiteral("non installé (")), !hid);
}

void TestAppAbout::texts_name_the_pedals_and_remote_controls_data() {
    QTest::addColumn<QString>("where");
    QTest::addColumn<QStringList>("remote"); // how the text names the other controls
    // The first column is either the word about, for the dialog, or the path of a file to read.
    // The expected words follow the language of each text, French or English.
    QTest::newRow("About") << "about" << QStringList{"MPRIS", "raccourcis clavier globaux"};
    QTest::newRow("AppStream") << ORVALIS_METAINFO_FILE
                               << QStringList{"MPRIS", "raccourcis clavier globaux"};
    QTest::newRow("package") << ORVALIS_PACKAGE_DESCRIPTION_FILE
                             << QStringList{"MPRIS", "global keyboard shortcuts"};
}

void TestAppAbout::texts_name_the_pedals_and_remote_controls() {
    QFETCH(QString, where);
    QFETCH(QStringList, remote);
    QString text;
    if (where == QLatin1String("about")) {
        QDialog* dialog = open_about(QStringLiteral("light"));
        QVERIFY(dialog);
        for (const auto& [caption, value] : rows_of(dialog->layout()->itemAt(1)->widget()))
            text += caption->text() + QLatin1Char(' ') + value->text() + QLatin1Char('\n');
    } else {
        QFile file(where);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Line breaks and indentation become single spaces, so a name wrapped in the file, such as
        // OM at the end of a line and Digital on the next, is still found.
        text = QString::fromUtf8(file.readAll()).simplified();
    }
    // Every maker of a pedal with a built-in profile, named as the typist knows it.
    for (const char* maker : {"RS28H/N", "OM Digital", "VEC Infinity", "Philips", "ACC2330"})
        QVERIFY2(text.contains(QLatin1String(maker)), qPrintable(QLatin1String(maker) + text));
    for (const QString& words : remote)
        QVERIFY2(text.contains(words), qPrintable(words + QLatin1Char(' ') + text));
}

void TestAppAbout::help_commands_open_without_blocking_data() {
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    // The command is the action's name without its prefix: trigger() looks up about as
    // action_about.
    QTest::newRow("About") << QByteArray("about") << QStringLiteral("about_dialog")
                           << QStringLiteral("À propos de Orvalis");
    QTest::newRow("udev rule") << QByteArray("device_help") << QStringLiteral("device_help_dialog")
                               << QStringLiteral(
                                      "Règle udev – Pédalier Olympus / OM Digital / VEC / Philips");
}

void TestAppAbout::help_commands_open_without_blocking() {
    QFETCH(QByteArray, command);
    QFETCH(QString, name);
    QFETCH(QString, title);
    _window = std::make_unique<MainWindow>();
    _window->show();
    // The command returns with the dialog shown over the window, which waits for it.
    test::trigger(*_window, command.constData());
    // QPointer turns null when the dialog is deleted, which the last check relies on; a plain
    // pointer would dangle.
    QPointer<QDialog> dialog = test::opened_dialog<QDialog>(name);
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), title);
    QCOMPARE(dialog->parentWidget(), _window.get());
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    const auto buttons = dialog->findChildren<QPushButton*>();
    // The list is kept in a variable because begin() and end() must come from the same container.
    const auto close = std::find_if(buttons.begin(), buttons.end(), [](QPushButton* button) {
        return button->text() == QStringLiteral("Fermer");
    });
    QVERIFY(close != buttons.end());
    (*close)->click();
    // The click hides the dialog before it returns, but the deletion may need the event loop, so
    // the next check retries while events run.
    QVERIFY(!dialog->isVisible());
    // Deleted once closed.
    QTRY_VERIFY(dialog.isNull());
}

// Makes the QApplication that widgets need and runs the private slots as tests. The moc file is
// included below because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestAppAbout)
#include "tst_app_about.moc"
