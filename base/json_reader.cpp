/*
 * Builds a JSON tree under a nesting limit and words parse errors in French with their line and
 * column. parse gives read a builder that fills the root event by event, keeping the open
 * containers on a stack. Past the limit the builder either stops the parse or stores null for the
 * container that is too deep. describe needs just the raw bytes, the parser's position and its
 * error id.
 */
#include "base/json_reader.h"

#include <QByteArrayView>

#include <algorithm>
#include <vector>

namespace orvalis {

namespace {

// Builds the tree from nlohmann's SAX events, as Json::parse does, counting the depth.
class BoundedBuilder : public JsonSaxHandler<BoundedBuilder> {
public:
    BoundedBuilder(Json& root, JsonReader::Deep deep, int max_depth)
        : _root(root), _deep(deep), _max_depth(max_depth) {}

    bool value(Json v) { return add(std::move(v)); }

    // Makes the member, or finds it again for a duplicate key, whose later value then replaces the
    // earlier one. Keys inside a skipped container are ignored, as that container has no place in
    // the tree.
    bool key(string_t& name) {
        if (_skipped == 0)
            _member = &(*_stack.back())[name];
        return true;
    }

    bool open(bool array) { return open_container(array ? Json::array() : Json::object()); }

private:
    friend class JsonSaxHandler<BoundedBuilder>;

    // Stores a value where the parser stands; the stored value's address.
    Json* place(Json value) {
        // With no container open, the value is the whole document.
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
        // With a limit of 2, [[[1]]] opens two arrays; the third finds a stack of 2 and is refused
        // or skipped, which leaves [[null]].
        if (_skipped > 0 || static_cast<int>(_stack.size()) >= _max_depth) {
            if (_deep == JsonReader::Deep::Refuse)
                return false;
            // Just the outermost skipped container leaves a null; those inside it are counted so
            // that each close finds its match.
            if (_skipped++ == 0)
                place(nullptr);
            return true;
        }
        // The stored address stays valid because a parent gains no further element until this
        // container is closed and popped.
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

QString JsonReader::describe(const char* begin, const char* end, std::size_t position, int id) {
    const auto size = static_cast<std::size_t>(end - begin);
    // The parser counts the byte it stopped at: the fault is the one before.
    std::size_t at = position > 0 ? std::min(position - 1, size) : size;
    QString what;
    if (id == 406) {
        // Told at the number's start, where the parser is at its end.
        while (at > 0 && at <= size && QByteArrayView("0123456789+-.eE").contains(begin[at - 1]))
            --at;
        what = QStringLiteral("nombre trop grand");
    } else if (id == 102 || id == 103) {
        what = QStringLiteral("code \\u invalide");
    } else if (position == 0) {
        what = QStringLiteral("texte JSON invalide");
    } else if (at >= size) {
        what = QStringLiteral("le texte s'arrête avant la fin");
    } else {
        const auto byte = static_cast<unsigned char>(begin[at]);
        // Four bytes hold the longest UTF-8 character; what follows it is cut off below.
        const QString found = QString::fromUtf8(
            begin + at, static_cast<qsizetype>(std::min<std::size_t>(4, size - at)));
        if (byte == 0)
            what = QStringLiteral("octet nul");
        else if (byte < 0x20)
            what = QStringLiteral("caractère de contrôle");
        else if (byte >= 0x80 && (found.isEmpty() || found.front() == QChar::ReplacementCharacter))
            what = QStringLiteral("octet qui n'est pas de l'UTF-8");
        else
            what = QStringLiteral("« %1 » inattendu")
                       .arg(found.left(found.front().isHighSurrogate() ? 2 : 1));
    }
    if (position == 0)
        return what;
    int line = 1;
    int column = 1;
    for (std::size_t i = 0; i < at; ++i) {
        const auto byte = static_cast<unsigned char>(begin[i]);
        if (byte == '\n') {
            ++line;
            column = 1;
        } else if ((byte & 0xC0) != 0x80) {
            ++column; // one per character, not per byte of its UTF-8
        }
    }
    return QStringLiteral("ligne %1, colonne %2 : %3").arg(line).arg(column).arg(what);
}

void JsonReader::_set_error(QString* error, const QString& text) {
    if (!error)
        return;
    *error = text.size() > MAX_ERROR_CHARS ? text.left(MAX_ERROR_CHARS) + QChar(0x2026) : text;
}

std::optional<Json> JsonReader::parse(const char* begin, const char* end, QString* error, Deep deep,
                                      int max_depth) {
    // The builder writes straight into this local, so a parse that fails midway drops the partial
    // tree and returns no value.
    Json root;
    BoundedBuilder builder(root, deep, max_depth);
    const QString stopped = QStringLiteral("imbrication de plus de %1 niveaux").arg(max_depth);
    if (!read(begin, end, builder, error, stopped))
        return std::nullopt;
    return root;
}

} // namespace orvalis
