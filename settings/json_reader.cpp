/*
 * Builds a Json tree from text and stops or prunes it at a nesting bound while the text is still
 * being parsed. parse() gives read() a builder; the parser's events reach it as values, keys,
 * opens and closes, and a value lands in the innermost open container. A stack of pointers into
 * the growing tree tracks where the parser stands, and a counter takes over past the bound.
 */
#include "settings/json_reader.h"

#include <vector>

namespace orvalis {

namespace {

// Builds the tree from nlohmann's SAX events, as Json::parse does, counting the depth.
class BoundedBuilder : public JsonSaxHandler<BoundedBuilder> {
public:
    BoundedBuilder(Json& root, JsonReader::Deep deep, int max_depth)
        : _root(root), _deep(deep), _max_depth(max_depth) {}

    bool value(Json v) { return add(std::move(v)); }

    bool key(string_t& name) {
        // A repeated key finds the member already there, so its last value wins.
        if (_skipped == 0)
            _member = &(*_stack.back())[name];
        return true;
    }

    bool open(bool array) { return open_container(array ? Json::array() : Json::object()); }

private:
    friend class JsonSaxHandler<BoundedBuilder>;

    // Stores a value where the parser stands; the stored value's address.
    Json* place(Json value) {
        if (_stack.empty()) {
            _root = std::move(value);
            return &_root;
        }
        Json& parent = *_stack.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        *_member = std::move(value);
        return _member;
    }

    bool add(Json value) {
        if (_skipped == 0)
            place(std::move(value));
        return true;
    }

    bool open_container(Json container) {
        // With max_depth 2 and Cut, [[[1]]] becomes [[null]]: the third bracket stores one null,
        // and add() drops the 1. Containers deeper still only raise _skipped, so that each close()
        // finds its open.
        if (_skipped > 0 || static_cast<int>(_stack.size()) >= _max_depth) {
            if (_deep == JsonReader::Deep::Refuse)
                return false;
            if (_skipped++ == 0)
                place(nullptr);
            return true;
        }
        // The pointer holds while the container is open: its parent array gets no new element, and
        // so cannot reallocate, before close() pops it.
        _stack.push_back(place(std::move(container)));
        return true;
    }

    bool close() {
        if (_skipped > 0)
            --_skipped;
        else
            _stack.pop_back();
        return true;
    }

    Json& _root;
    const JsonReader::Deep _deep;
    const int _max_depth;
    std::vector<Json*> _stack; // the open containers, outermost first
    Json* _member = nullptr;   // the member the last key named
    long long _skipped = 0;    // containers open beyond the bound
};

} // namespace

void JsonReader::set_error(QString* error, const QString& text) {
    if (!error)
        return;
    *error = text.size() > MAX_ERROR_CHARS ? text.left(MAX_ERROR_CHARS) + QChar(0x2026) : text;
}

std::optional<Json> JsonReader::parse(const char* begin, const char* end, QString* error, Deep deep,
                                      int max_depth) {
    Json root;
    BoundedBuilder builder(root, deep, max_depth);
    const QString stopped = QStringLiteral("imbrication de plus de %1 niveaux").arg(max_depth);
    if (!read(begin, end, builder, error, stopped))
        return std::nullopt;
    return root;
}

} // namespace orvalis
