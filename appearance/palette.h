#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <array>
#include <vector>

namespace orvalis {

// A colour theme: sixteen named colours, each a "#RRGGBB" text. A reader names the colour
// it wants (`COLORS.text_dim`), so a misspelt one does not compile.
struct Palette {
    QString bg;
    QString surface;
    QString surface2;
    QString border;
    QString accent;
    QString accent_hover;
    QString success;
    QString warning;
    QString error;
    QString pending;
    QString text;
    QString text_dim;
    QString waveform;
    QString waveform_pos;
    QString selected_row;
    QString header_bg;

    // The colours by name, in the palette's order: for what lists them (tests, tools).
    struct Field {
        const char* name;
        QString Palette::*colour;
    };
    static const std::array<Field, 16> FIELDS;

    bool operator==(const Palette& other) const;
    bool operator!=(const Palette& other) const { return !(*this == other); }
};

struct Theme {
    QString name;
    // As the settings dialog offers it.
    QString label;
    Palette colors;
    // Its style texts end with the rules that mark every control for a low-vision reader
    // (arrows, check boxes, dark text on the accent).
    bool marked_controls = false;
};

// The themes, "light", "dark" then "high_contrast".
const std::vector<Theme>& THEMES();

// The theme after `theme_name` in the order above, the last one followed by the first; a name
// that is none of them counts as "light", as set_theme reads it.
const Theme& next_theme(const QString& theme_name);

// The current palette and the style text built from it (the rules for each kind of widget);
// APPLICATION_STYLESHEET is what the application is given: STYLESHEET followed by the rules
// of the program's own widgets, found by object name or property. Only the GUI thread
// reads or changes them, and only set_theme replaces them.
extern Palette COLORS;
extern QString STYLESHEET;
extern QString APPLICATION_STYLESHEET;

// Chooses a theme by its name (exact names only; anything else, text or not, gives "light"),
// copies its palette into COLORS, rebuilds the style texts and returns the chosen name.
QString set_theme(const nlohmann::ordered_json& theme_name);
QString set_theme(const QString& theme_name);
// A literal name would otherwise match both overloads above.
QString set_theme(const char* theme_name);

} // namespace orvalis
