/*
 * Turns a palette into Qt style sheet text. The rule functions build lists of selectors and
 * declarations with the palette's colours written into them, rules_text prints such a list, and
 * the builders at the end join the printed lists for the style texts that set_theme replaces.
 * Position matters: between rules of equal weight the later one wins, so the rules by kind come
 * first, those of the program's widgets, the table and the focus ring follow, and the
 * high-contrast rules end the text. The colours are copied as text, so a palette changed
 * afterwards shows only once the text is built again.
 */
#include "appearance/style_sheet.h"

#include <QStringList>

#include <vector>

namespace orvalis {

namespace {

// The rules of the style text, in order: a selector and its declarations.
struct Rule {
    // Printed as it stands before the brace, so it may be a list with commas, as in "QLineEdit,
    // QSpinBox", whose parts share the declarations. A comma starts a new selector: an ancestor,
    // state or property meant for the whole list has to be written in each part.
    QString selector;
    // Held without the closing semicolon, which rules_text adds. Their order counts, as a later
    // declaration overrides an earlier one: the tree's "border: none" has to precede its
    // "border-right: 1px solid", or the right edge would be removed with the others.
    QStringList declarations;
};

// Rules for the toolkit's own classes, matched by class name, which in a style sheet takes in
// subclasses too. They serve twice: _build_stylesheet prints them all, and table_rules copies
// those for QTableWidget, so a change to that look also reaches the dictation table. A new list is
// made on each call, which leaves the caller free to take its rules apart.
std::vector<Rule> kind_rules(const Palette& c) {
    // The QWidget rule matches every widget and has to stay first: one class name weighs as much
    // as another, so QPushButton or QLabel wins over it only by coming later. States work alike:
    // QPushButton:pressed stands after QPushButton:hover because a button held under the pointer
    // is in both states, and takes accent_hover from the later one. The slider handle's margin of
    // -5px lets it reach past its groove above and below: 4 + 5 + 5 gives its 14 px.
    return {
        {QStringLiteral("QMainWindow, QWidget"),
         {QStringLiteral("background-color: ") + c.bg, QStringLiteral("color: ") + c.text,
          QStringLiteral("font-family: 'Segoe UI', 'DejaVu Sans', 'Liberation Sans', sans-serif"),
          QStringLiteral("font-size: 13px")}},
        {QStringLiteral("QMenuBar"),
         {QStringLiteral("background: ") + c.surface,
          QStringLiteral("border-bottom: 1px solid ") + c.border, QStringLiteral("padding: 2px")}},
        {QStringLiteral("QMenuBar::item"),
         {QStringLiteral("padding: 4px 10px"), QStringLiteral("border-radius: 4px")}},
        {QStringLiteral("QMenuBar::item:selected"), {QStringLiteral("background: ") + c.accent}},
        {QStringLiteral("QMenu"),
         {QStringLiteral("background: ") + c.surface,
          QStringLiteral("border: 1px solid ") + c.border, QStringLiteral("border-radius: 6px"),
          QStringLiteral("padding: 4px")}},
        {QStringLiteral("QMenu::item"),
         {QStringLiteral("padding: 6px 20px 6px 12px"), QStringLiteral("border-radius: 4px")}},
        {QStringLiteral("QMenu::item:selected"), {QStringLiteral("background: ") + c.accent}},
        {QStringLiteral("QToolBar"),
         {QStringLiteral("background: ") + c.surface,
          QStringLiteral("border-bottom: 1px solid ") + c.border, QStringLiteral("spacing: 4px"),
          QStringLiteral("padding: 4px")}},
        {QStringLiteral("QToolButton"),
         {QStringLiteral("background: transparent"),
          QStringLiteral("border: 1px solid transparent"), QStringLiteral("border-radius: 5px"),
          QStringLiteral("padding: 4px 8px"), QStringLiteral("color: ") + c.text}},
        {QStringLiteral("QToolButton:hover"),
         {QStringLiteral("background: ") + c.surface2,
          QStringLiteral("border-color: ") + c.border}},
        {QStringLiteral("QToolButton:pressed"), {QStringLiteral("background: ") + c.accent}},
        {QStringLiteral("QTreeWidget"),
         {QStringLiteral("background: ") + c.surface, QStringLiteral("border: none"),
          QStringLiteral("border-right: 1px solid ") + c.border, QStringLiteral("outline: none")}},
        {QStringLiteral("QTreeWidget::item"),
         {QStringLiteral("padding: 4px 6px"), QStringLiteral("border-radius: 4px")}},
        {QStringLiteral("QTreeWidget::item:selected"),
         {QStringLiteral("background: ") + c.accent, QStringLiteral("color: white")}},
        {QStringLiteral("QTreeWidget::item:hover:!selected"),
         {QStringLiteral("background: ") + c.surface2}},
        {QStringLiteral("QTreeWidget::branch:has-children:!has-siblings:closed,\nQTreeWidget::"
                        "branch:closed:has-children:has-siblings"),
         {QStringLiteral("image: url(none)")}},
        {QStringLiteral("QHeaderView::section"),
         {QStringLiteral("background: ") + c.header_bg, QStringLiteral("color: ") + c.text_dim,
          QStringLiteral("border: none"), QStringLiteral("border-bottom: 2px solid ") + c.accent,
          QStringLiteral("border-right: 1px solid ") + c.border, QStringLiteral("padding: 6px 8px"),
          QStringLiteral("font-weight: 600"), QStringLiteral("font-size: 11px"),
          QStringLiteral("text-transform: uppercase"), QStringLiteral("letter-spacing: 0.5px")}},
        {QStringLiteral("QTableWidget"),
         {QStringLiteral("background: ") + c.bg, QStringLiteral("gridline-color: ") + c.border,
          QStringLiteral("border: none"), QStringLiteral("outline: none"),
          QStringLiteral("selection-background-color: ") + c.selected_row}},
        {QStringLiteral("QTableWidget::item"),
         {QStringLiteral("padding: 6px 8px"),
          QStringLiteral("border-bottom: 1px solid ") + c.border}},
        {QStringLiteral("QTableWidget::item:selected"),
         {QStringLiteral("background: ") + c.selected_row, QStringLiteral("color: ") + c.text}},
        {QStringLiteral("QScrollBar:vertical"),
         {QStringLiteral("background: ") + c.surface, QStringLiteral("width: 8px"),
          QStringLiteral("border-radius: 4px")}},
        {QStringLiteral("QScrollBar::handle:vertical"),
         {QStringLiteral("background: ") + c.border, QStringLiteral("border-radius: 4px"),
          QStringLiteral("min-height: 20px")}},
        {QStringLiteral("QScrollBar::handle:vertical:hover"),
         {QStringLiteral("background: ") + c.accent}},
        {QStringLiteral("QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical"),
         {QStringLiteral("height: 0")}},
        {QStringLiteral("QScrollBar:horizontal"),
         {QStringLiteral("background: ") + c.surface, QStringLiteral("height: 8px"),
          QStringLiteral("border-radius: 4px")}},
        {QStringLiteral("QScrollBar::handle:horizontal"),
         {QStringLiteral("background: ") + c.border, QStringLiteral("border-radius: 4px"),
          QStringLiteral("min-width: 20px")}},
        {QStringLiteral("QSlider::groove:horizontal"),
         {QStringLiteral("background: ") + c.border, QStringLiteral("height: 4px"),
          QStringLiteral("border-radius: 2px")}},
        {QStringLiteral("QSlider::sub-page:horizontal"),
         {QStringLiteral("background: ") + c.accent, QStringLiteral("height: 4px"),
          QStringLiteral("border-radius: 2px")}},
        {QStringLiteral("QSlider::handle:horizontal"),
         {QStringLiteral("background: white"), QStringLiteral("border: 2px solid ") + c.accent,
          QStringLiteral("width: 14px"), QStringLiteral("height: 14px"),
          QStringLiteral("border-radius: 7px"), QStringLiteral("margin: -5px 0")}},
        {QStringLiteral("QSlider::handle:horizontal:hover"),
         {QStringLiteral("background: ") + c.accent}},
        {QStringLiteral("QPushButton"),
         {QStringLiteral("background: ") + c.surface2,
          QStringLiteral("border: 1px solid ") + c.border, QStringLiteral("border-radius: 6px"),
          QStringLiteral("padding: 6px 16px"), QStringLiteral("color: ") + c.text,
          QStringLiteral("font-weight: 500")}},
        {QStringLiteral("QPushButton:hover"),
         {QStringLiteral("background: ") + c.accent, QStringLiteral("border-color: ") + c.accent,
          QStringLiteral("color: white")}},
        {QStringLiteral("QPushButton:pressed"), {QStringLiteral("background: ") + c.accent_hover}},
        {QStringLiteral("QPushButton#accent"),
         {QStringLiteral("background: ") + c.accent, QStringLiteral("border-color: ") + c.accent,
          QStringLiteral("color: white")}},
        {QStringLiteral("QPushButton#accent:hover"),
         {QStringLiteral("background: ") + c.accent_hover}},
        {QStringLiteral("QComboBox"),
         {QStringLiteral("background: ") + c.surface2,
          QStringLiteral("border: 1px solid ") + c.border, QStringLiteral("border-radius: 6px"),
          QStringLiteral("padding: 4px 10px"), QStringLiteral("min-width: 80px")}},
        {QStringLiteral("QComboBox::drop-down"),
         {QStringLiteral("border: none"), QStringLiteral("width: 20px")}},
        {QStringLiteral("QComboBox QAbstractItemView"),
         {QStringLiteral("background: ") + c.surface,
          QStringLiteral("border: 1px solid ") + c.border,
          QStringLiteral("selection-background-color: ") + c.accent}},
        {QStringLiteral("QStatusBar"),
         {QStringLiteral("background: ") + c.surface,
          QStringLiteral("border-top: 1px solid ") + c.border,
          QStringLiteral("color: ") + c.text_dim, QStringLiteral("font-size: 11px"),
          QStringLiteral("padding: 2px 8px")}},
        {QStringLiteral("QGroupBox"),
         {QStringLiteral("border: 1px solid ") + c.border, QStringLiteral("border-radius: 6px"),
          QStringLiteral("margin-top: 8px"), QStringLiteral("padding-top: 8px"),
          QStringLiteral("font-weight: 600"), QStringLiteral("color: ") + c.text_dim}},
        {QStringLiteral("QGroupBox::title"),
         {QStringLiteral("subcontrol-origin: margin"), QStringLiteral("left: 10px"),
          QStringLiteral("padding: 0 4px")}},
        {QStringLiteral("QLabel"), {QStringLiteral("color: ") + c.text}},
        {QStringLiteral("QLineEdit, QSpinBox"),
         {QStringLiteral("background: ") + c.surface2,
          QStringLiteral("border: 1px solid ") + c.border, QStringLiteral("border-radius: 6px"),
          QStringLiteral("padding: 5px 10px"), QStringLiteral("color: ") + c.text}},
        {QStringLiteral("QLineEdit:focus, QSpinBox:focus"),
         {QStringLiteral("border-color: ") + c.accent}},
        {QStringLiteral("QDialog"), {QStringLiteral("background: ") + c.bg}},
        {QStringLiteral("QTabWidget::pane"),
         {QStringLiteral("border: 1px solid ") + c.border, QStringLiteral("border-radius: 6px")}},
        {QStringLiteral("QTabBar::tab"),
         {QStringLiteral("background: ") + c.surface,
          QStringLiteral("border: 1px solid ") + c.border, QStringLiteral("padding: 6px 16px"),
          QStringLiteral("border-top-left-radius: 6px"),
          QStringLiteral("border-top-right-radius: 6px")}},
        {QStringLiteral("QTabBar::tab:selected"),
         {QStringLiteral("background: ") + c.accent, QStringLiteral("border-color: ") + c.accent,
          QStringLiteral("color: white")}},
    };
}

// The program's own widgets, by object name, class or property, after the rules above so
// that they win over them. An ID in a selector outweighs any number of class names and
// states, and a later rule wins a tie.
std::vector<Rule> widget_rules(const Palette& c) {
    // A comma list does not pass its ancestor on to the next part, so the ancestor is filled in
    // three times; arg replaces all the places marked %1 at once. With "QToolBar#toolbar" this
    // gives "QToolBar#toolbar QLabel, QToolBar#toolbar QSlider, QToolBar#toolbar QSizeGrip".
    const QString ALL = QStringLiteral("%1 QLabel, %1 QSlider, %1 QSizeGrip");
    // Several of these win by place alone. On the toolbar :pressed follows :hover, so a button
    // held under the pointer shows accent_hover; in the player panel :hover follows :pressed, so
    // there it shows the accent. A property weighs as much as a state, so the toolbar's
    // [accent="true"] rule has to stay after the plain :hover and :pressed ones. The pedal labels
    // are text_dim by their ID, and a [pedal=...] rule outweighs that; a value without a rule
    // leaves them text_dim, as "warning" does in the player panel.
    return {
        // The folder label above the table.
        {QStringLiteral("QLabel#folder_label"),
         {QStringLiteral("background: ") + c.surface, QStringLiteral("color: ") + c.text_dim,
          QStringLiteral("padding: 6px 12px"),
          QStringLiteral("border-bottom: 1px solid ") + c.border,
          QStringLiteral("font-size: 11px")}},
        // What stands in the empty table's place lets the table's colour show.
        {QStringLiteral("QWidget#table_guide, QLabel#table_guide_title, QLabel#table_guide_text"),
         {QStringLiteral("background: transparent")}},
        {QStringLiteral("QLabel#table_guide_title"),
         {QStringLiteral("color: ") + c.text, QStringLiteral("font-size: 15px"),
          QStringLiteral("font-weight: bold")}},
        {QStringLiteral("QLabel#table_guide_text"),
         {QStringLiteral("color: ") + c.text_dim, QStringLiteral("font-size: 12px")}},
        // The toolbar's and the status bar's labels, sliders and size grip let the bar's own
        // colour show instead of the background every widget is given.
        {ALL.arg(QStringLiteral("QToolBar#toolbar")) + QStringLiteral(", ") +
             ALL.arg(QStringLiteral("QStatusBar#status_bar")) +
             QStringLiteral(", QWidget#toolbar_spacer"),
         {QStringLiteral("background: transparent")}},
        {QStringLiteral("QLabel#file_counts, QLabel#format_label, QLabel#status_pedal_label"),
         {QStringLiteral("color: ") + c.text_dim, QStringLiteral("padding: 0 8px")}},
        {QStringLiteral("QLabel#status_notice"),
         {QStringLiteral("color: ") + c.warning, QStringLiteral("padding: 0 8px")}},
        {QStringLiteral("QLabel#toolbar_pedal_label"),
         {QStringLiteral("color: ") + c.text_dim, QStringLiteral("padding: 0 10px")}},
        // The pedal's state as the labels show it: connected, or a message to heed.
        {QStringLiteral("QLabel#status_pedal_label[pedal=\"connected\"], "
                        "QLabel#toolbar_pedal_label[pedal=\"connected\"]"),
         {QStringLiteral("color: ") + c.success}},
        {QStringLiteral("QLabel#status_pedal_label[pedal=\"warning\"], "
                        "QLabel#toolbar_pedal_label[pedal=\"warning\"]"),
         {QStringLiteral("color: ") + c.warning}},
        // The toolbar's square buttons; the accent one plays and pauses.
        {QStringLiteral("QToolBar#toolbar QPushButton"),
         {QStringLiteral("background: ") + c.surface2,
          QStringLiteral("border: 1px solid ") + c.border, QStringLiteral("border-radius: 6px"),
          QStringLiteral("padding: 0px")}},
        {QStringLiteral("QToolBar#toolbar QPushButton:hover"),
         {QStringLiteral("background: ") + c.accent, QStringLiteral("border-color: ") + c.accent}},
        {QStringLiteral("QToolBar#toolbar QPushButton:pressed"),
         {QStringLiteral("background: ") + c.accent_hover}},
        {QStringLiteral("QToolBar#toolbar QPushButton[accent=\"true\"]"),
         {QStringLiteral("background: ") + c.accent,
          QStringLiteral("border: 1px solid ") + c.accent, QStringLiteral("border-radius: 6px"),
          QStringLiteral("padding: 0px")}},
        {QStringLiteral("QToolBar#toolbar QPushButton[accent=\"true\"]:hover, "
                        "QToolBar#toolbar QPushButton[accent=\"true\"]:pressed"),
         {QStringLiteral("background: ") + c.accent_hover}},
        // The player panel (style sheets name a class in a namespace "namespace--Class"):
        // its surface shows through its labels and sliders.
        {QStringLiteral("orvalis--PlayerPanel"),
         {QStringLiteral("background: ") + c.surface,
          QStringLiteral("border-top: 2px solid ") + c.accent}},
        {QStringLiteral("orvalis--PlayerPanel QLabel, orvalis--PlayerPanel QSlider"),
         {QStringLiteral("background: transparent")}},
        {QStringLiteral("orvalis--PlayerPanel QLabel#position_label, "
                        "orvalis--PlayerPanel QLabel#duration_label, "
                        "orvalis--PlayerPanel QLabel#speed_label"),
         {QStringLiteral("color: ") + c.text_dim, QStringLiteral("font-size: 11px")}},
        {QStringLiteral("orvalis--PlayerPanel QLabel#speaker_label"),
         {QStringLiteral("color: ") + c.text_dim, QStringLiteral("font-size: 14px")}},
        {QStringLiteral("orvalis--PlayerPanel QLabel#pedal_label"),
         {QStringLiteral("color: ") + c.text_dim, QStringLiteral("font-size: 10px")}},
        {QStringLiteral("orvalis--PlayerPanel QLabel#pedal_label[pedal=\"connected\"]"),
         {QStringLiteral("color: ") + c.success}},
        {QStringLiteral("orvalis--PlayerPanel QLabel#error_label"),
         {QStringLiteral("color: ") + c.error, QStringLiteral("font-size: 10px")}},
        // Its round transport buttons; no padding, or a 36 px button has no room for its
        // glyph. Pressed but no longer under the pointer, a button keeps its own colour.
        {QStringLiteral("orvalis--PlayerPanel QPushButton"),
         {QStringLiteral("background: ") + c.surface2,
          QStringLiteral("border: 1px solid ") + c.border, QStringLiteral("border-radius: 18px"),
          QStringLiteral("font-size: 14px"), QStringLiteral("color: ") + c.text,
          QStringLiteral("padding: 0px")}},
        {QStringLiteral("orvalis--PlayerPanel QPushButton:pressed"),
         {QStringLiteral("background: ") + c.surface2}},
        {QStringLiteral("orvalis--PlayerPanel QPushButton:hover"),
         {QStringLiteral("background: ") + c.accent, QStringLiteral("color: white"),
          QStringLiteral("border: none")}},
        {QStringLiteral("orvalis--PlayerPanel QPushButton#accent"),
         {QStringLiteral("background: ") + c.accent, QStringLiteral("color: white"),
          QStringLiteral("border: none"), QStringLiteral("border-radius: 22px")}},
        {QStringLiteral("orvalis--PlayerPanel QPushButton#accent:hover"),
         {QStringLiteral("background: ") + c.accent_hover}},
    };
}

// The dictation table is a view over a model, not the item-based table the rules above
// style by kind: it takes their look by its class name, and its alternate rows.
std::vector<Rule> table_rules(const Palette& c) {
    // Both the prefix looked for and the length cut from the selector. Being local, it is built on
    // the first call, which already comes before main, when APPLICATION_STYLESHEET gets its first
    // value.
    static const QString kind = QStringLiteral("QTableWidget");
    std::vector<Rule> rules;
    // The loop keeps the returned list alive until it ends, and nothing else holds that list, so
    // its rules can be changed and moved from in place.
    for (Rule& rule : kind_rules(c)) {
        // Only the start of the selector is looked at: QTableWidget, QTableWidget::item and
        // QTableWidget::item:selected are taken. A rule that named the class later in a comma list
        // would be passed over, and one that named it twice would be renamed only at its start, so
        // the table's rules are best kept one selector each.
        if (rule.selector.startsWith(kind)) {
            // What follows the class name is kept, so "QTableWidget::item:selected" becomes
            // "orvalis--DictationTable::item:selected". The new name has to match the widget's
            // real namespace and class: a selector that matches nothing raises no error, and the
            // table would merely lose its look.
            rule.selector.replace(0, kind.size(), QStringLiteral("orvalis--DictationTable"));
            rules.push_back(std::move(rule));
        }
    }
    // A second rule for the same selector adds to the copied one, since it sets a property that
    // one leaves alone. The copied rule paints the table in bg, so where the view alternates its
    // row colours, rows go between bg and surface.
    rules.push_back({QStringLiteral("orvalis--DictationTable"),
                     {QStringLiteral("alternate-background-color: ") + c.surface}});
    return rules;
}

// A focus that came by the keyboard (the `keyboard_focus` property, KeyboardFocusMark) is
// ringed; a click leaves the control as it was. The IDs and classes of the rules above are
// matched again so that the ring outweighs them, and a control filled with the accent is
// ringed in the text colour.
std::vector<Rule> focus_rules(const Palette& c) {
    // Matches the property's value as text, so the boolean true set by KeyboardFocusMark reads as
    // "true". Taking the mark away sets an invalid QVariant, which removes the property, and the
    // selector then no longer matches. The name has to stay the same as in KeyboardFocusMark.
    const QString on = QStringLiteral("[keyboard_focus=\"true\"]");
    // The first part alone would not ring a toolbar button: "*" with one property weighs less than
    // "QToolBar#toolbar QPushButton", which has an ID. With the same ID and classes plus the
    // property, the ring outweighs the plain border, and it ties with the player panel's :hover,
    // whose "border: none" loses only because it comes earlier. A focused accent button on the
    // toolbar matches both rules here; the second has one property more, [accent="true"], so the
    // text colour wins.
    return {
        {QStringLiteral("*") + on + QStringLiteral(", QToolBar#toolbar QPushButton") + on +
             QStringLiteral(", orvalis--PlayerPanel QPushButton") + on,
         {QStringLiteral("border: 2px solid ") + c.accent}},
        {QStringLiteral("QPushButton#accent") + on +
             QStringLiteral(", QToolBar#toolbar QPushButton[accent=\"true\"]") + on +
             QStringLiteral(", orvalis--PlayerPanel QPushButton#accent") + on,
         {QStringLiteral("border: 2px solid ") + c.text}},
    };
}

// The high-contrast theme's own rules, after all others: text on the accent in the
// background's colour (the others write white there), arrows on spin and combo boxes, and
// check boxes and radio buttons with a clear outline.
std::vector<Rule> marked_control_rules(const Palette& c) {
    // The common base class, so that one set of rules reaches QSpinBox and its relatives such as
    // QDoubleSpinBox. The part after "::" belongs to one selector, hence the name is joined to
    // each part of a list.
    const QString spin = QStringLiteral("QAbstractSpinBox");
    // The first rule repeats selectors that were given white text earlier, QPushButton#accent
    // among them. Their weight is the same, so the dark text wins only while these rules stay
    // last; a selector added above with white text on the accent needs its match here. The arrows
    // and the check mark are read from the program's Qt resources under ":/orvalis". A radio
    // button's indicator is 14 px wide inside a 2 px border on both sides, 14 + 2 + 2 = 18, and a
    // radius of half that, 9 px, makes it round.
    return {
        {QStringLiteral("QMenuBar::item:selected, QMenu::item:selected, QToolButton:pressed, "
                        "QTreeWidget::item:selected, QPushButton:hover, QPushButton:pressed, "
                        "QPushButton#accent, QTabBar::tab:selected, "
                        "orvalis--PlayerPanel QPushButton:hover, "
                        "orvalis--PlayerPanel QPushButton#accent"),
         {QStringLiteral("color: ") + c.bg}},
        {QStringLiteral("QComboBox QAbstractItemView"),
         {QStringLiteral("selection-color: ") + c.bg}},
        {spin + QStringLiteral("::up-button, ") + spin + QStringLiteral("::down-button"),
         {QStringLiteral("subcontrol-origin: border"), QStringLiteral("width: 18px"),
          QStringLiteral("background: ") + c.surface2,
          QStringLiteral("border: 1px solid ") + c.border}},
        {spin + QStringLiteral("::up-button"),
         {QStringLiteral("subcontrol-position: top right"),
          QStringLiteral("border-top-right-radius: 6px")}},
        {spin + QStringLiteral("::down-button"),
         {QStringLiteral("subcontrol-position: bottom right"),
          QStringLiteral("border-bottom-right-radius: 6px")}},
        {spin + QStringLiteral("::up-arrow"),
         {QStringLiteral("image: url(:/orvalis/arrow_up.png)"), QStringLiteral("width: 10px"),
          QStringLiteral("height: 6px")}},
        {spin + QStringLiteral("::down-arrow, QComboBox::down-arrow"),
         {QStringLiteral("image: url(:/orvalis/arrow_down.png)"), QStringLiteral("width: 10px"),
          QStringLiteral("height: 6px")}},
        {QStringLiteral("QComboBox::drop-down"),
         {QStringLiteral("border-left: 1px solid ") + c.border}},
        {QStringLiteral("QCheckBox::indicator, QRadioButton::indicator"),
         {QStringLiteral("width: 14px"), QStringLiteral("height: 14px"),
          QStringLiteral("background: ") + c.surface2,
          QStringLiteral("border: 2px solid ") + c.text}},
        {QStringLiteral("QCheckBox::indicator"), {QStringLiteral("border-radius: 3px")}},
        {QStringLiteral("QRadioButton::indicator"), {QStringLiteral("border-radius: 9px")}},
        {QStringLiteral("QCheckBox::indicator:checked, QRadioButton::indicator:checked"),
         {QStringLiteral("background: ") + c.accent, QStringLiteral("border-color: ") + c.accent}},
        {QStringLiteral("QCheckBox::indicator:checked"),
         {QStringLiteral("image: url(:/orvalis/check.png)")}},
    };
}

// One rule per block, one declaration per line.
QString rules_text(const std::vector<Rule>& rules) {
    // An empty list gives an empty text, which can be joined to the others without harm.
    QString text;
    for (const Rule& rule : rules) {
        // Selector and declarations are copied unchecked, and a brace or semicolon inside one
        // would end its block or line early. For the light theme the QDialog rule prints as
        // "QDialog {", then "background: #F6F8FC;" indented by four spaces, then "}".
        text += rule.selector;
        text += QStringLiteral(" {\n");
        for (const QString& declaration : rule.declarations) {
            text += QStringLiteral("    ");
            text += declaration;
            text += QStringLiteral(";\n");
        }
        // The line break after the brace lets another text be appended directly, as set_theme does
        // with +=.
        text += QStringLiteral("}\n");
    }
    return text;
}

} // namespace

// Also runs before main, for the first value of STYLESHEET. The rule functions therefore take
// their colours from the argument alone: a global defined in another file might not be built yet
// at that point.
QString _build_stylesheet(const Palette& colors) {
    return QStringLiteral("\n") + rules_text(kind_rules(colors));
}

// Gives a text that is meant to follow _build_stylesheet's and is not complete alone: the font,
// for instance, and the colours of widgets not named here come from the rules by kind. What is
// given STYLESHEET by itself, such as the menus, goes without these rules, the focus ring
// included.
QString _build_widget_stylesheet(const Palette& colors) {
    // The focus rules go last because some of them only tie with the widget rules; put before
    // them, the ring would vanish from a player panel button while the pointer is over it.
    return rules_text(widget_rules(colors)) + rules_text(table_rules(colors)) +
           rules_text(focus_rules(colors));
}

// Used only for a theme with marked_controls set, and appended to both style texts after
// everything else. Where STYLESHEET is used alone, the selectors for the player panel simply match
// nothing.
QString _build_marked_controls_stylesheet(const Palette& colors) {
    return rules_text(marked_control_rules(colors));
}

} // namespace orvalis
