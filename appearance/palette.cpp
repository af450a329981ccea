#include "appearance/palette.h"

#include "appearance/style_sheet.h"

namespace orvalis {

Palette::Palette(std::initializer_list<std::pair<const char*, const char*>> entries) {
    _entries.reserve(entries.size());
    for (const auto& [key, colour] : entries)
        _entries.emplace_back(QString::fromUtf8(key), QString::fromUtf8(colour));
}

QString Palette::operator[](const QString& key) const {
    for (const auto& [k, colour] : _entries) {
        if (k == key)
            return colour;
    }
    return QString();
}

void Palette::set(const QString& key, const QString& colour) {
    for (auto& entry : _entries) {
        if (entry.first == key) {
            entry.second = colour;
            return;
        }
    }
    _entries.emplace_back(key, colour);
}

QStringList Palette::keys() const {
    QStringList result;
    result.reserve(size());
    for (const auto& entry : _entries)
        result.append(entry.first);
    return result;
}

const std::vector<Theme>& THEMES() {
    // A local static, so that it is complete before any global below reads it.
    static const std::vector<Theme> themes{
        {QStringLiteral("light"), Palette{{"bg", "#F6F8FC"},
                                          {"surface", "#FFFFFF"},
                                          {"surface2", "#EEF3FB"},
                                          {"border", "#D6DEEC"},
                                          {"accent", "#2E6BE6"},
                                          {"accent_hover", "#4F84EC"},
                                          {"success", "#1FA971"},
                                          {"warning", "#D98B12"},
                                          {"error", "#D14B4B"},
                                          {"pending", "#D06A44"},
                                          {"text", "#1F2937"},
                                          {"text_dim", "#66758A"},
                                          {"waveform", "#7EA7F1"},
                                          {"waveform_pos", "#24B47E"},
                                          {"selected_row", "#DCE8FF"},
                                          {"header_bg", "#E9F0FB"}}},
        {QStringLiteral("dark"), Palette{{"bg", "#1E1E2E"},
                                         {"surface", "#252535"},
                                         {"surface2", "#2A2A3E"},
                                         {"border", "#3A3A5C"},
                                         {"accent", "#5B8DEF"},
                                         {"accent_hover", "#7AAEFF"},
                                         {"success", "#3ECF8E"},
                                         {"warning", "#F5A623"},
                                         {"error", "#E05555"},
                                         {"pending", "#E07B55"},
                                         {"text", "#E8E8F0"},
                                         {"text_dim", "#888899"},
                                         {"waveform", "#5B8DEF"},
                                         {"waveform_pos", "#3ECF8E"},
                                         {"selected_row", "#2E3C5A"},
                                         {"header_bg", "#1A1A2A"}}},
    };
    return themes;
}

// Defined in this order in one file, so STYLESHEET is built after COLORS holds the light
// palette; both exist before main runs.
Palette COLORS = THEMES().front().colors;
QString STYLESHEET = _build_stylesheet(COLORS);

namespace {

const Theme& theme_named(const QString& name) {
    for (const Theme& theme : THEMES()) {
        if (theme.name == name)
            return theme;
    }
    return THEMES().front();
}

} // namespace

QString set_theme(const QString& theme_name) {
    const Theme& theme = theme_named(theme_name);
    COLORS = theme.colors;
    STYLESHEET = _build_stylesheet(COLORS);
    return theme.name;
}

QString set_theme(const char* theme_name) {
    return set_theme(QString::fromUtf8(theme_name));
}

QString set_theme(const nlohmann::ordered_json& theme_name) {
    // The name comes from a hand-editable file: anything but a text means the light theme.
    if (!theme_name.is_string())
        return set_theme(THEMES().front().name);
    const std::string& name = theme_name.get_ref<const std::string&>();
    return set_theme(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
}

} // namespace orvalis
