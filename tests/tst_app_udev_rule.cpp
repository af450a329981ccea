// The pedal access rule installed by the package is the one the help dialog shows, with
// access for the logged-in user added, so the two never tell different stories.
#include "app/help_texts.h"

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

} // namespace

class TestUdevRule : public QObject {
    Q_OBJECT

private slots:
    void file_holds_the_help_text_rules();
    void only_group_and_seat_user_get_access_data();
    void only_group_and_seat_user_get_access();
    void products_of_mixed_vendors_get_access_data();
    void products_of_mixed_vendors_get_access();
    void uaccess_rule_is_ordered_before_seat_late();
};

void TestUdevRule::file_holds_the_help_text_rules() {
    const QStringList help = help_rule_lines();
    QVERIFY(!help.isEmpty());
    QStringList expected;
    for (const QString& line : help)
        expected.append(line.startsWith(QLatin1String("SUBSYSTEM==\"hidraw\"")) ? line + UACCESS
                                                                                : line);
    const QStringList file = rule_file_lines();
    const int start = file.indexOf(expected.first());
    QVERIFY2(start >= 0, qPrintable(expected.first()));
    QCOMPARE(file.mid(start, expected.size()), expected);
    // Above the rules only comments and blank lines: nothing the help leaves out.
    for (const QString& line : file.mid(0, start))
        QVERIFY2(line.isEmpty() || line.startsWith(QLatin1Char('#')), qPrintable(line));
    // Below them only the pedals of the vendors that make other devices too, each named by
    // its product.
    for (const QString& line : file.mid(start + expected.size())) {
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        QVERIFY2(line.contains(QLatin1String("ATTRS{idProduct}==")), qPrintable(line));
        QVERIFY2(line.contains(QLatin1String("\"05f3\"")) ||
                     line.contains(QLatin1String("\"0911\"")),
                 qPrintable(line));
    }
}

void TestUdevRule::products_of_mixed_vendors_get_access_data() {
    QTest::addColumn<QString>("vendor");
    QTest::addColumn<QString>("product");
    QTest::newRow("VEC Infinity") << QStringLiteral("05f3") << QStringLiteral("00ff");
    QTest::newRow("Philips ACC2310/ACC2320") << QStringLiteral("0911") << QStringLiteral("1844");
    QTest::newRow("Philips ACC2330") << QStringLiteral("0911") << QStringLiteral("091a");
}

void TestUdevRule::products_of_mixed_vendors_get_access() {
    QFETCH(QString, vendor);
    QFETCH(QString, product);
    const QString ids =
        QStringLiteral("ATTRS{idVendor}==\"%1\", ATTRS{idProduct}==\"%2\", ").arg(vendor, product);
    const QStringList file = rule_file_lines();
    QCOMPARE(file.count(QStringLiteral("SUBSYSTEM==\"hidraw\", ") + ids +
                        QStringLiteral("MODE=\"0660\", GROUP=\"plugdev\"") + UACCESS),
             1);
    QCOMPARE(file.count(QStringLiteral("SUBSYSTEM==\"input\", ") + ids +
                        QStringLiteral("ENV{LIBINPUT_IGNORE_DEVICE}=\"1\"")),
             1);
    // The help keeps its rules for the vendors it names; the package adds these.
    QVERIFY(!device_help_text(Platform::Linux).contains(vendor));
}

void TestUdevRule::only_group_and_seat_user_get_access_data() {
    QTest::addColumn<QString>("vendor");
    QTest::newRow("Olympus") << QStringLiteral("07b4");
    QTest::newRow("OM Digital") << QStringLiteral("33a2");
}

void TestUdevRule::only_group_and_seat_user_get_access() {
    QFETCH(QString, vendor);
    const QString hidraw = QStringLiteral("SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"%1\", "
                                          "MODE=\"0660\", GROUP=\"plugdev\"")
                               .arg(vendor) +
                           UACCESS;
    const QString input = QStringLiteral("SUBSYSTEM==\"input\", ATTRS{idVendor}==\"%1\", "
                                         "ENV{LIBINPUT_IGNORE_DEVICE}=\"1\"")
                              .arg(vendor);
    const QStringList file = rule_file_lines();
    QCOMPARE(file.count(hidraw), 1);
    QCOMPARE(file.count(input), 1);
    // A pedal node writable by every local account is what the group rule avoids.
    for (const QString& line : file)
        if (!line.startsWith(QLatin1Char('#')))
            QVERIFY2(!line.contains(QRegularExpression(QStringLiteral("MODE=\"0\\d\\d[2367]\""))),
                     qPrintable(line));
}

void TestUdevRule::uaccess_rule_is_ordered_before_seat_late() {
    // systemd turns the uaccess tag into an ACL in 73-seat-late.rules; a rule file sorted
    // after it sets the tag too late and the logged-in user gets no access.
    const QString name = QFileInfo(QStringLiteral(ORVALIS_UDEV_RULES_FILE)).fileName();
    QVERIFY2(name < QLatin1String("73-seat-late.rules"), qPrintable(name));
    QVERIFY(name.endsWith(QLatin1String(".rules")));
}

QTEST_MAIN(TestUdevRule)
#include "tst_app_udev_rule.moc"
