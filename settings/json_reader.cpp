#include "settings/json_reader.h"

#include <new>

namespace orvalis {

namespace {

// nlohmann's own tree builder with a depth count in front of it.
class BoundedDomParser {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    BoundedDomParser(Json& root, int max_depth) : _dom(root, true), _max_depth(max_depth) {}

    bool null() { return _dom.null(); }
    bool boolean(bool value) { return _dom.boolean(value); }
    bool number_integer(number_integer_t value) { return _dom.number_integer(value); }
    bool number_unsigned(number_unsigned_t value) { return _dom.number_unsigned(value); }
    bool number_float(number_float_t value, const string_t& text) {
        return _dom.number_float(value, text);
    }
    bool string(string_t& value) { return _dom.string(value); }
    bool binary(binary_t& value) { return _dom.binary(value); }
    bool key(string_t& value) { return _dom.key(value); }

    bool start_object(std::size_t count) { return enter() && _dom.start_object(count); }
    bool end_object() {
        --_depth;
        return _dom.end_object();
    }
    bool start_array(std::size_t count) { return enter() && _dom.start_array(count); }
    bool end_array() {
        --_depth;
        return _dom.end_array();
    }

    template <class Exception>
    bool parse_error(std::size_t position, const std::string& token, const Exception& ex) {
        return _dom.parse_error(position, token, ex); // throws ex
    }

    bool too_deep() const { return _too_deep; }

private:
    bool enter() {
        if (++_depth > _max_depth) {
            _too_deep = true;
            return false;
        }
        return true;
    }

    nlohmann::detail::json_sax_dom_parser<Json> _dom;
    const int _max_depth;
    int _depth = 0;
    bool _too_deep = false;
};

void set_error(QString* error, const QString& text) {
    if (!error)
        return;
    *error = text.size() > JsonReader::MAX_ERROR_CHARS
                 ? text.left(JsonReader::MAX_ERROR_CHARS) + QChar(0x2026)
                 : text;
}

} // namespace

std::optional<Json> JsonReader::parse(const char* begin, const char* end, QString* error,
                                      int max_depth) {
    Json root;
    try {
        BoundedDomParser builder(root, max_depth);
        if (!Json::sax_parse(begin, end, &builder)) {
            set_error(error,
                      builder.too_deep()
                          ? QStringLiteral("imbrication de plus de %1 niveaux").arg(max_depth)
                          : QStringLiteral("texte JSON incomplet"));
            return std::nullopt;
        }
    } catch (const Json::exception& e) {
        set_error(error, QString::fromUtf8(e.what()));
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        set_error(error, QStringLiteral("mémoire insuffisante"));
        return std::nullopt;
    }
    return root;
}

} // namespace orvalis
