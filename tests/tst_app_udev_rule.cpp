// The pedal access rule installed by the package is the one the help dialog shows, narrowed
// to the known pedal products and with access for the logged-in user added, so the two never
// tell different stories and the vendors' other devices keep their usual treatment.
#include "app/help_texts.h"
#include "pedal/core/pedal_devices.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

using namespace orvalis;

namespace {

const QString UACCESS = QStringLiteral(", TAG+=\"uaccess\"");

QStringList rule_file_lines() {
    QFile file(QStringLiteral(ORVALIS_UDEV_RULES_FILE));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The lines of the help text between its two box-drawing rules: the file's content.
QStringList help_rule_lines() {
    const QStringList lines = device_help_text(Platform::Linux).split(QLatin1Char('\n'));
    QList<int> rules;
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith(QChar(0x2500)))
            rules.append(i);
    if (rules.size() != 2)
        return {};
    return lines.mid(rules[0] + 1, rules[1] - rules[0] - 1);
}

bool is_rule(const QString& line) {
    return !line.isEmpty() && !line.startsWith(QLatin1Char('#'));
}

QString four_hex(std::uint16_t id) {
    return QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0'));
}

// The help's rules, each vendor line made into one line per built-in pedal of that vendor.
QStringList expected_rules() {
    const QRegularExpression vendor_match(QStringLiteral("ATTRS\\{idVendor\\}==\"([0-9a-f]{4})\""));
    QStringList rules;
    for (const QString& line : help_rule_lines()) {
        if (!is_rule(line))
            continue;
        const QRegularExpressionMatch m = vendor_match.match(line);
        if (!m.hasMatch())
            return {};
        // A vendor that makes other devices too is named with each pedal already.
        if (line.contains(QLatin1String("ATTRS{idProduct}=="))) {
            rules.append(line.startsWith(QLatin1String("SUBSYSTEM==\"hidraw\"")) ? line + UACCESS
                                                                                 : line);
            continue;
        }
        for (const BuiltinPedalProfile& row : PEDAL_PROFILES()) {
            if (four_hex(row.profile.vendor_id) != m.captured(1))
                continue;
            QString rule = line;
            rule.insert(
                m.capturedEnd(),
                QStringLiteral(", ATTRS{idProduct}==\"%1\"").arg(four_hex(row.profile.product_id)));
            if (rule.startsWith(QLatin1String("SUBSYSTEM==\"hidraw\"")))
                rule += UACCESS;
            rules.append(rule);
        }
    }
    return rules;
}

} // namespace

class TestUdevRule : public QObject {
    Q_OBJECT

private slots:
    void file_holds_the_help_text_rules_per_product();
    void only_known_pedals_get_access_data();
    void only_known_pedals_get_access();
    void uaccess_rule_is_ordered_before_seat_late();
    void help_gives_every_built_in_pedal_access_data();
    void help_gives_every_built_in_pedal_access();
    void help_asks_for_a_new_login();
};

void TestUdevRule::file_holds_the_help_text_rules_per_product() {
    const QStringList help = help_rule_lines();
    QVERIFY(!help.isEmpty());
    const QStringList expected = expected_rules();
    QVERIFY(!expected.isEmpty());
    const QStringList file = rule_file_lines();
    // The help names the vendors of its own rules; the package adds the pedals of vendors it
    // leaves out, and nothing else.
    const QRegularExpression vendor_match(QStringLiteral("ATTRS\\{idVendor\\}==\"([0-9a-f]{4})\""));
    const QString help_text = help.join(QLatin1Char('\n'));
    QStringList rules;
    for (const QString& line : file) {
        if (!is_rule(line))
            continue;
        const QString vendor = vendor_match.match(line).captured(1);
        QVERIFY2(!vendor.isEmpty(), qPrintable(line));
        if (help_text.contains(QStringLiteral("\"%1\"").arg(vendor))) {
            rules.append(line);
            continue;
        }
        bool built_in = false;
        for (const BuiltinPedalProfile& row : PEDAL_PROFILES()) {
            built_in =
                built_in ||
                line.contains(
                    QStringLiteral("ATTRS{idVendor}==\"%1\", ATTRS{idProduct}==\"%2\"")
                        .arg(four_hex(row.profile.vendor_id), four_hex(row.profile.product_id)));
        }
        QVERIFY2(built_in, qPrintable(line));
    }
    QCOMPARE(rules, expected);
    // The help's comments come along, in order.
    qsizetype at = 0;
    for (const QString& line : help) {
        if (!line.startsWith(QLatin1Char('#')))
            continue;
        at = file.indexOf(line, at);
        QVERIFY2(at >= 0, qPrintable(line));
    }
}

void TestUdevRule::only_known_pedals_get_access_data() {
    QTest::addColumn<QString>("vendor");
    QTest::addColumn<QString>("product");
    for (const BuiltinPedalProfile& row : PEDAL_PROFILES())
        QTest::newRow(qPrintable(row.name))
            << four_hex(row.profile.vendor_id) << four_hex(row.profile.product_id);
}

void TestUdevRule::only_known_pedals_get_access() {
    QFETCH(QString, vendor);
    QFETCH(QString, product);
    const QString ids =
        QStringLiteral("ATTRS{idVendor}==\"%1\", ATTRS{idProduct}==\"%2\", ").arg(vendor, product);
    const QString hidraw = QStringLiteral("SUBSYSTEM==\"hidraw\", ") + ids +
                           QStringLiteral("MODE=\"0660\", GROUP=\"plugdev\"") + UACCESS;
    const QString input = QStringLiteral("SUBSYSTEM==\"input\", ") + ids +
                          QStringLiteral("ENV{LIBINPUT_IGNORE_DEVICE}=\"1\"");
    const QStringList file = rule_file_lines();
    QCOMPARE(file.count(hidraw), 1);
    QCOMPARE(file.count(input), 1);
    for (const QString& line : file) {
        if (!is_rule(line))
            continue;
        // A vendor's other devices (its recorders, a keyboard) are left alone.
        QVERIFY2(line.contains(QLatin1String("ATTRS{idProduct}==")), qPrintable(line));
        // A pedal node writable by every local account is what the group rule avoids.
        QVERIFY2(!line.contains(QRegularExpression(QStringLiteral("MODE=\"0\\d\\d[2367]\""))),
                 qPrintable(line));
    }
}

void TestUdevRule::uaccess_rule_is_ordered_before_seat_late() {
    // systemd turns the uaccess tag into an ACL in 73-seat-late.rules; a rule file sorted
    // after it sets the tag too late and the logged-in user gets no access.
    const QString name = QFileInfo(QStringLiteral(ORVALIS_UDEV_RULES_FILE)).fileName();
    QVERIFY2(name < QLatin1String("73-seat-late.rules"), qPrintable(name));
    QVERIFY(name.endsWith(QLatin1String(".rules")));
}

void TestUdevRule::help_gives_every_built_in_pedal_access_data() {
    only_known_pedals_get_access_data();
}

void TestUdevRule::help_gives_every_built_in_pedal_access() {
    // From a source install the help's rule is the only one there is.
    QFETCH(QString, vendor);
    QFETCH(QString, product);
    const QString vendor_rule = QStringLiteral("ATTRS{idVendor}==\"%1\", ").arg(vendor);
    int hidraw = 0;
    int input = 0;
    for (const QString& line : help_rule_lines()) {
        if (!line.contains(vendor_rule))
            continue;
        if (line.contains(QLatin1String("ATTRS{idProduct}==")) &&
            !line.contains(QStringLiteral("ATTRS{idProduct}==\"%1\"").arg(product)))
            continue;
        hidraw += line.startsWith(QLatin1String("SUBSYSTEM==\"hidraw\"")) &&
                  line.contains(QLatin1String("GROUP=\"plugdev\""));
        input += line.startsWith(QLatin1String("SUBSYSTEM==\"input\""));
    }
    QCOMPARE(hidraw, 1);
    QCOMPARE(input, 1);
}

void TestUdevRule::help_asks_for_a_new_login() {
    // A new group counts only from the next login: replugging or restarting udev is not enough.
    const QStringList lines = device_help_text(Platform::Linux).split(QLatin1Char('\n'));
    const qsizetype join = lines.indexOf(QStringLiteral("  sudo usermod -aG plugdev $USER"));
    QVERIFY(join > 0);
    const QString after = lines.mid(join + 1).join(QLatin1Char(' '));
    QVERIFY2(after.contains(QLatin1String("session")) &&
                 after.contains(QLatin1String("reconnectez-vous")),
             qPrintable(after));
    QVERIFY2(!after.contains(QLatin1String("redémarrez")), qPrintable(after));
}

QTEST_MAIN(TestUdevRule)
#include "tst_app_udev_rule.moc"
