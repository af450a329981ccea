// The two palettes, the theme choice and the application style text built from them, and the
// rules of the program's own widgets that follow it.
#include "appearance/palette.h"
#include "appearance/style_property.h"
#include "appearance/style_sheet.h"

#include <QApplication>
#include <QFloat16>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

using namespace orvalis;
using Json = nlohmann::ordered_json;

// Checks the palettes and style texts against a second copy of both, kept here as plain tables.
// KEYS, LIGHT and DARK run in parallel, and RULES holds the style rules with {key} in place of
// each colour, which expected_stylesheet fills in. The tests share the globals COLORS, STYLESHEET
// and APPLICATION_STYLESHEET, which set_theme replaces, and the style sheet of the one
// QApplication. The last tests hand the texts to Qt and read the colours back from polished
// widgets. The declaration below lets a Json value be a column of a test table.
Q_DECLARE_METATYPE(Json)

namespace {

// The position in this list is the link to the colours: entry i names LIGHT[i] and DARK[i]. A new
// colour has to go into all three lists at the place it has in Palette::FIELDS, because
// themes_in_order compares the order too.
const QStringList KEYS = {"bg",       "surface",      "surface2",     "border",
                          "accent",   "accent_hover", "success",      "warning",
                          "error",    "pending",      "text",         "text_dim",
                          "waveform", "waveform_pos", "selected_row", "header_bg"};

// Written in upper case like the palettes, since QCOMPARE on strings tells "#f6f8fc" from
// "#F6F8FC".
const QStringList LIGHT = {"#F6F8FC", "#FFFFFF", "#EEF3FB", "#D6DEEC", "#2E6BE6", "#4F84EC",
                           "#1FA971", "#D98B12", "#D14B4B", "#D06A44", "#1F2937", "#66758A",
                           "#7EA7F1", "#24B47E", "#DCE8FF", "#E9F0FB"};

const QStringList DARK = {"#1E1E2E", "#252535", "#2A2A3E", "#3A3A5C", "#5B8DEF", "#7AAEFF",
                          "#3ECF8E", "#F5A623", "#E05555", "#E07B55", "#E8E8F0", "#888899",
                          "#5B8DEF", "#3ECF8E", "#2E3C5A", "#1A1A2A"};

// The names of the colours, in the palettes' order.
QStringList palette_keys() {
    QStringList keys;
    for (const Palette::Field& field : Palette::FIELDS)
        keys << QString::fromLatin1(field.name);
    return keys;
}

// Walks the field table and reads the colour through its pointer to member. An unknown key gives a
// null string, which equals no colour in the tables, so a missing name shows up as a failed
// comparison.
QString colour_of(const Palette& palette, const QString& key) {
    for (const Palette::Field& field : Palette::FIELDS) {
        if (key == QLatin1String(field.name))
            return palette.*field.colour;
    }
    return QString();
}

// Returns a reference to the palette held by the theme list, not a copy, so a test that wants to
// alter a colour copies the palette first. An unknown name ends the whole run through qFatal,
// which is why nothing is returned after the loop.
const Palette& theme(const QString& name) {
    for (const Theme& t : THEMES()) {
        if (t.name == name)
            return t.colors;
    }
    qFatal("no theme %s", qPrintable(name));
}

// The application's rules as a reader of the style language sees them: selector, then the
// declarations with {key} for a palette colour.
const QList<QPair<QString, QString>> RULES = {
    {"QMainWindow, QWidget",
     "background-color: {bg}; color: {text}; font-family: 'Segoe UI', 'DejaVu Sans', 'Liberation "
     "Sans', sans-serif; font-size: 13px"},
    {"QMenuBar", "background: {surface}; border-bottom: 1px solid {border}; padding: 2px"},
    {"QMenuBar::item", "padding: 4px 10px; border-radius: 4px"},
    {"QMenuBar::item:selected", "background: {accent}"},
    {"QMenu",
     "background: {surface}; border: 1px solid {border}; border-radius: 6px; padding: 4px"},
    {"QMenu::item", "padding: 6px 20px 6px 12px; border-radius: 4px"},
    {"QMenu::item:selected", "background: {accent}"},
    {"QToolBar",
     "background: {surface}; border-bottom: 1px solid {border}; spacing: 4px; padding: 4px"},
    {"QToolButton", "background: transparent; border: 1px solid transparent; border-radius: 5px; "
                    "padding: 4px 8px; color: {text}"},
    {"QToolButton:hover", "background: {surface2}; border-color: {border}"},
    {"QToolButton:pressed", "background: {accent}"},
    {"QTreeWidget",
     "background: {surface}; border: none; border-right: 1px solid {border}; outline: none"},
    {"QTreeWidget::item", "padding: 4px 6px; border-radius: 4px"},
    {"QTreeWidget::item:selected", "background: {accent}; color: white"},
    {"QTreeWidget::item:hover:!selected", "background: {surface2}"},
    {"QTreeWidget::branch:has-children:!has-siblings:closed,\nQTreeWidget::branch:closed:has-"
     "children:has-siblings",
     "image: url(none)"},
    {"QHeaderView::section",
     "background: {header_bg}; color: {text_dim}; border: none; border-bottom: 2px solid {accent}; "
     "border-right: 1px solid {border}; padding: 6px 8px; font-weight: 600; font-size: 11px; "
     "text-transform: uppercase; letter-spacing: 0.5px"},
    {"QTableWidget", "background: {bg}; gridline-color: {border}; border: none; outline: none; "
                     "selection-background-color: {selected_row}"},
    {"QTableWidget::item", "padding: 6px 8px; border-bottom: 1px solid {border}"},
    {"QTableWidget::item:selected", "background: {selected_row}; color: {text}"},
    {"QScrollBar:vertical", "background: {surface}; width: 8px; border-radius: 4px"},
    {"QScrollBar::handle:vertical", "background: {border}; border-radius: 4px; min-height: 20px"},
    {"QScrollBar::handle:vertical:hover", "background: {accent}"},
    {"QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical", "height: 0"},
    {"QScrollBar:horizontal", "background: {surface}; height: 8px; border-radius: 4px"},
    {"QScrollBar::handle:horizontal", "background: {border}; border-radius: 4px; min-width: 20px"},
    {"QSlider::groove:horizontal", "background: {border}; height: 4px; border-radius: 2px"},
    {"QSlider::sub-page:horizontal", "background: {accent}; height: 4px; border-radius: 2px"},
    {"QSlider::handle:horizontal", "background: white; border: 2px solid {accent}; width: 14px; "
                                   "height: 14px; border-radius: 7px; margin: -5px 0"},
    {"QSlider::handle:horizontal:hover", "background: {accent}"},
    {"QPushButton", "background: {surface2}; border: 1px solid {border}; border-radius: 6px; "
                    "padding: 6px 16px; color: {text}; font-weight: 500"},
    {"QPushButton:hover", "background: {accent}; border-color: {accent}; color: white"},
    {"QPushButton:pressed", "background: {accent_hover}"},
    {"QPushButton#accent", "background: {accent}; border-color: {accent}; color: white"},
    {"QPushButton#accent:hover", "background: {accent_hover}"},
    {"QComboBox", "background: {surface2}; border: 1px solid {border}; border-radius: 6px; "
                  "padding: 4px 10px; min-width: 80px"},
    {"QComboBox::drop-down", "border: none; width: 20px"},
    {"QComboBox QAbstractItemView",
     "background: {surface}; border: 1px solid {border}; selection-background-color: {accent}"},
    {"QStatusBar", "background: {surface}; border-top: 1px solid {border}; color: {text_dim}; "
                   "font-size: 11px; padding: 2px 8px"},
    {"QGroupBox", "border: 1px solid {border}; border-radius: 6px; margin-top: 8px; "
                  "padding-top: 8px; font-weight: 600; color: {text_dim}"},
    {"QGroupBox::title", "subcontrol-origin: margin; left: 10px; padding: 0 4px"},
    {"QLabel", "color: {text}"},
    {"QLineEdit, QSpinBox", "background: {surface2}; border: 1px solid {border}; border-radius: "
                            "6px; padding: 5px 10px; color: {text}"},
    {"QLineEdit:focus, QSpinBox:focus", "border-color: {accent}"},
    {"QDialog", "background: {bg}"},
    {"QTabWidget::pane", "border: 1px solid {border}; border-radius: 6px"},
    {"QTabBar::tab", "background: {surface}; border: 1px solid {border}; padding: 6px 16px; "
                     "border-top-left-radius: 6px; border-top-right-radius: 6px"},
    {"QTabBar::tab:selected", "background: {accent}; border-color: {accent}; color: white"},
};

// Turns RULES into the exact text, one declaration per line. With the light colours,
// "QMenuBar::item:selected" and "background: {accent}" become "QMenuBar::item:selected {", then "
// background: #2E6BE6;", then "}". The colours must be in the order of KEYS.
QString expected_stylesheet(const QStringList& colours) {
    // The expected text opens with an empty line, and the comparison is exact, so this newline
    // counts.
    QString text = "\n";
    for (const auto& [selector, declarations] : RULES) {
        QString filled = declarations;
        // The braces are part of what is searched for, so {text} does not match inside {text_dim},
        // nor {surface} inside {surface2}, and the order of the keys does not matter.
        for (int i = 0; i < KEYS.size(); ++i)
            filled.replace("{" + KEYS[i] + "}", colours[i]);
        text += selector + " {\n";
        // The split needs the semicolon and the space together, and each piece gets its own
        // semicolon back. A row in RULES therefore ends without one, or its last line would end in
        // two.
        for (const QString& declaration : filled.split("; "))
            text += "    " + declaration + ";\n";
        text += "}\n";
    }
    return text;
}

} // namespace

class TestTheme : public QObject {
    Q_OBJECT

private slots:
    // Runs first: nothing has chosen a theme yet.
    void light_before_anything_chooses() {
        QCOMPARE(COLORS, theme("light"));
        QCOMPARE(STYLESHEET, _build_stylesheet(theme("light")));
        QCOMPARE(STYLESHEET, expected_stylesheet(LIGHT));
        QCOMPARE(APPLICATION_STYLESHEET, STYLESHEET + _build_widget_stylesheet(theme("light")));
    }

    // QtTest calls this before each test function and each data row, so a dark theme or an altered
    // COLORS left by one does not reach the next.
    void init() { set_theme("light"); }

    void themes_in_order() {
        // Checked before the entries are indexed: a failed QCOMPARE leaves the function, so a
        // shorter list is never read past its end. Both sides must have the same type, hence the
        // std::size_t.
        QCOMPARE(THEMES().size(), std::size_t(3));
        QCOMPARE(THEMES()[0].name, QStringLiteral("light"));
        QCOMPARE(THEMES()[1].name, QStringLiteral("dark"));
        QCOMPARE(THEMES()[2].name, QStringLiteral("high_contrast"));
        // Ties the tables here to the program's own field list. A colour added, dropped or moved
        // in Palette::FIELDS fails here first by name, not as a puzzling colour mismatch.
        QCOMPARE(palette_keys(), KEYS);
    }

    // One row per colour, tagged with its key, so a failure names the colour at fault.
    void palette_colours_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("light");
        QTest::addColumn<QString>("dark");
        for (int i = 0; i < KEYS.size(); ++i)
            QTest::newRow(qPrintable(KEYS[i])) << KEYS[i] << LIGHT[i] << DARK[i];
    }
    void palette_colours() {
        QFETCH(QString, key);
        QFETCH(QString, light);
        QFETCH(QString, dark);
        QCOMPARE(colour_of(theme("light"), key), light);
        QCOMPARE(colour_of(theme("dark"), key), dark);
        // A hash and six upper-case hexadecimal digits, with no short form, alpha or colour name.
        // The tests that read colours back from widgets rely on this form, as they compare with an
        // upper-cased name.
        static const QRegularExpression form("^#[0-9A-F]{6}$");
        QVERIFY(form.match(colour_of(theme("light"), key)).hasMatch());
        QVERIFY(form.match(colour_of(theme("dark"), key)).hasMatch());
    }

    // Alters one field at a time in a fresh copy, so a comparison that overlooks any single colour
    // is caught and named. The new colour "#123456" is in neither table, so each change is a real
    // one.
    void palettes_compare_by_every_colour() {
        for (const Palette::Field& field : Palette::FIELDS) {
            Palette changed = theme("light");
            QCOMPARE(changed, theme("light"));
            changed.*field.colour = QStringLiteral("#123456");
            QVERIFY2(changed != theme("light"), field.name);
        }
    }

    // Names are matched exactly: another case or a trailing space is enough to fall back to light.
    // Values that are not strings fall back as well, and so do a list or a map that merely
    // contains "dark".
    void choose_theme_data() {
        QTest::addColumn<Json>("name");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("dark") << Json("dark") << "dark";
        QTest::newRow("light") << Json("light") << "light";
        QTest::newRow("Dark") << Json("Dark") << "light";
        QTest::newRow("LIGHT") << Json("LIGHT") << "light";
        QTest::newRow("dark with a space") << Json("dark ") << "light";
        QTest::newRow("empty") << Json("") << "light";
        QTest::newRow("blue") << Json("blue") << "light";
        QTest::newRow("number") << Json(5) << "light";
        QTest::newRow("boolean") << Json(true) << "light";
        QTest::newRow("null") << Json(nullptr) << "light";
        // Json::array and Json::object state the kind outright, because with bare braces the
        // library picks array or object from the contents.
        QTest::newRow("list") << Json::array({"dark"}) << "light";
        QTest::newRow("map") << Json::object({{"dark", "dark"}}) << "light";
    }
    void choose_theme() {
        QFETCH(Json, name);
        QFETCH(QString, chosen);
        // Start from the other theme, so a choice that does nothing is caught.
        set_theme(chosen == "dark" ? "light" : "dark");
        // The return value is the theme now in use, not the name asked for: "Dark" gives back
        // "light".
        QCOMPARE(set_theme(name), chosen);
        QCOMPARE(COLORS, theme(chosen));
        QCOMPARE(STYLESHEET, expected_stylesheet(chosen == "dark" ? DARK : LIGHT));
        // The same choice is repeated through a QString. Only strings can take this path, since
        // get<std::string>() throws on any other kind of value.
        if (name.is_string()) {
            const QString text = QString::fromStdString(name.get<std::string>());
            // The first half has already chosen the theme, so it is switched away again; otherwise
            // the second call could do nothing and still pass.
            set_theme(chosen == "dark" ? "light" : "dark");
            QCOMPARE(set_theme(text), chosen);
            QCOMPARE(COLORS, theme(chosen));
        }
    }

    // The second call must build the text afresh and not add to the first one. Both values are
    // kept as copies, because set_theme writes over the globals.
    void set_theme_twice_gives_the_same() {
        set_theme("dark");
        const Palette colours = COLORS;
        const QString style = STYLESHEET;
        set_theme("dark");
        QCOMPARE(COLORS, colours);
        QCOMPARE(STYLESHEET, style);
    }

    // COLORS is a writable copy of the chosen palette. A write to it must not reach the theme
    // list, and choosing the theme again, even the same one, must bring the listed colour back.
    void changing_colors_leaves_themes_alone() {
        set_theme("dark");
        COLORS.bg = QStringLiteral("#123456");
        QCOMPARE(theme("dark").bg, QStringLiteral("#1E1E2E"));
        set_theme("dark");
        QCOMPARE(COLORS.bg, QStringLiteral("#1E1E2E"));
    }

    void stylesheet_text_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("colours");
        QTest::newRow("light") << "light" << LIGHT;
        QTest::newRow("dark") << "dark" << DARK;
    }
    void stylesheet_text() {
        QFETCH(QString, name);
        QFETCH(QStringList, colours);
        const QString text = _build_stylesheet(theme(name));
        QCOMPARE(text, expected_stylesheet(colours));
        QVERIFY(text.startsWith('\n'));
        QVERIFY(text.endsWith("}\n"));
        // The number of rows in RULES. A rule with several selectors opens one brace and counts
        // once, so this figure changes only when a rule is added or removed.
        QCOMPARE(text.count(" {\n"), 48);
        // Every colour was filled in.
        QVERIFY(!text.contains(QRegularExpression("\\{[a-z_]+\\}")));
    }

    // The text is written out in full here, without RULES or expected_stylesheet, so a mistake in
    // that helper cannot hide one in the program.
    void stylesheet_spot_checks() {
        const QString light = _build_stylesheet(theme("light"));
        QVERIFY(light.startsWith("\nQMainWindow, QWidget {\n"
                                 "    background-color: #F6F8FC;\n"
                                 "    color: #1F2937;\n"
                                 "    font-family: 'Segoe UI', 'DejaVu Sans', 'Liberation Sans', "
                                 "sans-serif;\n"
                                 "    font-size: 13px;\n"
                                 "}\n"
                                 "QMenuBar {\n"));
        QVERIFY(light.endsWith("QTabBar::tab:selected {\n"
                               "    background: #2E6BE6;\n"
                               "    border-color: #2E6BE6;\n"
                               "    color: white;\n"
                               "}\n"));
        const QString dark = _build_stylesheet(theme("dark"));
        QVERIFY(dark.startsWith("\nQMainWindow, QWidget {\n"
                                "    background-color: #1E1E2E;\n"
                                "    color: #E8E8F0;\n"));
        // The one rule whose selector list is broken over two lines; the line break inside the
        // selector is part of the expected text.
        QVERIFY(dark.contains("}\nQTreeWidget::branch:has-children:!has-siblings:closed,\n"
                              "QTreeWidget::branch:closed:has-children:has-siblings {\n"
                              "    image: url(none);\n}\n"));
        QVERIFY(dark.contains("}\nQHeaderView::section {\n    background: #1A1A2A;\n"
                              "    color: #888899;\n    border: none;\n"
                              "    border-bottom: 2px solid #5B8DEF;\n"));
        QVERIFY(dark.contains("}\nQTableWidget::item:selected {\n    background: #2E3C5A;\n"
                              "    color: #E8E8F0;\n}\n"));
        // The palette passed in is used, not the current one.
        Palette odd = theme("light");
        // The light palette has "#4F84EC" here. A builder that read the global COLORS would give
        // that colour in the pressed button rule instead of "#ABCDEF".
        odd.accent_hover = QStringLiteral("#ABCDEF");
        QVERIFY(
            _build_stylesheet(odd).contains("QPushButton:pressed {\n    background: #ABCDEF;\n"));
        // Building a text must not choose a theme: the light colours set by init are still in
        // place.
        QCOMPARE(COLORS, theme("light"));
    }

    void stylesheet_takes_effect_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
    }
    void stylesheet_takes_effect() {
        QFETCH(QString, name);
        set_theme(name);
        // The toolkit says so when it cannot read a style text.
        QTest::failOnWarning(QRegularExpression("(?i)parse"));
        qApp->setStyleSheet(STYLESHEET);
        QLabel label("Bonjour");
        // Qt applies style rules when a widget is polished, normally just before it is first
        // shown. These widgets are never shown, so polishing is asked for before their palette is
        // read.
        label.ensurePolished();
        // QColor::name writes lower-case digits, hence the toUpper before comparing with the
        // palette.
        QCOMPARE(label.palette().color(QPalette::WindowText).name(QColor::HexRgb).toUpper(),
                 COLORS.text);
        QWidget plain;
        plain.ensurePolished();
        QCOMPARE(plain.palette().color(QPalette::Window).name(QColor::HexRgb).toUpper(), COLORS.bg);
        // The style sheet belongs to the application and outlives this function, so it is taken
        // off again for the tests that follow.
        qApp->setStyleSheet(QString());
    }

    void widget_rules_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
    }
    void widget_rules() {
        QFETCH(QString, name);
        set_theme(name);
        const Palette& c = theme(name);
        const QString rules = _build_widget_stylesheet(c);
        // The widget rules come after the general ones, and the order matters: between selectors
        // of equal weight, Qt lets the later rule win.
        QCOMPARE(APPLICATION_STYLESHEET, STYLESHEET + rules);
        // Every colour filled in, and a text the toolkit reads.
        QVERIFY(!rules.contains(": ;"));
        // Must be set before the style sheet is handed over, so that a warning about it is turned
        // into a failure.
        QTest::failOnWarning(QRegularExpression("(?i)parse"));
        qApp->setStyleSheet(APPLICATION_STYLESHEET);

        // Widgets find their look by object name and property.
        QLabel folder("  Aucun dossier ouvert");
        // The name has to be set before polishing, since the rules are matched against it at that
        // moment.
        folder.setObjectName("folder_label");
        folder.ensurePolished();
        QCOMPARE(folder.palette().color(QPalette::WindowText).name(QColor::HexRgb).toUpper(),
                 c.text_dim);
        QCOMPARE(folder.palette().color(QPalette::Window).name(QColor::HexRgb).toUpper(),
                 c.surface);
        // The general rule asks for 13 px, so 11 shows that the label's own rule won. The size is
        // read in pixels because a font sized in points reports -1 here.
        QCOMPARE(folder.font().pixelSize(), 11);

        QLabel pedal("🦶 Pédalier connecté");
        pedal.setObjectName("status_pedal_label");
        pedal.ensurePolished();
        QCOMPARE(pedal.palette().color(QPalette::WindowText).name(QColor::HexRgb).toUpper(),
                 c.text_dim);
        // Run in this order on one label, so each state has to replace the one before. The empty
        // state comes last and must bring back the dim colour after the warning.
        const std::pair<const char*, QString> states[] = {
            {"connected", c.success}, {"warning", c.warning}, {"", c.text_dim}};
        for (const auto& [state, colour] : states) {
            // Qt does not match property selectors again when a property changes on a polished
            // widget, so the colour follows only if this call has the label styled anew.
            set_style_property(&pedal, "pedal", QString::fromLatin1(state));
            QCOMPARE(pedal.palette().color(QPalette::WindowText).name(QColor::HexRgb).toUpper(),
                     colour);
            // A label given its state before its first polish takes it then.
            QLabel fresh("🦶 Pédalier connecté");
            fresh.setObjectName("status_pedal_label");
            set_style_property(&fresh, "pedal", QString::fromLatin1(state));
            fresh.ensurePolished();
            QCOMPARE(fresh.palette().color(QPalette::WindowText).name(QColor::HexRgb).toUpper(),
                     colour);
        }
        qApp->setStyleSheet(QString());
    }
};

// Widgets and qApp->setStyleSheet need a QApplication, which this main function creates.
QTEST_MAIN(TestTheme)
#include "tst_appearance_theme.moc"
