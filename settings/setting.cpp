/*
 * Turns what the settings file holds into a typed value, and a typed value into JSON. The
 * setting's type picks the branch at compile time; read() then checks the kind of the stored value
 * and applies the rule, so a missing or odd entry still yields a usable value, not an error.
 * to_json() does not consult the bounds, so a number out of range is only corrected when it is
 * read again.
 */
#include "settings/setting.h"

#include <cmath>
#include <type_traits>

namespace orvalis {

namespace {

QString from_std(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string to_std(const QString& text) {
    return text.toUtf8().toStdString();
}

// The pointer leads into the optional's own string, so it is good only while that optional lives.
// Null covers both nothing stored and a value of another kind.
const std::string* text_of(const std::optional<Json>& stored) {
    return stored && stored->is_string() ? &stored->get_ref<const std::string&>() : nullptr;
}

// The number the rule takes from the value, fraction and all; none when it takes none.
std::optional<double> number_of(const Json& value, IntRule::Numbers numbers) {
    if (numbers == IntRule::Numbers::AnyNumber) {
        if (!value.is_number())
            return std::nullopt;
        const double number = value.get<double>();
        return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
    }
    const std::optional<int> whole = json_to_int(value, numbers == IntRule::Numbers::WholeNumbers);
    return whole ? std::optional<double>(*whole) : std::nullopt;
}

} // namespace

// Defaults are kept as literals, so a text is copied into an owning Qt value here, and a JSON kind
// becomes an empty value of that kind: array gives [].
template <typename T> T Setting<T>::fallback() const {
    if constexpr (std::is_same_v<T, QString>)
        return from_std(_default);
    else if constexpr (std::is_same_v<T, QByteArray>)
        return QByteArray(_default.data(), static_cast<qsizetype>(_default.size()));
    else if constexpr (std::is_same_v<T, Json>)
        return Json(_default);
    else
        return _default;
}

template <typename T> T Setting<T>::read(const std::optional<Json>& stored) const {
    if constexpr (std::is_same_v<T, bool>) {
        return stored && stored->is_boolean() ? stored->get<bool>() : _default;
    } else if constexpr (std::is_same_v<T, int>) {
        const std::optional<double> number =
            stored ? number_of(*stored, _rule.numbers) : std::nullopt;
        if (!number)
            return _default;
        // Compared before the fraction goes: with a max of 10 and AnyNumber, 10.5 is beyond and
        // 9.7 reads as 9. The check also keeps the cast below within the range of int.
        if (*number < _rule.min || *number > _rule.max) {
            if (_rule.beyond == IntRule::Beyond::Default)
                return _default;
            return *number < _rule.min ? _rule.min : _rule.max;
        }
        // The bounds are those of the number as stored; a fraction goes only then.
        return static_cast<int>(*number);
    } else if constexpr (std::is_same_v<T, QString>) {
        const std::string* text = text_of(stored);
        // With other_kind_is_empty, a stored null or 5 gives an empty text, while a key that is
        // absent still gives the default.
        if (!text)
            return stored && _rule.other_kind_is_empty ? QString() : fallback();
        const QString value = from_std(*text);
        return _rule.trimmed ? value.trimmed() : value;
    } else if constexpr (std::is_same_v<T, QByteArray>) {
        const std::string* text = text_of(stored);
        // The round trip through QString replaces invalid UTF-8, as to_json() does.
        return text ? from_std(*text).toUtf8() : fallback();
    } else if constexpr (std::is_same_v<T, Json>) {
        return stored && stored->type() == _default ? *stored : fallback();
    } else {
        const std::string* text = text_of(stored);
        return text ? _rule.from_name(from_std(*text)).value_or(_default) : _default;
    }
}

template <typename T> Json Setting<T>::to_json(const T& value) const {
    if constexpr (std::is_same_v<T, QString>)
        return to_std(value);
    else if constexpr (std::is_same_v<T, QByteArray>)
        // Through a text, as every text of the file: bytes that are no UTF-8 are replaced.
        return to_std(QString::fromUtf8(value));
    else if constexpr (std::is_enum_v<T>)
        return to_std(_rule.name(value));
    else
        return value;
}

// The member templates are defined only in this file, so a new setting type needs a line here and
// its extern twin in the header, or its uses fail to link.
template class Setting<bool>;
template class Setting<int>;
template class Setting<QString>;
template class Setting<QByteArray>;
template class Setting<Json>;
template class Setting<ChannelChoice>;
template class Setting<PedalPlayMode>;

} // namespace orvalis
