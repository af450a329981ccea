/*
 * Checks the built-in pedal table, the saved JSON form of a profile and the text that sums up a
 * device search, with no reader thread involved. A data-driven slot takes its rows from the slot
 * of the same name ending in _data, and Qt Test runs it once per row. A binding is a name with a
 * pair of byte index and value; PedalButtons keeps its bindings in order, so the comparisons
 * depend on order as well as content. A saved record is taken whole or not at all: one bad member
 * yields no profile.
 */
#include "pedal/core/pedal_devices.h"
#include "pedal/core/pedal_profile.h"

#include <QtTest>

using namespace orvalis;

// addColumn, the row stream and QFETCH carry values through Qt's meta-type system, so both types
// have to be known to it.
Q_DECLARE_METATYPE(orvalis::Json)
Q_DECLARE_METATYPE(orvalis::PedalButtons)

class TestPedalProfiles : public QObject {
    Q_OBJECT

private slots:
    void built_in_profiles();
    void new_models_data();
    void new_models();
    void only_the_pedals_of_mixed_vendors_data();
    void only_the_pedals_of_mixed_vendors();
    void keys_and_ids();
    void saved_record_data();
    void saved_record();
    void buttons_round_trip();
    void detection_message_data();
    void detection_message();
};

void TestPedalProfiles::built_in_profiles() {
    const auto& rows = PEDAL_PROFILES();
    QStringList names;
    for (const auto& r : rows)
        names << r.name;
    // The whole list is compared, so adding, renaming or moving a table row fails here until this
    // list follows.
    QCOMPARE(names, (QStringList{"RS27H/N", "RS28H/N", "RS28H (0x0218)", "RS31H/N",
                                 "OM RS Series (0x33A2)", "VEC Infinity IN-USB-2/3",
                                 "Philips ACC2310/ACC2320", "Philips ACC2330"}));

    const auto* rs28 = find_builtin_profile(0x07B4, 0x0218);
    QVERIFY(rs28);
    QCOMPARE(rs28->name, QStringLiteral("RS28H (0x0218)"));
    // The bits are 1, 2, 4 where the defaults checked below are 4, 2, 8, so a fallback to the
    // defaults would show in rewind and forward, though not in play.
    QCOMPARE(rs28->profile.buttons,
             (PedalButtons{{"rewind", {1, 1}}, {"play", {1, 2}}, {"forward", {1, 4}}}));
    QVERIFY(!rs28->profile.hid_interface);

    const auto* om = find_builtin_profile(0x33A2, 0x0293);
    QVERIFY(om);
    QCOMPARE(om->profile.buttons, DEFAULT_BUTTONS());
    QVERIFY(!find_builtin_profile(0x33A2, 0x0111));
    // Both ids must match: 0x0293 was found under 0x33A2 above, yet has no row under 0x07B4.
    QVERIFY(!find_builtin_profile(0x07B4, 0x0293));

    QCOMPARE(DEFAULT_BUTTONS(),
             (PedalButtons{{"rewind", {1, 4}}, {"play", {1, 2}}, {"forward", {1, 8}}}));
    // The same ids in decimal, as JSON has to write them: 1972 is 0x07B4 and 13218 is 0x33A2.
    QVERIFY(is_known_vid(1972));
    QVERIFY(is_known_vid(13218));
    QVERIFY(!is_known_vid(0x046d));
}

void TestPedalProfiles::new_models_data() {
    QTest::addColumn<int>("vid");
    QTest::addColumn<int>("pid");
    QTest::addColumn<QString>("name");
    QTest::addColumn<PedalButtons>("buttons");
    // Left, centre and right in the first byte; the Philips fourth pedal on bit 3.
    QTest::newRow("VEC Infinity") << 0x05f3 << 0x00ff << QStringLiteral("VEC Infinity IN-USB-2/3")
                                  << PedalButtons{
                                         {"rewind", {0, 1}}, {"play", {0, 2}}, {"forward", {0, 4}}};
    QTest::newRow("Philips ACC2310/ACC2320")
        << 0x0911 << 0x1844 << QStringLiteral("Philips ACC2310/ACC2320")
        << PedalButtons{
               {"rewind", {0, 1}}, {"play", {0, 2}}, {"forward", {0, 4}}, {"finish_next", {0, 8}}};
    QTest::newRow("Philips ACC2330")
        << 0x0911 << 0x091a << QStringLiteral("Philips ACC2330")
        << PedalButtons{
               {"rewind", {0, 1}}, {"play", {0, 2}}, {"forward", {0, 4}}, {"finish_next", {0, 8}}};
}

void TestPedalProfiles::new_models() {
    QFETCH(int, vid);
    QFETCH(int, pid);
    QFETCH(QString, name);
    QFETCH(PedalButtons, buttons);
    // The columns are int because the literals in the rows are. The ids listed there fit in 16
    // bits, so the casts lose nothing.
    const auto* row =
        find_builtin_profile(static_cast<std::uint16_t>(vid), static_cast<std::uint16_t>(pid));
    QVERIFY(row);
    QCOMPARE(row->name, name);
    QCOMPARE(row->profile.buttons, buttons);
    QVERIFY(!row->profile.hid_interface);
    QVERIFY(is_known_vid(static_cast<std::uint16_t>(vid)));
    QVERIFY(is_known_pedal(static_cast<std::uint16_t>(vid), static_cast<std::uint16_t>(pid)));
    // Saved as any profile, and read back the same: the fourth action is one more name.
    PedalProfile profile = row->profile;
    // The reading returns an optional, so it is tested before it is dereferenced. Only the buttons
    // are compared here; saved_record covers the ids.
    const auto back = PedalProfile::from_saved_record(profile.to_saved_record(name));
    QVERIFY(back);
    QCOMPARE(back->buttons, buttons);
}

void TestPedalProfiles::only_the_pedals_of_mixed_vendors_data() {
    QTest::addColumn<int>("vid");
    QTest::addColumn<int>("pid");
    QTest::addColumn<bool>("pedal");
    QTest::newRow("VEC Infinity") << 0x05f3 << 0x00ff << true;
    // The vendor id 0x05f3 is known, as new_models checks, but the product id must be a listed one
    // too. is_known_vid alone therefore does not tell a pedal from a keyboard of the same vendor.
    QTest::newRow("a VEC keyboard") << 0x05f3 << 0x0405 << false;
    QTest::newRow("Philips ACC2310") << 0x0911 << 0x1844 << true;
    QTest::newRow("Philips ACC2330") << 0x0911 << 0x091a << true;
    QTest::newRow("a Philips microphone") << 0x0911 << 0x0c1c << false;
    // For 0x07b4 and 0x33a2 the vendor id is enough, so product ids such as 0x0999 and 0x0001 are
    // accepted.
    QTest::newRow("any Olympus") << 0x07b4 << 0x0999 << true;
    QTest::newRow("any OM Digital") << 0x33a2 << 0x0001 << true;
    QTest::newRow("a mouse") << 0x046d << 0xc077 << false;
}

void TestPedalProfiles::only_the_pedals_of_mixed_vendors() {
    QFETCH(int, vid);
    QFETCH(int, pid);
    QFETCH(bool, pedal);
    QCOMPARE(is_known_pedal(static_cast<std::uint16_t>(vid), static_cast<std::uint16_t>(pid)),
             pedal);
}

void TestPedalProfiles::keys_and_ids() {
    // device_key pads each id to four lower-case digits, so 0x0001 gives 0001. hex_id drops
    // leading zeros, the form seen in the detection message.
    QCOMPARE(device_key(0x07B4, 0x0111), QStringLiteral("07b4:0111"));
    QCOMPARE(device_key(0x33A2, 0x0293), QStringLiteral("33a2:0293"));
    QCOMPARE(device_key(0x0001, 0xABCD), QStringLiteral("0001:abcd"));
    QCOMPARE(hex_id(0x07B4), QStringLiteral("0x7b4"));
    QCOMPARE(hex_id(0x0111), QStringLiteral("0x111"));
    QCOMPARE(hex_id(0), QStringLiteral("0x0"));
    QVERIFY(is_bitmask_value(1) && is_bitmask_value(128) && is_bitmask_value(256));
    // Only a positive number with a single bit set counts. 6 is 4 + 2, two bits. Zero is the trap:
    // v & (v - 1) is 0 for it just as for a power of two.
    QVERIFY(!is_bitmask_value(0) && !is_bitmask_value(6) && !is_bitmask_value(-4));
}

void TestPedalProfiles::saved_record_data() {
    QTest::addColumn<Json>("record");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<std::optional<int>>("iface");

    // 273 is 0x0111. The value 30 is 0x1e, several bits at once, so the record mixes single-bit
    // bindings with an exact one.
    const Json good = Json::parse(R"({"name": "RS28", "vid": 1972, "pid": 273,
        "buttons": {"rewind": [1, 4], "play": [1, 2], "forward": [2, 30]},
        "hid_interface": null})");
    // Works on a copy, so no row sees the change made for another.
    const auto with = [&](const char* member, const Json& value) {
        Json r = good;
        r[member] = value;
        return r;
    };
    const auto without = [&](const char* member) {
        Json r = good;
        r.erase(member);
        return r;
    };
    const std::optional<int> none;

    QTest::newRow("interface null") << good << true << none;
    QTest::newRow("interface absent") << without("hid_interface") << true << none;
    QTest::newRow("interface 2") << with("hid_interface", 2) << true << std::optional<int>(2);
    // 2.0 is a whole number and is read as interface 2, while 2.5 refuses the record. So does a
    // wrong type: only null or an absent member means that no interface is chosen.
    QTest::newRow("interface 2.0") << with("hid_interface", 2.0) << true << std::optional<int>(2);
    QTest::newRow("interface 2.5") << with("hid_interface", 2.5) << false << none;
    QTest::newRow("interface text") << with("hid_interface", "2") << false << none;
    QTest::newRow("interface true") << with("hid_interface", true) << false << none;
    QTest::newRow("no vid") << without("vid") << false << none;
    QTest::newRow("no pid") << without("pid") << false << none;
    QTest::newRow("no buttons") << without("buttons") << false << none;
    QTest::newRow("vid text") << with("vid", "1972") << false << none;
    // Ids are 16 bits, at most 65535. Cut to that size, 70000 would turn into 4464 (70000 -
    // 65536), a different product, so the range matters before any cast.
    QTest::newRow("pid too large") << with("pid", 70000) << false << none;
    QTest::newRow("vid negative") << with("vid", -1) << false << none;
    QTest::newRow("buttons a list") << with("buttons", Json::array({1, 4})) << false << none;
    // A braced pair that starts with a string becomes an object member, so this is an object whose
    // play is the list 1, 2, 3. One bad binding is enough to lose the profile.
    QTest::newRow("pair of three") << with("buttons", Json{{"play", {1, 2, 3}}}) << false << none;
    QTest::newRow("pair of texts") << with("buttons", Json{{"play", {"1", "2"}}}) << false << none;
    QTest::newRow("pair a number") << with("buttons", Json{{"play", 2}}) << false << none;
    // Input that is no object must also come back as an empty optional; an exception would fail
    // the row.
    QTest::newRow("record a list") << Json::array() << false << none;
    QTest::newRow("record null") << Json() << false << none;
}

void TestPedalProfiles::saved_record() {
    QFETCH(Json, record);
    QFETCH(bool, valid);
    QFETCH(std::optional<int>, iface);

    const auto profile = PedalProfile::from_saved_record(record);
    QCOMPARE(profile.has_value(), valid);
    // An invalid row ends here, since reading members through an empty optional is undefined.
    if (!valid)
        return;
    QCOMPARE(profile->vendor_id, std::uint16_t(0x07B4));
    QCOMPARE(profile->product_id, std::uint16_t(0x0111));
    QCOMPARE(profile->buttons,
             (PedalButtons{{"rewind", {1, 4}}, {"play", {1, 2}}, {"forward", {2, 30}}}));
    QCOMPARE(profile->hid_interface, iface);
}

void TestPedalProfiles::buttons_round_trip() {
    // set_binding replaces the pair of a name already there and appends a new name: play keeps its
    // second position, and extra goes last.
    PedalButtons buttons = DEFAULT_BUTTONS();
    set_binding(buttons, QStringLiteral("play"), {2, 0x1e});
    set_binding(buttons, QStringLiteral("extra"), {0, 1});
    QCOMPARE(find_binding(buttons, QStringLiteral("play")), std::optional<BindingPair>({2, 0x1e}));
    QVERIFY(!find_binding(buttons, QStringLiteral("none")));

    const Json json = buttons_to_json(buttons);
    // 0x1e is written as 30. The members come out in binding order, not alphabetically, and the
    // reading back below can equal the original only because that order survives.
    QCOMPARE(QString::fromStdString(json.dump()),
             QStringLiteral(R"({"rewind":[1,4],"play":[2,30],"forward":[1,8],"extra":[0,1]})"));
    QCOMPARE(buttons_from_json(json), std::optional<PedalButtons>(buttons));
}

void TestPedalProfiles::detection_message_data() {
    QTest::addColumn<std::vector<DeviceInfo>>("devices");
    QTest::addColumn<QString>("expected");

    // The vendor ids stand in numeric order: 0x33a2 comes last, though as text it would come
    // before 0x5f3.
    QTest::newRow("none")
        << std::vector<DeviceInfo>{}
        << QString::fromUtf8("Aucun périphérique détecté (VIDs : 0x5f3, 0x7b4, 0x911, 0x33a2).\n\n"
                             "Vérifiez :\n• Le câble USB du pédalier\n"
                             "• Les règles udev (Aide → Règle udev pédalier)");

    DeviceInfo rs28;
    rs28.vendor_id = 0x07B4;
    rs28.product_id = 0x0111;
    rs28.product_string = QStringLiteral("RS28 Foot Switch");
    // Here product_string stays as DeviceInfo leaves it, while blank below assigns an empty
    // string. Both must be shown as a question mark.
    DeviceInfo nameless;
    nameless.vendor_id = 0x33A2;
    nameless.product_id = 0x0293;
    DeviceInfo blank = nameless;
    blank.product_id = 0x0001;
    blank.product_string = QString();
    QTest::newRow("two, one nameless")
        << std::vector<DeviceInfo>{rs28, nameless}
        << QString::fromUtf8("2 périphérique(s) trouvé(s) :\n\n"
                             "  • RS28 Foot Switch — VID=0x7b4 PID=0x111\n"
                             "  • ? — VID=0x33a2 PID=0x293");
    QTest::newRow("empty product string")
        << std::vector<DeviceInfo>{blank}
        << QString::fromUtf8("1 périphérique(s) trouvé(s) :\n\n  • ? — VID=0x33a2 PID=0x1");
}

void TestPedalProfiles::detection_message() {
    QFETCH(std::vector<DeviceInfo>, devices);
    QFETCH(QString, expected);
    // The namespace is needed: inside the class the plain name finds this test slot, which takes
    // no argument, and hides the function under test.
    QCOMPARE(orvalis::detection_message(devices), expected);
}

// Runs with a QCoreApplication only, so no display is needed. The .moc include after it supplies
// the meta-object code for a Q_OBJECT class defined in a .cpp file.
QTEST_GUILESS_MAIN(TestPedalProfiles)
#include "tst_pedal_profiles.moc"
