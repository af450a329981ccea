// One entry of a list file: any JSON value. An entry that reads gives a record whose
// entry, written and read again, gives the same record; and the list reader, which reads
// entries from parser events, gives the record the parsed entry gives.
#include "dictation/core/dictation_file.h"
#include "dictation/core/list_file.h"

#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using orvalis::DictationFile;
    using orvalis::Json;
    const char* begin = reinterpret_cast<const char*>(data);
    // Entries come out of a parsed file, whose depth the list reader bounds.
    int deepest = 0;
    const Json::parser_callback_t depth = [&deepest](int d, Json::parse_event_t, Json&) {
        deepest = d > deepest ? d : deepest;
        return d <= 64;
    };
    const Json entry = Json::parse(begin, begin + size, depth, false);
    if (entry.is_discarded())
        return 0;

    const auto record = DictationFile::from_dict(entry);
    // The bytes themselves, duplicate members and all, as the one entry of a list. Not every
    // value stays one inside brackets: the parser ends its input at a NUL byte and skips a
    // byte order mark only at the start, so the list is compared with its own parse.
    const QByteArray list = "[" + QByteArray(begin, static_cast<qsizetype>(size)) + "]";
    deepest = 0;
    // A parsed entry keeps the last of two "path" members; the list reader counts such an
    // entry as one it cannot read. The entry's own members are the shallowest keys.
    int key_depth = 1 << 30;
    std::map<int, int> paths;
    const Json::parser_callback_t keys = [&](int d, Json::parse_event_t event, Json& parsed) {
        if (event == Json::parse_event_t::key) {
            key_depth = std::min(key_depth, d);
            if (parsed == "path")
                ++paths[d];
        }
        return depth(d, event, parsed);
    };
    const Json whole = Json::parse(list.constData(), list.constData() + list.size(), keys, false);
    if (!whole.is_discarded() && deepest <= 64 && whole.size() == 1) {
        const bool two_paths = paths[key_depth] > 1;
        const auto expected = two_paths ? nullptr : DictationFile::from_dict(whole.at(0));
        const auto streamed = orvalis::ListFile::parse_entries(list, nullptr);
        if (!streamed || streamed->size() != (expected ? 1U : 0U) ||
            (expected && *streamed->front() != *expected)) {
            std::fprintf(stderr, "the list reader reads the entry otherwise\n");
            std::abort();
        }
    }
    if (!record)
        return 0;
    (void)record->filename();
    (void)record->duration_str();
    (void)record->job_number_text();
    (void)record->created.to_display();

    const Json written = record->to_dict();
    const std::string text = written.dump(2, ' ', false, Json::error_handler_t::strict);
    const auto again = DictationFile::from_dict(Json::parse(text));
    if (!again || *again != *record || again->to_dict() != written) {
        std::fprintf(stderr, "entry does not read back:\n%s\n", text.c_str());
        std::abort();
    }
    return 0;
}
