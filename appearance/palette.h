#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <utility>
#include <vector>

namespace orvalis {

// A colour theme: sixteen colour keys, in a fixed order, to "#RRGGBB" texts.
class Palette {
public:
    Palette() = default;
    Palette(std::initializer_list<std::pair<const char*, const char*>> entries);

    // The colour of a key, or an empty text for a key the palette lacks.
    QString operator[](const QString& key) const;
    // Replaces the colour of a key in place; a key the palette lacks is added at its end.
    void set(const QString& key, const QString& colour);
    QStringList keys() const;
    int size() const { return static_cast<int>(_entries.size()); }

    bool operator==(const Palette& other) const { return _entries == other._entries; }
    bool operator!=(const Palette& other) const { return !(*this == other); }

private:
    std::vector<std::pair<QString, QString>> _entries;
};

struct Theme {
    QString name;
    Palette colors;
};

// The two themes, "light" then "dark".
const std::vector<Theme>& THEMES();

// The current palette and the application style text built from it. Only the GUI thread
// reads or changes them, and only set_theme replaces them.
extern Palette COLORS;
extern QString STYLESHEET;

// Chooses "light" or "dark" (exact names only; anything else, text or not, gives "light"),
// copies its palette into COLORS, rebuilds STYLESHEET and returns the chosen name.
QString set_theme(const nlohmann::ordered_json& theme_name);
QString set_theme(const QString& theme_name);
// A literal name would otherwise match both overloads above.
QString set_theme(const char* theme_name);

} // namespace orvalis
