#include "appearance/style_sheet.h"

#include <QRegularExpression>

namespace orvalis {

namespace {

// Selector and declarations of each rule; {key} stands for a palette colour.
struct Rule {
    const char* selector;
    const char* declarations;
};

// clang-format off
const Rule RULES[] = {
    {"QMainWindow, QWidget",
     "background-color: {bg}; color: {text}; font-family: 'Segoe UI', 'DejaVu Sans', "
     "'Liberation Sans', sans-serif; font-size: 13px"},
    {"QMenuBar", "background: {surface}; border-bottom: 1px solid {border}; padding: 2px"},
    {"QMenuBar::item", "padding: 4px 10px; border-radius: 4px"},
    {"QMenuBar::item:selected", "background: {accent}"},
    {"QMenu", "background: {surface}; border: 1px solid {border}; border-radius: 6px; padding: 4px"},
    {"QMenu::item", "padding: 6px 20px 6px 12px; border-radius: 4px"},
    {"QMenu::item:selected", "background: {accent}"},
    {"QToolBar",
     "background: {surface}; border-bottom: 1px solid {border}; spacing: 4px; padding: 4px"},
    {"QToolButton",
     "background: transparent; border: 1px solid transparent; border-radius: 5px; "
     "padding: 4px 8px; color: {text}"},
    {"QToolButton:hover", "background: {surface2}; border-color: {border}"},
    {"QToolButton:pressed", "background: {accent}"},
    {"QTreeWidget",
     "background: {surface}; border: none; border-right: 1px solid {border}; outline: none"},
    {"QTreeWidget::item", "padding: 4px 6px; border-radius: 4px"},
    {"QTreeWidget::item:selected", "background: {accent}; color: white"},
    {"QTreeWidget::item:hover:!selected", "background: {surface2}"},
    {"QTreeWidget::branch:has-children:!has-siblings:closed,\n"
     "QTreeWidget::branch:closed:has-children:has-siblings",
     "image: url(none)"},
    {"QHeaderView::section",
     "background: {header_bg}; color: {text_dim}; border: none; border-bottom: 2px solid {accent}; "
     "border-right: 1px solid {border}; padding: 6px 8px; font-weight: 600; font-size: 11px; "
     "text-transform: uppercase; letter-spacing: 0.5px"},
    {"QTableWidget",
     "background: {bg}; gridline-color: {border}; border: none; outline: none; "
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
    {"QSlider::handle:horizontal",
     "background: white; border: 2px solid {accent}; width: 14px; height: 14px; "
     "border-radius: 7px; margin: -5px 0"},
    {"QSlider::handle:horizontal:hover", "background: {accent}"},
    {"QPushButton",
     "background: {surface2}; border: 1px solid {border}; border-radius: 6px; padding: 6px 16px; "
     "color: {text}; font-weight: 500"},
    {"QPushButton:hover", "background: {accent}; border-color: {accent}; color: white"},
    {"QPushButton:pressed", "background: {accent_hover}"},
    {"QPushButton#accent", "background: {accent}; border-color: {accent}; color: white"},
    {"QPushButton#accent:hover", "background: {accent_hover}"},
    {"QComboBox",
     "background: {surface2}; border: 1px solid {border}; border-radius: 6px; padding: 4px 10px; "
     "min-width: 80px"},
    {"QComboBox::drop-down", "border: none; width: 20px"},
    {"QComboBox QAbstractItemView",
     "background: {surface}; border: 1px solid {border}; selection-background-color: {accent}"},
    {"QStatusBar",
     "background: {surface}; border-top: 1px solid {border}; color: {text_dim}; font-size: 11px; "
     "padding: 2px 8px"},
    {"QGroupBox",
     "border: 1px solid {border}; border-radius: 6px; margin-top: 8px; padding-top: 8px; "
     "font-weight: 600; color: {text_dim}"},
    {"QGroupBox::title", "subcontrol-origin: margin; left: 10px; padding: 0 4px"},
    {"QLabel", "color: {text}"},
    {"QLineEdit, QSpinBox",
     "background: {surface2}; border: 1px solid {border}; border-radius: 6px; padding: 5px 10px; "
     "color: {text}"},
    {"QLineEdit:focus, QSpinBox:focus", "border-color: {accent}"},
    {"QDialog", "background: {bg}"},
    {"QTabWidget::pane", "border: 1px solid {border}; border-radius: 6px"},
    {"QTabBar::tab",
     "background: {surface}; border: 1px solid {border}; padding: 6px 16px; "
     "border-top-left-radius: 6px; border-top-right-radius: 6px"},
    {"QTabBar::tab:selected", "background: {accent}; border-color: {accent}; color: white"},
};
// clang-format on

QString fill_colours(const QString& text, const Palette& colors) {
    static const QRegularExpression placeholder(QStringLiteral("\\{([a-z_0-9]+)\\}"));
    QString result;
    qsizetype last = 0;
    auto it = placeholder.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        result += QStringView(text).mid(last, match.capturedStart() - last);
        result += colors[match.captured(1)];
        last = match.capturedEnd();
    }
    result += QStringView(text).mid(last);
    return result;
}

} // namespace

QString _build_stylesheet(const Palette& colors) {
    // One rule per block, one declaration per line.
    QString text = QStringLiteral("\n");
    for (const Rule& rule : RULES) {
        text += QString::fromUtf8(rule.selector);
        text += QStringLiteral(" {\n");
        const QString declarations = fill_colours(QString::fromUtf8(rule.declarations), colors);
        for (const QString& declaration : declarations.split(QStringLiteral("; "))) {
            text += QStringLiteral("    ");
            text += declaration;
            text += QStringLiteral(";\n");
        }
        text += QStringLiteral("}\n");
    }
    return text;
}

} // namespace orvalis
