// The high-contrast theme's colours measured as a low-vision reader needs them (the contrast
// ratio of each text and control against what is behind it), its marked controls, and the
// ring a keyboard focus draws in every theme while a click draws none.
#include "appearance/keyboard_focus_mark.h"
#include "appearance/palette.h"
#include "appearance/style_sheet.h"
#include "support/widget_look.h"

#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTest>

#include <cmath>

using namespace orvalis;
using Json = nlohmann::ordered_json;

namespace {

// The returned reference points into the list THEMES() hands out, so that list has to outlive
// every use of it. Names are matched exactly, case included.
const Palette& theme(const QString& name) {
    for (const Theme& t : THEMES()) {
        if (t.name == name)
            return t.colors;
    }
    // Stops the whole test program, so no return is needed after it and a misspelt theme cannot
    // pass as some other one.
    qFatal("no theme %s", qPrintable(name));
}

// A palette key, or a colour the style texts write themselves ("white", "gray", "#RRGGBB").
QColor colour(const Palette& palette, const QString& name) {
    // Palette keys are tried before colour names. Each entry of FIELDS pairs a key with a pointer
    // to member, so a field missing from that table cannot be found by name here.
    for (const Palette::Field& field : Palette::FIELDS) {
        if (name == QLatin1String(field.name))
            return QColor(palette.*field.colour);
    }
    // An unknown name gives an invalid colour whose channels read 0. Left unchecked, it would be
    // measured as black and could pass a contrast test by accident.
    const QColor literal = QColor::fromString(name);
    if (!literal.isValid())
        qFatal("no colour %s", qPrintable(name));
    return literal;
}

// WCAG 2: relative luminance of sRGB, and (lighter + 0.05) / (darker + 0.05).
double luminance(const QColor& c) {
    // Undoes the sRGB curve for one channel: 0 gives 0, 255 gives 1, and 128 gives about 0.216,
    // not 0.5. The weights below add up to 1, so black has luminance 0 and white 1. Alpha is
    // ignored; a translucent colour has to be blended before it comes here.
    auto channel = [](int value) {
        const double v = value / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

constexpr double TEXT = 4.5;
constexpr double CONTROL = 3.0;

// What the theme draws on what: a text at 4.5:1, an outline, a focus ring, an arrow or a
// status colour at 3:1.
struct Pair {
    // Becomes the data row's name in pairs(), so it should differ from the other entries.
    const char* what;
    // A palette key or a literal colour, with an optional "@opacity" after it.
    const char* front;
    // A palette key or a literal colour only. An "@opacity" is not split off here, and colour()
    // would stop the program on it.
    const char* back;
    double least;
};

// Written by hand: a new combination of colours in the interface is measured here only once it has
// a row. Some colours appear twice, such as accent on bg as a text and as a ring; the text row's
// higher limit is then the one that binds.
const Pair PAIRS[] = {
    // Texts.
    {"text on the window", "text", "bg", TEXT},
    {"text on the bars, menus, tree and panel", "text", "surface", TEXT},
    {"text on buttons and fields", "text", "surface2", TEXT},
    {"text of a selected row", "text", "selected_row", TEXT},
    {"text on the header", "text", "header_bg", TEXT},
    {"dim text on the window (Suspendu, captions)", "text_dim", "bg", TEXT},
    {"dim text on the bars, folder label and panel", "text_dim", "surface", TEXT},
    {"dim text on fields", "text_dim", "surface2", TEXT},
    {"dim text of a selected row", "text_dim", "selected_row", TEXT},
    {"header text", "text_dim", "header_bg", TEXT},
    {"En cours and links on the window", "accent", "bg", TEXT},
    {"En cours on an alternate row", "accent", "surface", TEXT},
    {"En cours on a selected row", "accent", "selected_row", TEXT},
    {"Terminé on the window", "success", "bg", TEXT},
    {"Terminé on an alternate row, pedal connected on the bars", "success", "surface", TEXT},
    {"Terminé on a selected row", "success", "selected_row", TEXT},
    {"À faire on the window, warnings of the dialogs", "warning", "bg", TEXT},
    {"À faire on an alternate row, notices on the bars", "warning", "surface", TEXT},
    {"À faire on a selected row", "warning", "selected_row", TEXT},
    {"the panel's failure text", "error", "surface", TEXT},
    {"text on the accent (menus, selections, accent buttons)", "bg", "accent", TEXT},
    {"text on a pressed or hovered accent button", "bg", "accent_hover", TEXT},
    {"read-only ID fields of the settings", "gray", "surface2", TEXT},
    {"waveform placeholder", "text_dim", "surface", TEXT},
    // Outlines, rings, arrows and status colours.
    {"outlines on the window", "border", "bg", CONTROL},
    {"outlines on the bars and panel", "border", "surface", CONTROL},
    {"outlines of buttons and fields against their fill", "border", "surface2", CONTROL},
    {"focus ring on the window", "accent", "bg", CONTROL},
    {"focus ring on the bars and panel", "accent", "surface", CONTROL},
    {"focus ring of a field against its fill", "accent", "surface2", CONTROL},
    {"focus ring of an accent button", "text", "surface", CONTROL},
    {"header underline", "accent", "header_bg", CONTROL},
    {"slider fill on the panel", "accent", "surface", CONTROL},
    {"slider groove on the panel", "border", "surface", CONTROL},
    {"slider handle on the panel", "white", "surface", CONTROL},
    {"arrows and check-box outline", "text", "surface2", CONTROL},
    {"check mark on a checked box", "black", "accent", CONTROL},
    {"checked box on the window", "accent", "bg", CONTROL},
    {"status strip À faire", "warning", "bg", CONTROL},
    {"status strip En cours", "accent", "bg", CONTROL},
    {"status strip Suspendu", "text_dim", "bg", CONTROL},
    {"status strip Terminé", "success", "bg", CONTROL},
    {"status strip À faire, alternate row", "warning", "surface", CONTROL},
    {"status strip En cours, alternate row", "accent", "surface", CONTROL},
    {"status strip Suspendu, alternate row", "text_dim", "surface", CONTROL},
    {"status strip Terminé, alternate row", "success", "surface", CONTROL},
    {"status strip En cours, selected row", "accent", "selected_row", CONTROL},
    // The waveform paints its bars partly transparent.
    {"waveform played", "waveform_pos@0.8", "surface", CONTROL},
    {"waveform ahead", "waveform@0.5", "surface", CONTROL},
};

// The declarations of a style text by single selector, a later one replacing an earlier
// one of the same property, as the toolkit reads rules of equal weight.
QMap<QString, QMap<QString, QString>> rules_of(const QString& text) {
    QMap<QString, QMap<QString, QString>> rules;
    // Captures what stands before a brace as the selectors and what stands inside as the body.
    // Nested braces are not handled, so the style texts have to stay flat.
    static const QRegularExpression block("([^{}]+)\\{([^}]*)\\}");
    for (auto it = block.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        for (const QString& selector : match.captured(1).split(',')) {
            // A selector met again in a later block gets its existing map back, so the blocks
            // merge and only repeated properties are replaced. "A, B { color: x }" adds the same
            // declaration to both A and B.
            QMap<QString, QString>& declarations = rules[selector.trimmed()];
            for (const QString& declaration : match.captured(2).split(';', Qt::SkipEmptyParts)) {
                const qsizetype colon = declaration.indexOf(':');
                // Splits at the first colon only, so a value may contain colons itself. Blank
                // pieces, such as the line break after the last semicolon, have no colon and are
                // dropped.
                if (colon > 0)
                    declarations.insert(declaration.left(colon).trimmed(),
                                        declaration.mid(colon + 1).trimmed());
            }
        }
    }
    return rules;
}

// Two buttons in a window, under the application's style sheet of a theme.
struct TwoButtons {
    // Has to stay declared before the buttons: it is their parent, so it must exist when they are
    // created, and it deletes them when it is destroyed.
    QWidget window;
    QPushButton* first = new QPushButton(QStringLiteral("Un"), &window);
    QPushButton* second = new QPushButton(QStringLiteral("Deux"), &window);
    TwoButtons() {
        auto* row = new QHBoxLayout(&window);
        row->addWidget(first);
        row->addWidget(second);
        // The ring test moves the focus both by Tab and by click, and a button's default policy
        // may not accept both on every platform.
        for (QPushButton* button : {first, second})
            button->setFocusPolicy(Qt::StrongFocus);
    }
};

// The colour just inside a button's left edge, halfway down: the ring's when it is drawn.
QString edge(QPushButton* button) {
    // The colour comes back as text and is compared with entries of COLORS, so both must be spelt
    // alike. Halfway down keeps the sample away from the corners.
    return test::painted_colour(button, QPoint(1, button->height() / 2));
}

} // namespace

// set_theme() changes the global COLORS, STYLESHEET and APPLICATION_STYLESHEET, which the tests
// share. A test that reads them sets its own theme first, and one that paints widgets must also
// hand the text to qApp, after set_theme().
class TestContrast : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the tests. Installed on the application, the filter sees the events of all
    // widgets, and as a child of qApp it is deleted with it.
    void initTestCase() { qApp->installEventFilter(new KeyboardFocusMark(qApp)); }
    // Runs after each test function and each data row, also when a check has failed and left the
    // function early, so no theme or style sheet leaks into the next test.
    void cleanup() {
        qApp->setStyleSheet(QString());
        set_theme("light");
    }

    void pairs_data() {
        QTest::addColumn<QString>("front");
        QTest::addColumn<QString>("back");
        QTest::addColumn<double>("least");
        for (const Pair& pair : PAIRS)
            QTest::newRow(pair.what) << pair.front << pair.back << pair.least;
    }
    void pairs() {
        QFETCH(QString, front);
        QFETCH(QString, back);
        QFETCH(double, least);
        // Reads the palette straight from the list, so this test needs no set_theme() and leaves
        // the globals alone.
        const Palette& c = theme("high_contrast");
        const QColor behind = colour(c, back);
        // "key@opacity": painted at that opacity over what is behind.
        const QStringList parts = front.split('@');
        const double opacity = parts.size() > 1 ? parts[1].toDouble() : 1.0;
        const QColor over = colour(c, parts[0]);
        // Mixes one channel: 255 over 0 at opacity 0.5 gives 127.5, rounded to 128. At opacity 1
        // the front value comes back unchanged.
        auto blend = [&](int fore, int back_value) {
            return static_cast<int>(std::lround(fore * opacity + back_value * (1.0 - opacity)));
        };
        const QColor seen(blend(over.red(), behind.red()), blend(over.green(), behind.green()),
                          blend(over.blue(), behind.blue()));
        // Measured on the blended colour, because that is what reaches the eye. The unblended one
        // would overstate the contrast of the waveform bars.
        const double ratio = contrast(seen, behind);
        QVERIFY2(
            ratio >= least,
            qPrintable(QStringLiteral("%1 on %2: %3:1").arg(front, back).arg(ratio, 0, 'f', 2)));
    }

    // Every rule of the theme's style text that sets both a text and a fill colour.
    void rules_with_text_and_fill() {
        set_theme("high_contrast");
        const Palette& c = theme("high_contrast");
        int measured = 0;
        // Read after set_theme(), which is what puts the high-contrast colours into this text.
        const auto rules = rules_of(APPLICATION_STYLESHEET);
        for (auto rule = rules.cbegin(); rule != rules.cend(); ++rule) {
            const QString& selector = rule.key();
            const QMap<QString, QString>& declarations = rule.value();
            // A text and its fill, and a selected item's text and its fill.
            const std::pair<QString, QString> pairs[] = {
                {declarations.value("color"),
                 declarations.value("background", declarations.value("background-color"))},
                {declarations.value("selection-color"),
                 declarations.value("selection-background-color")}};
            // A rule that sets only one of the two is skipped, since its partner comes from
            // elsewhere, and "transparent" has no colour to measure. Other values must be
            // something colour() understands: a gradient as a fill beside a text colour would stop
            // the program there.
            for (const auto& [text, fill] : pairs) {
                if (fill.isEmpty() || text.isEmpty() || fill == "transparent")
                    continue;
                const double ratio = contrast(colour(c, text), colour(c, fill));
                QVERIFY2(ratio >= TEXT, qPrintable(QStringLiteral("%1: %2 on %3, %4:1")
                                                       .arg(selector, text, fill)
                                                       .arg(ratio, 0, 'f', 2)));
                ++measured;
            }
        }
        // Without this the test would pass on an empty text, or if rules_of() stopped recognising
        // the rules.
        QVERIFY(measured > 0);
    }

    void light_and_dark_keep_their_style_texts() {
        for (const QString name : {"light", "dark"}) {
            set_theme(name);
            QCOMPARE(STYLESHEET, _build_stylesheet(theme(name)));
            QCOMPARE(APPLICATION_STYLESHEET, STYLESHEET + _build_widget_stylesheet(theme(name)));
            // Looks for the word anywhere in the text, so even a selector such as "::down-arrow"
            // in the shared rules would fail here.
            QVERIFY(!APPLICATION_STYLESHEET.contains("arrow"));
        }
    }

    // The names are JSON values, the type set_theme() is given here. The middle rows show that the
    // match is exact: a change of case or a space for the underscore falls back to light.
    void choose_theme_data() {
        QTest::addColumn<Json>("name");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("high_contrast") << Json("high_contrast") << "high_contrast";
        QTest::newRow("High_Contrast") << Json("High_Contrast") << "light";
        QTest::newRow("high contrast") << Json("high contrast") << "light";
        QTest::newRow("dark") << Json("dark") << "dark";
    }
    void choose_theme() {
        QFETCH(Json, name);
        QFETCH(QString, chosen);
        QCOMPARE(set_theme(name), chosen);
        QCOMPARE(COLORS, theme(chosen));
        const bool marked = chosen == "high_contrast";
        // The marked-controls rules have to come last to win over earlier rules of equal weight.
        // For the other themes the same check must come out false.
        QCOMPARE(STYLESHEET.endsWith(_build_marked_controls_stylesheet(COLORS)), marked);
        QCOMPARE(APPLICATION_STYLESHEET.endsWith(_build_marked_controls_stylesheet(COLORS)),
                 marked);
        // Back to light gives light's texts again.
        set_theme("light");
        // Shows that set_theme() builds the text afresh and leaves nothing of the previous theme
        // behind.
        QCOMPARE(STYLESHEET, _build_stylesheet(theme("light")));
    }

    // Spin and combo boxes show their arrows in the text colour; check boxes their outline.
    void marked_controls() {
        set_theme("high_contrast");
        // Has to come before setStyleSheet(). Qt only warns about a sheet it cannot parse and
        // carries on, so the fault would otherwise show up merely as odd pixels, or not at all.
        QTest::failOnWarning(QRegularExpression("(?i)parse|could not|cannot"));
        qApp->setStyleSheet(APPLICATION_STYLESHEET);
        QWidget window;
        auto* row = new QHBoxLayout(&window);
        auto* spin = new QSpinBox(&window);
        auto* combo = new QComboBox(&window);
        combo->addItems({QStringLiteral("1.0×"), QStringLiteral("1.5×")});
        auto* check = new QCheckBox(QStringLiteral("Activer"), &window);
        row->addWidget(spin);
        row->addWidget(combo);
        row->addWidget(check);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Counts the pixels of exactly the text colour in an area given in widget coordinates.
        // Antialiased pixels of a mixed shade do not count, which is why the limits below are low.
        auto text_pixels = [](QWidget* widget, QRect area) {
            const QImage image = widget->grab().toImage();
            const qreal ratio = image.devicePixelRatio();
            int count = 0;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) {
                    // The grabbed image is in device pixels: at a ratio of 2, widget point (3, 4)
                    // is read at (6, 8).
                    const QColor pixel = image.pixelColor(QPointF(QPoint(x, y) * ratio).toPoint());
                    count += pixel == QColor(COLORS.text) ? 1 : 0;
                }
            }
            return count;
        };
        // Their right-hand buttons, where the arrows are.
        QVERIFY(text_pixels(spin, QRect(spin->width() - 18, 2, 16, spin->height() / 2 - 2)) > 4);
        // The halves are checked apart so that one arrow cannot stand in for the other. In a box
        // 30 high they cover rows 2 to 14 and 15 to 27, leaving out the two outermost rows, where
        // a border could be counted as an arrow.
        QVERIFY(text_pixels(spin, QRect(spin->width() - 18, spin->height() / 2, 16,
                                        spin->height() / 2 - 2)) > 4);
        // One arrow only, so the whole height is searched, again without the two outermost pixels
        // on the top, right and bottom.
        QVERIFY(text_pixels(combo, QRect(combo->width() - 20, 2, 18, combo->height() - 4)) > 4);
        // The box of an unchecked check box is outlined in the text colour.
        QVERIFY(text_pixels(check, QRect(0, 0, 20, check->height())) > 10);
    }

    void keyboard_focus_is_ringed_data() {
        QTest::addColumn<QString>("name");
        for (const Theme& t : THEMES())
            QTest::newRow(qPrintable(t.name)) << t.name;
    }
    void keyboard_focus_is_ringed() {
        QFETCH(QString, name);
        set_theme(name);
        qApp->setStyleSheet(APPLICATION_STYLESHEET);
        TwoButtons buttons;
        buttons.window.show();
        // A widget reports hasFocus() only inside the active window, so the checks below depend on
        // this and on the wait that follows.
        QApplication::setActiveWindow(&buttons.window);
        QVERIFY(QTest::qWaitForWindowActive(&buttons.window));
        // What an edge shows without a ring: the sampled point then lies on the button's own fill.
        const QString fill = COLORS.surface2;

        // The program's focus is not the keyboard's: no ring.
        buttons.first->setFocus();
        QTRY_VERIFY(buttons.first->hasFocus());
        QCOMPARE(edge(buttons.first), fill);

        QTest::keyClick(buttons.first, Qt::Key_Tab);
        QTRY_VERIFY(buttons.second->hasFocus());
        QCOMPARE(edge(buttons.second), COLORS.accent);
        // The ring has to leave the first button as well as appear on the second.
        QCOMPARE(edge(buttons.first), fill);

        // Shift+Tab reaches widgets as Backtab with Shift held, so it is sent that way. It also
        // leaves the ring on the first button, which the click below needs in order to show that
        // it goes away.
        QTest::keyClick(buttons.second, Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_VERIFY(buttons.first->hasFocus());
        QCOMPARE(edge(buttons.first), COLORS.accent);
        QCOMPARE(edge(buttons.second), fill);

        // A click focuses without a ring, and takes the ring from where it was.
        QTest::mouseClick(buttons.second, Qt::LeftButton);
        QTRY_VERIFY(buttons.second->hasFocus());
        QCOMPARE(edge(buttons.second), fill);
        QCOMPARE(edge(buttons.first), fill);
    }

    // A window holding the focus itself (a dialog its shortcut opened) is no control.
    void a_window_is_not_ringed() {
        set_theme("high_contrast");
        qApp->setStyleSheet(APPLICATION_STYLESHEET);
        QWidget window;
        window.resize(120, 80);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Works although a plain widget has no focus policy, since that policy only governs Tab
        // and clicks. The reason is given explicitly because a bare setFocus() would count as the
        // program's own focus, which draws no ring anyway.
        window.setFocus(Qt::ShortcutFocusReason);
        QTRY_VERIFY(window.hasFocus());
        // The left edge halfway down the 80-pixel height, where a ring around the window would
        // show.
        QCOMPARE(test::painted_colour(&window, QPoint(0, 40)), COLORS.bg);
    }
};

// Supplies main() with the QApplication that qApp refers to. The include after it is needed
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestContrast)
#include "tst_appearance_contrast.moc"
