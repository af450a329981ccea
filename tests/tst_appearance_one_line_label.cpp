// A one-line label asks for the room QLabel would ask for, under the application's style
// sheet, whatever its text, box, alignment and font, and again once any of them changes;
// what is not one line of plain text is left to QLabel.
#include "appearance/one_line_label.h"
#include "appearance/palette.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QTest>

#include <functional>

using namespace orvalis;

// Applies the same setup to a plain QLabel and a OneLineLabel in twin windows and requires the
// same hints, so the reference label supplies the expected sizes and no numbers are written down.
// The style sheet is set on the application before the first test, so it is in force for both
// labels. One test starts from a fresh pair for each row and also compares the laid-out size and
// the picture; the other keeps one pair and alters it step by step.
class TestOneLineLabel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void sizes_match_qlabel_data();
    void sizes_match_qlabel();
    void changes_are_measured_again();
};

namespace {

using Setup = std::function<void(QLabel&)>;

// Each label in a window of its own, laid out as in the program's bars.
struct Pair {
    // Members are initialised in declaration order, so the windows must stay above the labels that
    // take them as parents. The windows delete the labels.
    QWidget reference_window;
    QWidget label_window;
    QLabel* reference = new QLabel(&reference_window);
    OneLineLabel* label = new OneLineLabel(&label_window);

    explicit Pair(const Setup& setup) {
        // The cast gives the list a single element type. Setup then reaches both labels through
        // the QLabel interface.
        for (QLabel* each : {reference, static_cast<QLabel*>(label)}) {
            setup(*each);
            auto* layout = new QHBoxLayout(each->parentWidget());
            layout->addWidget(each);
            // The stretch takes the spare width, so a label keeps the width it asks for and a
            // wrong hint shows in its size.
            layout->addStretch();
        }
    }
};

} // namespace

void TestOneLineLabel::initTestCase() {
    qApp->setStyleSheet(APPLICATION_STYLESHEET);
}

void TestOneLineLabel::sizes_match_qlabel_data() {
    QTest::addColumn<Setup>("setup");
    // The returned function copies only the two pointers and runs after this one has ended, so
    // pass string literals, which live as long as the program.
    auto text = [](const char* shown, const char* name = "") {
        return Setup([=](QLabel& label) {
            label.setObjectName(QString::fromLatin1(name));
            label.setText(QString::fromUtf8(shown));
        });
    };
    QTest::newRow("plain") << text("Vitesse:");
    QTest::newRow("emoji") << text("🦶 Pédalier: non connecté");
    QTest::newRow("several emoji, status bar") << text(
        "  7 fichier(s)  |  ✅ 0 terminé(s)  |  🔵 0 en cours  |  📥 7 à faire", "file_counts");
    QTest::newRow("toolbar pedal") << text("🦶 Aucun pédalier détecté", "toolbar_pedal_label");
    QTest::newRow("folder") << text("  📂  /tmp/dictées", "folder_label");
    QTest::newRow("right to left") << text("مرحبا بالعالم");
    QTest::newRow("tab") << text("Durée\t01:34");
    // Without PlainText, QLabel's automatic format would take these tags for markup, as in the
    // "markup" row below.
    QTest::newRow("markup-like, plain") << Setup([](QLabel& label) {
        label.setTextFormat(Qt::PlainText);
        label.setText(QStringLiteral("<b>dictée</b>"));
    });
    QTest::newRow("margin and indent") << Setup([](QLabel& label) {
        label.setText(QStringLiteral("🔊"));
        label.setMargin(3);
        label.setIndent(7);
    });
    // With a frame and no indent set, QLabel indents by half the width of an "x", here from the
    // right and top edges.
    QTest::newRow("frame, default indent, right and top") << Setup([](QLabel& label) {
        label.setText(QStringLiteral("⏸ Suspendu"));
        label.setFrameStyle(QFrame::Box | QFrame::Plain);
        label.setLineWidth(2);
        label.setAlignment(Qt::AlignRight | Qt::AlignTop);
    });
    // Centred text has no edge to indent from; the contents margins add 4 + 6 = 10 to the width
    // and 2 + 3 = 5 to the height.
    QTest::newRow("centred, contents margins") << Setup([](QLabel& label) {
        label.setText(QStringLiteral("📋 Dictées"));
        label.setAlignment(Qt::AlignCenter);
        label.setContentsMargins(4, 2, 6, 3);
    });
    QTest::newRow("minimum width") << Setup([](QLabel& label) {
        label.setText(QStringLiteral("🕒"));
        label.setMinimumWidth(120);
    });
    QTest::newRow("own style sheet") << Setup([](QLabel& label) {
        label.setText(QStringLiteral("🦶 Pédalier"));
        label.setStyleSheet(QStringLiteral("padding: 3px 9px; border: 2px solid red; "
                                           "font-size: 17px; font-weight: bold;"));
    });
    QTest::newRow("no text") << Setup([](QLabel&) {});
    QTest::newRow("markup") << text("<b>gras</b> et 📂");
    QTest::newRow("two lines") << text("première\nseconde 🔵");
    QTest::newRow("word wrap") << Setup([](QLabel& label) {
        label.setWordWrap(true);
        label.setText(QStringLiteral("une phrase assez longue pour être coupée en deux ✅"));
    });
    QTest::newRow("selectable") << Setup([](QLabel& label) {
        label.setTextInteractionFlags(Qt::TextSelectableByMouse);
        label.setText(QStringLiteral("🦶 copiable"));
    });
}

void TestOneLineLabel::sizes_match_qlabel() {
    QFETCH(Setup, setup);
    Pair pair(setup);
    // The hints are read before either window is shown, so they must be right without a show
    // event.
    QCOMPARE(pair.label->sizeHint(), pair.reference->sizeHint());
    QCOMPARE(pair.label->minimumSizeHint(), pair.reference->minimumSizeHint());
    // Laid out, each is given the same room.
    for (QWidget* window : {&pair.reference_window, &pair.label_window}) {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }
    QCOMPARE(pair.label->size(), pair.reference->size());
    QCOMPARE(pair.label->grab().toImage(), pair.reference->grab().toImage());
}

void TestOneLineLabel::changes_are_measured_again() {
    Pair pair([](QLabel& label) { label.setText(QStringLiteral("🦶 —")); });
    // Reading the hint before any change gives a cached value the chance to go stale, which the
    // loop would then reveal.
    const QSize first = pair.label->sizeHint();
    const std::function<void(QLabel&)> changes[] = {
        [](QLabel& label) { label.setText(QStringLiteral("🦶 Pédalier: Olympus RS31")); },
        [](QLabel& label) {
            QFont bigger = label.font();
            bigger.setPixelSize(22);
            label.setFont(bigger);
        },
        [](QLabel& label) { label.setMargin(5); },
        [](QLabel& label) { label.setIndent(12); },
        [](QLabel& label) { label.setContentsMargins(10, 1, 10, 1); },
        [](QLabel& label) { label.setStyleSheet(QStringLiteral("padding: 0 20px;")); },
        [](QLabel& label) { label.setText(QStringLiteral("<i>penché</i>")); },
    };
    // Changes add up: the indent of 12 is measured with the longer text, the 22-pixel font and the
    // margin of 5 already in place.
    for (const auto& change : changes) {
        change(*pair.reference);
        change(*pair.label);
        QCOMPARE(pair.label->sizeHint(), pair.reference->sizeHint());
        QCOMPARE(pair.label->minimumSizeHint(), pair.reference->minimumSizeHint());
    }
    // Hints that never moved on either label would pass the loop, so the last must differ from the
    // first.
    QVERIFY(pair.label->sizeHint() != first);
}

QTEST_MAIN(TestOneLineLabel)
#include "tst_appearance_one_line_label.moc"
