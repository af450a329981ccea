// Real dictation files through the window: a folder of every listed format shows each
// one's length and its recorder's data, lengths are kept in the list file and never
// replace one it gave, and a new folder drops the old measuring.
#include "app/main_window.h"
#include "dictation/core/list_file.h"
#include "dictation/ui/dictation_table.h"
#include "support/app_fixture.h"
#include "support/audio_fixtures.h"
#include "support/panel_parts.h"
#include "support/scripted_prompter.h"
#include "support/sound_server.h"
#include "support/table_cells.h"
#include "support/test_audio.h"
#include "support/window_parts.h"

#include <sndfile.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTest>

#include <memory>

using namespace orvalis;
using test::read_file;
using test::write_file;

namespace {

constexpr int WAIT = 10000;

DictationTable* table(QWidget* window) {
    return window->findChild<DictationTable*>(QStringLiteral("dictation_table"));
}

// The text of a column on the row of the named file.
QString cell(QWidget* window, const QString& name, int column) {
    const DictationTable* t = table(window);
    for (int row = 0; row < t->rowCount(); ++row) {
        if (test::cell_text(t, row, 1) == name)
            return test::cell_text(t, row, column);
    }
    return QStringLiteral("<no row>");
}

const DictationFile* record(QWidget* window, const QString& name) {
    for (const DictationFile& file : table(window)->list()->files()) {
        if (file.filename() == name)
            return &file;
    }
    return nullptr;
}

int row_of(QWidget* window, const QString& name) {
    const DictationTable* t = table(window);
    for (int row = 0; row < t->rowCount(); ++row) {
        if (test::cell_text(t, row, 1) == name)
            return row;
    }
    return -1;
}

constexpr int AUTHOR = 3;
constexpr int LENGTH = 5;

} // namespace

class TestAppMedia : public QObject {
    Q_OBJECT

    QTemporaryDir _models; // one file of each format, copied into each test's folder
    std::unique_ptr<test::AppFixture> _fixture;

    QString model(const QString& suffix) const {
        return _models.filePath(QStringLiteral("model.") + suffix);
    }
    // A folder holding copies of the models under these names (the suffix picks the model).
    QString folder_of(const QString& name, const QStringList& files) const {
        const QString dir = _fixture->folder(name);
        for (const QString& file : files) {
            if (!QFile::copy(model(QFileInfo(file).suffix()), QDir(dir).filePath(file)))
                qFatal("cannot copy %s", qPrintable(file));
        }
        return dir;
    }

private slots:
    void initTestCase() {
        // Played through a PulseAudio daemon of the test's own, on a null sink.
        ORVALIS_SKIP_WITHOUT_SOUND_SERVER();
        QVERIFY(_models.isValid());
        if (!test::ffmpeg_available())
            QSKIP("the ffmpeg tool makes the lossy fixtures");
        QVERIFY(test::write_lossy(model("m4a"), test::Lossy::Aac, 3, 1, 16000));
        QVERIFY(test::write_lossy(model("mp3"), test::Lossy::Mp3, 3, 1, 16000));
        QVERIFY(test::write_lossy(model("ogg"), test::Lossy::Vorbis, 3, 1, 16000));
        QVERIFY(test::write_tone_wav(model("wav"), 2000));
        test::DssFixture dss;
        dss.seconds = 4.5;
        dss.comment = "Contrat Martin, urgent";
        QVERIFY(test::write_dss(model("dss"), dss));
        test::DssFixture ds2;
        ds2.ds2 = true;
        ds2.version = 6;
        ds2.author = "MMARTIN";
        ds2.length = "000105";
        QVERIFY(test::write_dss(model("ds2"), ds2));
        test::DssFixture blank = dss;
        blank.author = "                ";
        blank.comment = "";
        QVERIFY(test::write_dss(model("blank.dss"), blank));
    }

    void init() {
        _fixture = std::make_unique<test::AppFixture>();
        QVERIFY(_fixture->valid());
        _fixture->settings(R"({"general": {"author": "Claire Dubois"}})");
    }
    void cleanup() { _fixture.reset(); }

    void every_format_shows_its_length_and_recorder() {
        const QStringList names = {"a.m4a", "b.mp3", "c.ogg", "d.dss", "e.ds2", "f.wav"};
        const QString dir = folder_of(QStringLiteral("all"), names);
        QVERIFY(QFile::copy(model("blank.dss"), QDir(dir).filePath("g.dss")));
        MainWindow window;
        test::open_folder(window, dir);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (const QString& name : names + QStringList{"g.dss"})
            QTRY_VERIFY2_WITH_TIMEOUT(
                cell(&window, name, LENGTH) != QStringLiteral("00:00"),
                qPrintable(name + QLatin1Char(' ') + cell(&window, name, LENGTH)), WAIT);
        QCOMPARE(cell(&window, "a.m4a", LENGTH), QStringLiteral("00:03"));
        QCOMPARE(cell(&window, "d.dss", LENGTH), QStringLiteral("00:04"));
        QCOMPARE(cell(&window, "e.ds2", LENGTH), QStringLiteral("01:05"));
        QCOMPARE(cell(&window, "f.wav", LENGTH), QStringLiteral("00:02"));

        QCOMPARE(cell(&window, "d.dss", AUTHOR), QStringLiteral("JDUPONT"));
        QCOMPARE(cell(&window, "e.ds2", AUTHOR), QStringLiteral("MMARTIN"));
        QCOMPARE(record(&window, "d.dss")->notes, QStringLiteral("Contrat Martin, urgent"));
        // Shown in the row's tooltip, and read by assistive technologies.
        const QModelIndex named = table(&window)->model()->index(row_of(&window, "d.dss"), 1);
        QCOMPARE(named.data(Qt::ToolTipRole).toString(),
                 QStringLiteral("Commentaire : Contrat Martin, urgent"));
        QCOMPARE(named.data(Qt::AccessibleDescriptionRole).toString(),
                 QStringLiteral("Commentaire : Contrat Martin, urgent"));
        // A blank header leaves the settings' author and no notes.
        QCOMPARE(cell(&window, "g.dss", AUTHOR), QStringLiteral("Claire Dubois"));
        QVERIFY(record(&window, "g.dss")->notes.isEmpty());
        QCOMPARE(cell(&window, "b.mp3", AUTHOR), QStringLiteral("Claire Dubois"));
    }

    // Every row but the DS2 one shows a waveform; the DSS plays from its decoded image as a
    // WAV does, and the DS2 says why it cannot.
    void every_format_plays_or_says_why() {
        const QStringList names = {"a.m4a", "b.mp3", "c.ogg", "d.dss", "e.ds2", "f.wav"};
        const QString dir = folder_of(QStringLiteral("play"), names);
        MainWindow window;
        test::open_folder(window, dir);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        PlayerPanel* panel = test::player_panel(window);
        PlayerController* player = test::player_controller(window);
        for (const QString& name : names) {
            if (name.endsWith(QStringLiteral(".ds2")))
                continue;
            table(&window)->selectRow(row_of(&window, name));
            QVERIFY(test::list_settled(window));
            QTRY_VERIFY2_WITH_TIMEOUT(test::waveform_view(*panel)->samples().has_value() &&
                                          !test::waveform_view(*panel)->is_loading(),
                                      qPrintable(name), WAIT);
            QVERIFY2(!player->failure(), qPrintable(name + test::error_label(*panel)->text()));
        }

        table(&window)->selectRow(row_of(&window, "e.ds2"));
        QTRY_COMPARE_WITH_TIMEOUT(test::error_label(*panel)->text(), PlayerPanel::DS2_FAILURE,
                                  WAIT);
        QCOMPARE(player->failure()->kind, PlaybackFailure::Kind::Ds2);
        QCOMPARE(test::status_bar(window)->currentMessage(), PlayerPanel::DS2_FAILURE);
        QVERIFY(!test::play_button(*panel)->isEnabled());
        QVERIFY(!test::waveform_view(*panel)->samples().has_value());
        // A play starts at once or not at all.
        player->toggle_play();
        QCOMPARE(player->engine()->state(), PlaybackEngine::State::Stopped);

        // A play asked for while the DSS decodes starts it once it can.
        table(&window)->selectRow(row_of(&window, "d.dss"));
        QVERIFY(test::list_settled(window));
        QVERIFY(!player->failure());
        QVERIFY(test::play_button(*panel)->isEnabled());
        player->toggle_play();
        QTRY_COMPARE_WITH_TIMEOUT(player->engine()->state(), PlaybackEngine::State::Playing, WAIT);
        QTRY_VERIFY_WITH_TIMEOUT(player->engine()->position() > 300, WAIT);
        QCOMPARE(player->engine()->duration() / 1000, qint64(4));
        QVERIFY(!player->is_loading());
        // Faster, and still moving.
        player->speed_up();
        QTRY_VERIFY_WITH_TIMEOUT(player->engine()->rate() > 1.0, WAIT);
        const qint64 at = player->engine()->position();
        QTRY_VERIFY_WITH_TIMEOUT(player->engine()->position() > at + 200, WAIT);
        // A click in the waveform's middle goes to the middle.
        QTRY_VERIFY_WITH_TIMEOUT(test::waveform_view(*panel)->samples().has_value(), WAIT);
        QTest::mouseClick(test::waveform_view(*panel), Qt::LeftButton, {},
                          QPoint(test::waveform_view(*panel)->width() / 2,
                                 test::waveform_view(*panel)->height() / 2));
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(player->engine()->position() - 2250) < 700, WAIT);
        QVERIFY(!player->failure());
        QVERIFY(test::status_bar(window)->currentMessage() != PlayerPanel::DS2_FAILURE);
    }

    // The list file's lengths and recorder data stand; the lengths measured go into it at
    // the next save, here the one at close.
    void lengths_are_saved_and_never_replace_listed_ones() {
        const QString dir = folder_of(QStringLiteral("listed"), {"a.wav", "b.wav", "c.dss"});
        const auto entry = [&dir](const char* name, const char* rest) {
            return QStringLiteral(R"({"path": "%1", "created": "2025-03-14T09:26:53"%2})")
                .arg(QDir(dir).filePath(QString::fromLatin1(name)), QString::fromLatin1(rest));
        };
        const QString list = QDir(dir).filePath(ListFile::NAME());
        write_file(list, ('[' +
                          QStringList{entry("a.wav", R"(, "duration_s": 42.5)"), entry("b.wav", ""),
                                      entry("c.dss", R"(, "author": "Listed", "notes": "")")}
                              .join(',') +
                          ']')
                             .toUtf8());
        {
            MainWindow window;
            test::open_folder(window, dir);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QTRY_COMPARE_WITH_TIMEOUT(cell(&window, "b.wav", LENGTH), QStringLiteral("00:02"),
                                      WAIT);
            QTRY_COMPARE_WITH_TIMEOUT(cell(&window, "c.dss", LENGTH), QStringLiteral("00:04"),
                                      WAIT);
            QCOMPARE(cell(&window, "a.wav", LENGTH), QStringLiteral("00:42"));
            QVERIFY(record(&window, "a.wav")->duration_s == Json(42.5));
            QCOMPARE(cell(&window, "c.dss", AUTHOR), QStringLiteral("Listed"));
            QVERIFY(record(&window, "c.dss")->notes.isEmpty());
            window.close();
        }
        const ListFile::ReadResult saved = ListFile::read(list, dir);
        QVERIFY(saved.ok);
        QCOMPARE(saved.files.size(), std::size_t(3));
        QVERIFY(saved.files[0]->duration_s == Json(42.5));
        QVERIFY(saved.files[1]->duration_s == Json(2.0));
        QVERIFY(std::abs(saved.files[2]->duration_s.get<double>() - 4.5) < 0.1);
        QCOMPARE(saved.files[2]->author, QStringLiteral("Listed"));
    }

    // A header that lies (a FLAC and a DSS cut after they were written) shows its length
    // first; the one measured from the stream replaces it, and that is what is saved.
    void measured_length_replaces_a_lying_header() {
        const QString dir = _fixture->folder(QStringLiteral("cut"));
        const QString flac = QDir(dir).filePath("a.flac");
        QVERIFY(test::write_audio(flac, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 16000, 16000 * 12,
                                  [](std::int64_t f, int c) { return test::voice(f, c, 16000); }));
        QFile cut_flac(flac);
        QVERIFY(cut_flac.resize(cut_flac.size() / 2));
        const QString dss = QDir(dir).filePath("b.dss");
        test::DssFixture fixture;
        fixture.seconds = 20.0;
        QVERIFY(test::write_dss(dss, fixture));
        QFile cut_dss(dss);
        const qint64 blocks = (cut_dss.size() - 1024) / 512 / 2;
        QVERIFY(cut_dss.resize(1024 + blocks * 512));
        // 41 bytes and 264 samples at 11025 Hz a frame, in 506 bytes a block.
        const double dss_seconds = double(blocks) * 506 / 41 * 264 / 11025;
        {
            MainWindow window;
            test::open_folder(window, dir);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QTRY_COMPARE_WITH_TIMEOUT(cell(&window, "a.flac", LENGTH), QStringLiteral("00:06"),
                                      WAIT);
            QTRY_COMPARE_WITH_TIMEOUT(
                cell(&window, "b.dss", LENGTH),
                QStringLiteral("00:%1").arg(int(dss_seconds), 2, 10, QLatin1Char('0')), WAIT);
            window.close();
        }
        const ListFile::ReadResult saved =
            ListFile::read(QDir(dir).filePath(ListFile::NAME()), dir);
        QVERIFY(saved.ok);
        QCOMPARE(saved.files.size(), std::size_t(2));
        QVERIFY2(std::abs(saved.files[0]->duration_s.get<double>() - 6.0) < 0.15,
                 qPrintable(QString::number(saved.files[0]->duration_s.get<double>())));
        QVERIFY2(std::abs(saved.files[1]->duration_s.get<double>() - dss_seconds) < 0.15,
                 qPrintable(QString::number(saved.files[1]->duration_s.get<double>())));
    }

    void added_files_get_their_length() {
        const QString dir = folder_of(QStringLiteral("base"), {"a.wav"});
        const QString other = folder_of(QStringLiteral("other"), {"x.dss"});
        test::ScriptedPrompter dialogs;
        MainWindow window(&dialogs);
        test::open_folder(window, dir);
        dialogs.files = {QDir(other).filePath(QStringLiteral("x.dss"))};
        test::trigger(window, "add_files");
        // Shown as a file of another folder.
        const QString x = QStringLiteral("↗ x.dss  (%1)").arg(QDir::toNativeSeparators(other));
        QTRY_COMPARE_WITH_TIMEOUT(cell(&window, x, LENGTH), QStringLiteral("00:04"), WAIT);
        QCOMPARE(cell(&window, x, AUTHOR), QStringLiteral("JDUPONT"));
        QTRY_COMPARE_WITH_TIMEOUT(cell(&window, "a.wav", LENGTH), QStringLiteral("00:02"), WAIT);
    }

    // The first folder's records get no length once another folder is shown.
    void new_folder_drops_the_old_measuring() {
        QStringList many;
        for (int i = 0; i < 200; ++i)
            many << QStringLiteral("%1.wav").arg(i, 3, 10, QLatin1Char('0'));
        const QString first = folder_of(QStringLiteral("first"), many);
        const QString second = folder_of(QStringLiteral("second"), {"z.dss"});
        MainWindow window;
        test::open_folder(window, first);
        const DictationList old = table(&window)->list()->snapshot();
        QCOMPARE(old.size(), std::size_t(200));
        test::open_folder(window, second);
        // Lengths come in the order they were asked for: any of the first folder's would
        // have come before this one.
        QTRY_COMPARE_WITH_TIMEOUT(cell(&window, "z.dss", LENGTH), QStringLiteral("00:04"), WAIT);
        // Nothing of the first folder's is listed to be given a length.
        for (const auto& file : old)
            QVERIFY(!table(&window)->list()->contains(file->path));
    }
};

QTEST_MAIN(TestAppMedia)
#include "tst_app_media.moc"
