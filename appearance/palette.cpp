#include "appearance/palette.h"

#include "appearance/style_sheet.h"

#include <algorithm>

namespace orvalis {

// Equality walks this table, so a colour missing from it would not count as a difference, and
// set_theme could skip a rebuild that is needed. A new member of Palette needs a row here and a
// larger array size.
const std::array<Palette::Field, 16> Palette::FIELDS{{
    {"bg", &Palette::bg},
    {"surface", &Palette::surface},
    {"surface2", &Palette::surface2},
    {"border", &Palette::border},
    {"accent", &Palette::accent},
    {"accent_hover", &Palette::accent_hover},
    {"success", &Palette::success},
    {"warning", &Palette::warning},
    {"error", &Palette::error},
    {"pending", &Palette::pending},
    {"text", &Palette::text},
    {"text_dim", &Palette::text_dim},
    {"waveform", &Palette::waveform},
    {"waveform_pos", &Palette::waveform_pos},
    {"selected_row", &Palette::selected_row},
    {"header_bg", &Palette::header_bg},
}};

bool Palette::operator==(const Palette& other) const {
    return std::all_of(FIELDS.begin(), FIELDS.end(), [&](const Field& field) {
        return this->*field.colour == other.*field.colour;
    });
}

namespace {

// Both palettes must fill each member: one left out stays an empty string and would reach the
// style text as a declaration with no value, such as "color: ".
Palette light_palette() {
    Palette p;
    p.bg = QStringLiteral("#F6F8FC");
    p.surface = QStringLiteral("#FFFFFF");
    p.surface2 = QStringLiteral("#EEF3FB");
    p.border = QStringLiteral("#D6DEEC");
    p.accent = QStringLiteral("#2E6BE6");
    p.accent_hover = QStringLiteral("#4F84EC");
    p.success = QStringLiteral("#1FA971");
    p.warning = QStringLiteral("#D98B12");
    p.error = QStringLiteral("#D14B4B");
    p.pending = QStringLiteral("#D06A44");
    p.text = QStringLiteral("#1F2937");
    p.text_dim = QStringLiteral("#66758A");
    p.waveform = QStringLiteral("#7EA7F1");
    p.waveform_pos = QStringLiteral("#24B47E");
    p.selected_row = QStringLiteral("#DCE8FF");
    p.header_bg = QStringLiteral("#E9F0FB");
    return p;
}

Palette dark_palette() {
    Palette p;
    p.bg = QStringLiteral("#1E1E2E");
    p.surface = QStringLiteral("#252535");
    p.surface2 = QStringLiteral("#2A2A3E");
    p.border = QStringLiteral("#3A3A5C");
    p.accent = QStringLiteral("#5B8DEF");
    p.accent_hover = QStringLiteral("#7AAEFF");
    p.success = QStringLiteral("#3ECF8E");
    p.warning = QStringLiteral("#F5A623");
    p.error = QStringLiteral("#E05555");
    p.pending = QStringLiteral("#E07B55");
    p.text = QStringLiteral("#E8E8F0");
    p.text_dim = QStringLiteral("#888899");
    p.waveform = QStringLiteral("#5B8DEF");
    p.waveform_pos = QStringLiteral("#3ECF8E");
    p.selected_row = QStringLiteral("#2E3C5A");
    p.header_bg = QStringLiteral("#1A1A2A");
    return p;
}

// White and near-black surfaces with light accents: every text at least 4.5:1 against what
// it is drawn on, every outline, focus mark and status colour at least 3:1. Text drawn on an
// accent takes `bg` (the theme's own rules).
Palette high_contrast_palette() {
    Palette p;
    p.bg = QStringLiteral("#000000");
    p.surface = QStringLiteral("#0A0A0A");
    p.surface2 = QStringLiteral("#141414");
    p.border = QStringLiteral("#B0B0B0");
    p.accent = QStringLiteral("#5CC8FF");
    p.accent_hover = QStringLiteral("#A8E2FF");
    p.success = QStringLiteral("#3DDC84");
    p.warning = QStringLiteral("#FFC53D");
    p.error = QStringLiteral("#FF7A7A");
    p.pending = QStringLiteral("#FF9E6B");
    p.text = QStringLiteral("#FFFFFF");
    p.text_dim = QStringLiteral("#D0D0D0");
    p.waveform = QStringLiteral("#5CC8FF");
    p.waveform_pos = QStringLiteral("#3DDC84");
    p.selected_row = QStringLiteral("#1F3A5A");
    p.header_bg = QStringLiteral("#101010");
    return p;
}

} // namespace

const std::vector<Theme>& THEMES() {
    // A local static, so that it is complete before any global below reads it.
    static const std::vector<Theme> themes{
        {QStringLiteral("light"), QStringLiteral("Clair"), light_palette()},
        {QStringLiteral("dark"), QStringLiteral("Sombre"), dark_palette()},
        {QStringLiteral("high_contrast"), QStringLiteral("Contraste élevé"),
         high_contrast_palette(), true}};
    return themes;
}

// Defined in this order in one file, so the style texts are built after COLORS holds the
// light palette; all exist before main runs.
Palette COLORS = THEMES().front().colors;
QString STYLESHEET = _build_stylesheet(COLORS);
QString APPLICATION_STYLESHEET = STYLESHEET + _build_widget_stylesheet(COLORS);
namespace {
bool marked_controls = false;
} // namespace

namespace {

const Theme& theme_named(const QString& name) {
    for (const Theme& theme : THEMES()) {
        if (theme.name == name)
            return theme;
    }
    // An unknown name, an empty one or one in another case, such as "Dark", ends here with the
    // light theme.
    return THEMES().front();
}

} // namespace

const Theme& next_theme(const QString& theme_name) {
    const std::vector<Theme>& themes = THEMES();
    const auto at = std::find_if(themes.begin(), themes.end(),
                                 [&](const Theme& theme) { return theme.name == theme_name; });
    if (at == themes.end() || at + 1 == themes.end())
        return themes[at == themes.end() ? 1 : 0];
    return *(at + 1);
}

QString set_theme(const QString& theme_name) {
    const Theme& theme = theme_named(theme_name);
    // The style texts are made from COLORS: the same colours need them made again.
    if (COLORS == theme.colors && marked_controls == theme.marked_controls)
        return theme.name;
    COLORS = theme.colors;
    marked_controls = theme.marked_controls;
    STYLESHEET = _build_stylesheet(COLORS);
    APPLICATION_STYLESHEET = STYLESHEET + _build_widget_stylesheet(COLORS);
    if (theme.marked_controls) {
        // Its rules override those of both texts: the menus given STYLESHEET alone need them
        // as much as the window does.
        const QString marked = _build_marked_controls_stylesheet(COLORS);
        STYLESHEET += marked;
        APPLICATION_STYLESHEET += marked;
    }
    return theme.name;
}

QString set_theme(const char* theme_name) {
    return set_theme(QString::fromUtf8(theme_name));
}

QString set_theme(const nlohmann::ordered_json& theme_name) {
    // The name comes from a hand-editable file: anything but a text means the light theme.
    if (!theme_name.is_string())
        return set_theme(THEMES().front().name);
    // get_ref throws on any other type, so the test above has to come first.
    const std::string& name = theme_name.get_ref<const std::string&>();
    return set_theme(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
}

} // namespace orvalis
