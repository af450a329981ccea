// The bounded JSON reader under the settings and list files: ordinary texts read exactly as
// nlohmann's own parser reads them, deep nesting is refused or cut without building it,
// and the reasons for a refusal stay short whatever the text.
#include "base/json_reader.h"

#include <QTest>

using namespace orvalis;

namespace {

// Feeds texts to the bounded reader and checks either the value it builds or the reason it leaves.
// Accepted texts are held against nlohmann's own parse, texts nested past the bound are tried in
// both modes, refused then cut, and bad texts are checked first for the length of their reason,
// then for its exact wording. The calls made through the helper get a bound of 4 levels unless
// they pass another, so a handful of brackets is enough to reach it.
std::optional<Json> read(const QByteArray& text, QString* error = nullptr,
                         JsonReader::Deep deep = JsonReader::Deep::Refuse, int depth = 4) {
    return JsonReader::parse(text.constData(), text.constData() + text.size(), error, deep, depth);
}

// The inner text sits inside `levels` arrays: nested(2) gives [[1]]. The default inner text is a
// number, which adds no level of its own.
QByteArray nested(int levels, const QByteArray& inner = "1") {
    return QByteArray(levels, '[') + inner + QByteArray(levels, ']');
}

} // namespace

// Qt Test fills the table of a slot from the slot of the same name ending in `_data`, so both
// names must change together.
class TestJsonReader : public QObject {
    Q_OBJECT

private slots:
    void reads_as_nlohmann_does_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("object in file order") << QByteArray("{\"b\":1,\"a\":[true,null,\"é\"]}");
        QTest::newRow("duplicate keys") << QByteArray("{\"a\":1,\"b\":2,\"a\":3}");
        // The last two integers are the lowest signed and the highest unsigned 64-bit values. Read
        // through a double, 18446744073709551615 would come back as 18446744073709551616.
        QTest::newRow("numbers") << QByteArray("[0,-0,0.0,-0.0,12,1e308,-9223372036854775808,"
                                               "18446744073709551615,3.5e-300]");
        QTest::newRow("escapes") << QByteArray("[\"\\u00e9\\ud83d\\ude00\\n\\\"\\\\\\/\", \"\"]");
        QTest::newRow("plain values") << QByteArray(" \r\n\t\"text\" ");
        QTest::newRow("empty containers") << QByteArray("{\"o\":{},\"a\":[],\"n\":[[],{}]}");
        QTest::newRow("at the bound") << nested(4);
    }
    void reads_as_nlohmann_does() {
        QFETCH(QByteArray, text);
        QString error;
        const std::optional<Json> value = read(text, &error);
        QVERIFY2(value.has_value(), qPrintable(error));
        const Json expected = Json::parse(text.constData(), text.constData() + text.size());
        QVERIFY(*value == expected);
        // Equality lets 0 pass for 0.0, as nlohmann compares numbers across types; the dumped text
        // tells them apart.
        QCOMPARE(value->dump(), expected.dump());
    }

    void deeper_than_the_bound_is_refused() {
        QString error;
        QVERIFY(!read(nested(5), &error));
        QCOMPARE(error, QStringLiteral("imbrication de plus de 4 niveaux"));
        // Objects count as levels just as arrays do: the one that holds "e" is the fifth.
        QVERIFY(!read("{\"a\":{\"b\":{\"c\":{\"d\":{\"e\":1}}}}}"));
    }

    // A cut value is null in its place: its container keeps its kind and is not empty.
    void deeper_than_the_bound_is_cut_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("expected");
        // Of six arrays the outer four stay, and the fifth, with all it holds, becomes the null
        // inside the fourth.
        QTest::newRow("array") << nested(6) << nested(3, "[null]");
        QTest::newRow("object member")
            << QByteArray("[{\"completed\":[[[{\"x\":1}]]],\"path\":\"a\"}]")
            << QByteArray("[{\"completed\":[[null]],\"path\":\"a\"}]");
        // The cut array holds another one: its closing bracket must not end the skip early, or the
        // 3 after it would be lost or misplaced.
        QTest::newRow("siblings after the cut") << QByteArray("[[[[[1,[2]],3]]],4,{\"k\":\"v\"}]")
                                                << QByteArray("[[[[null,3]]],4,{\"k\":\"v\"}]");
        QTest::newRow("empty container beyond")
            << QByteArray("[[[[{}]]]]") << QByteArray("[[[[null]]]]");
    }
    void deeper_than_the_bound_is_cut() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, expected);
        QString error;
        const std::optional<Json> value = read(text, &error, JsonReader::Deep::Cut);
        QVERIFY2(value.has_value(), qPrintable(error));
        QCOMPARE(QByteArray::fromStdString(value->dump()), expected);
    }

    // A text of nothing but brackets reads in one pass without building its levels.
    void deep_text_is_cut_with_the_default_bound() {
        // Code that recursed once per level, even just to free the value, would run out of stack
        // on a million of them.
        const QByteArray text = nested(1000000);
        QString error;
        const std::optional<Json> value = JsonReader::parse(
            text.constData(), text.constData() + text.size(), &error, JsonReader::Deep::Cut);
        QVERIFY2(value.has_value(), qPrintable(error));
        QVERIFY(!JsonReader::parse(text.constData(), text.constData() + text.size()));
    }

    void refusals_give_short_reasons_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("number too large") << QByteArray("[1e400]");
        QTest::newRow("lone surrogate") << QByteArray("[\"\\ud800\"]");
        QTest::newRow("invalid UTF-8") << QByteArray("[\"a\xff\"]");
        // The byte C3 opens a two-byte character and "(" cannot continue it, so the fault comes
        // after five million good characters.
        QTest::newRow("huge string, invalid UTF-8 at its end")
            << "[\"" + QByteArray(5000000, 'a') + "\xc3(\"]";
        QTest::newRow("huge unterminated string") << "[\"" + QByteArray(5000000, 'a');
        QTest::newRow("unclosed") << QByteArray("[[1,2]");
        QTest::newRow("trailing text") << QByteArray("[] x");
        QTest::newRow("empty") << QByteArray();
    }
    void refusals_give_short_reasons() {
        QFETCH(QByteArray, text);
        QString error;
        // Cutting forgives depth alone: a text that is malformed is still refused in this mode.
        QVERIFY(!read(text, &error, JsonReader::Deep::Cut, JsonReader::MAX_DEPTH));
        QVERIFY(!error.isEmpty());
        QVERIFY2(error.size() <= JsonReader::MAX_ERROR_CHARS + 1, qPrintable(error.left(400)));
    }

    // The typist is told in French where to look, never the parser's English.
    void refusals_say_where_in_french_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("trailing comma") << QByteArray("{\n  \"a\": 1,\n}")
                                        << QStringLiteral("ligne 3, colonne 1 : « } » inattendu");
        // The x is the 8th character but the 10th byte, as each é takes two bytes in UTF-8.
        QTest::newRow("columns count characters")
            << QByteArray("[\"été\" x]") << QStringLiteral("ligne 1, colonne 8 : « x » inattendu");
        QTest::newRow("invalid UTF-8")
            << QByteArray("{\"a\":\n\"b\xff\"}")
            << QStringLiteral("ligne 2, colonne 3 : octet qui n'est pas de l'UTF-8");
        // The explicit size of 5 keeps the NUL and the bracket after it; without it the array
        // would end at the NUL.
        QTest::newRow("NUL byte") << QByteArray("[1,\0]", 5)
                                  << QStringLiteral("ligne 1, colonne 4 : octet nul");
        QTest::newRow("huge number") << QByteArray("{\"x\": 1e400}")
                                     << QStringLiteral("ligne 1, colonne 7 : nombre trop grand");
        // The text has 9 characters, so the place given is the one just after the last.
        QTest::newRow("cut short")
            << QByteArray("{\"a\": [1,")
            << QStringLiteral("ligne 1, colonne 10 : le texte s'arrête avant la fin");
    }
    void refusals_say_where_in_french() {
        QFETCH(QByteArray, text);
        QFETCH(QString, expected);
        QString error;
        QVERIFY(!read(text, &error, JsonReader::Deep::Refuse, JsonReader::MAX_DEPTH));
        QCOMPARE(error, expected);
    }
};

QTEST_GUILESS_MAIN(TestJsonReader)
#include "tst_base_json_reader.moc"
