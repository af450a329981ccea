#pragma once

#include "base/json.h"

#include <QString>

#include <new>
#include <optional>
#include <string>
#include <utility>

namespace orvalis {

// Where and why a text stopped parsing: the parser's byte count at the fault and its
// exception id.
struct JsonParseFailure {
    std::size_t position = 0;
    int id = 0;
};

// The event side of nlohmann's SAX interface for JsonReader::read: scalars reach the
// handler's value() as their own type (nullptr, bool, the three number types, a string_t
// rvalue, binary data as a Json), so that one value(Json) takes them all or overloads
// take each kind without building a Json; containers reach its open(bool array) and
// close(), members its key(string_t&); a parse error is thrown. Derived declares these,
// and befriends this class if they are private.
template <class Derived> class JsonSaxHandler {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    bool null() { return _self().value(nullptr); }
    bool boolean(bool v) { return _self().value(v); }
    bool number_integer(number_integer_t v) { return _self().value(v); }
    bool number_unsigned(number_unsigned_t v) { return _self().value(v); }
    bool number_float(number_float_t v, const string_t&) { return _self().value(v); }
    bool string(string_t& v) { return _self().value(std::move(v)); }
    bool binary(binary_t& v) { return _self().value(Json::binary(std::move(v))); }
    bool start_object(std::size_t) { return _self().open(false); }
    bool start_array(std::size_t) { return _self().open(true); }
    bool end_object() { return _self().close(); }
    bool end_array() { return _self().close(); }

    // Thrown with where the parser stopped, so that the reason can name the line.
    template <class Exception>
    bool parse_error(std::size_t position, const std::string&, const Exception& ex) {
        throw JsonParseFailure{position, ex.id};
    }

private:
    Derived& _self() { return static_cast<Derived&>(*this); }
};

// Reads the JSON text of the settings and list files with a bound on nesting, checked as
// the parser goes: a file of nothing but "[" would otherwise take gigabytes and many
// seconds before anything could look at it, and the recursive writer and comparisons
// stay bounded. Unlike a parser callback, which makes parsing some sixty times slower,
// the bound costs nothing on ordinary files.
class JsonReader {
public:
    static constexpr int MAX_DEPTH = 256;
    // A parse error quotes the token it stopped in, which can be a whole huge string.
    static constexpr int MAX_ERROR_CHARS = 300;

    // What becomes of a value nested deeper than the bound: the whole text is refused, or
    // the value is read as null in its place (its container keeps its kind and is not
    // empty, so a rule that looks no deeper sees the same file).
    enum class Deep { Refuse, Cut };

    // "ligne 3, colonne 12 : …": where the parser stopped (its byte count, 0 when unknown)
    // and why, in French, for the user.
    static QString describe(const char* begin, const char* end, std::size_t position, int id);

    // The value, or no value and the reason, meant for the user, in *error.
    static std::optional<Json> parse(const char* begin, const char* end, QString* error = nullptr,
                                     Deep deep = Deep::Refuse, int max_depth = MAX_DEPTH);

    // Feeds the text to a SAX handler of nlohmann's interface that keeps what it needs and
    // bounds what it stores; a parse error is thrown from the handler's parse_error. False,
    // with the reason as parse() gives it, when the text is not JSON or the handler stopped
    // (`stopped` is then the reason). `failed_at`, when given, gets the parser's byte count
    // where it found the text faulty, 0 when it did not say.
    template <class Handler>
    static bool read(const char* begin, const char* end, Handler& handler, QString* error,
                     const QString& stopped, std::size_t* failed_at = nullptr) {
        if (failed_at)
            *failed_at = 0;
        try {
            if (Json::sax_parse(begin, end, &handler))
                return true;
            _set_error(error, stopped);
        } catch (const JsonParseFailure& failure) {
            if (failed_at)
                *failed_at = failure.position;
            _set_error(error, describe(begin, end, failure.position, failure.id));
        } catch (const Json::parse_error& e) {
            _set_error(error, describe(begin, end, e.byte, e.id));
        } catch (const Json::exception& e) {
            _set_error(error, describe(begin, end, 0, e.id));
        } catch (const std::bad_alloc&) {
            _set_error(error, QStringLiteral("mémoire insuffisante"));
        }
        return false;
    }

private:
    // Stores the reason shortened to MAX_ERROR_CHARS.
    static void _set_error(QString* error, const QString& text);
};

} // namespace orvalis
