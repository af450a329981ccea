#pragma once

#include "base/channel_choice.h"
#include "base/json.h"
#include "base/pedal_action.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace orvalis {

// How a whole-number setting reads what the file holds.
struct IntRule {
    // Which JSON numbers count: integers alone; integers and floats without a fraction
    // (2.0); or any number, its fraction dropped.
    enum class Numbers { Integers, WholeNumbers, AnyNumber };
    // A number beyond the bounds is held at the nearer bound, or reads as the default.
    enum class Beyond { Clamp, Default };

    Numbers numbers = Numbers::Integers;
    int min = std::numeric_limits<int>::min();
    int max = std::numeric_limits<int>::max();
    Beyond beyond = Beyond::Clamp;
};

// How a text setting reads what the file holds.
struct TextRule {
    bool trimmed = false;
    // A value that is no text reads as no text at all, not as the default: a key the user
    // cleared must not come back as the proposed one.
    bool other_kind_is_empty = false;
};

// The names an enumeration is stored under; any other text reads as the default.
template <typename E> struct EnumRule {
    QString (*name)(E) = nullptr;
    std::optional<E> (*from_name)(QStringView) = nullptr;
};

struct NoRule {};

// What each kind of setting keeps as its default (a literal, so declarations are constants)
// and the rule it reads by. Enumerations by default; the others below.
template <typename T> struct SettingTraits {
    static_assert(std::is_enum_v<T>, "no setting of this type");
    using Default = T;
    using Rule = EnumRule<T>;
};
template <> struct SettingTraits<bool> {
    using Default = bool;
    using Rule = NoRule;
};
template <> struct SettingTraits<int> {
    using Default = int;
    using Rule = IntRule;
};
template <> struct SettingTraits<QString> {
    using Default = std::string_view;
    using Rule = TextRule;
};
// UTF-8 text held as bytes (a device id).
template <> struct SettingTraits<QByteArray> {
    using Default = std::string_view;
    using Rule = NoRule;
};
// An object or an array taken whole; anything else reads as an empty one.
template <> struct SettingTraits<Json> {
    using Default = Json::value_t;
    using Rule = NoRule;
};

// One setting of the settings file: its dotted key, its type, its default and how a value
// of the file is read, declared once (settings/declared_settings.h) and read and written
// only through AppSettings::value and AppSettings::set.
template <typename T> class Setting {
public:
    using Default = typename SettingTraits<T>::Default;
    using Rule = typename SettingTraits<T>::Rule;

    constexpr Setting(std::string_view key, Default by_default, Rule rule = {})
        : _key(key), _default(by_default), _rule(rule) {}

    // "general.boost_db"
    constexpr std::string_view key() const { return _key; }
    // The top-level member that holds it: "general".
    constexpr std::string_view section() const { return _key.substr(0, _key.find('.')); }
    // The member that holds its value: "boost_db".
    constexpr std::string_view name() const {
        const auto dot = _key.rfind('.');
        return dot == std::string_view::npos ? _key : _key.substr(dot + 1);
    }
    constexpr Default default_value() const { return _default; }
    constexpr const Rule& rule() const { return _rule; }

    std::string path() const { return std::string(_key); }
    T fallback() const;
    // The value for what the file holds there (nothing when it holds nothing): the default
    // for a value of another kind, a number beyond the bounds held or refused by the rule.
    T read(const std::optional<Json>& stored) const;
    // The value as the file holds it; written as given, never clamped.
    Json to_json(const T& value) const;
    // Key and value, for a store of several settings at once.
    std::pair<std::string, Json> entry(const T& value) const { return {path(), to_json(value)}; }
    std::pair<std::string, Json> default_entry() const { return entry(fallback()); }

private:
    std::string_view _key;
    Default _default;
    Rule _rule;
};

// The types a setting can have, made once in setting.cpp.
extern template class Setting<bool>;
extern template class Setting<int>;
extern template class Setting<QString>;
extern template class Setting<QByteArray>;
extern template class Setting<Json>;
extern template class Setting<ChannelChoice>;
extern template class Setting<PedalPlayMode>;

// Keeps the value's type from taking part in deducing a setting's: set(THEME, "dark").
template <typename T> struct NotDeduced { using type = T; };

} // namespace orvalis
