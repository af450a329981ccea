// Writes the generated seeds of the fuzz targets into a corpus folder (fuzz/corpus by
// scripts/fuzz_seeds.sh): for every reader, a small file of each format it takes, made here
// from generated audio (libsndfile, the ffmpeg tool, the DSS writer of the tests). Their
// names start with "gen_"; seeds written by hand, and inputs a fuzzer found, are left alone.
//
//   make_fuzz_seeds CORPUS_FOLDER
#include "dictation/core/dictation_file.h"
#include "dictation/core/list_file.h"
#include "support/audio_fixtures.h"
#include "support/test_audio.h"
#include "support/test_files.h"

#include <sndfile.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>

using namespace orvalis;
using namespace orvalis::test;

namespace {

constexpr int RATE = 8000;

QTemporaryDir* scratch() {
    static QTemporaryDir dir;
    return &dir;
}

// Under a second of voice: small seeds mutate faster.
bool source_wav(const QString& path, double seconds, int channels = 1) {
    return write_audio(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, channels, RATE,
                       static_cast<std::int64_t>(seconds * RATE),
                       [](std::int64_t f, int c) { return voice(f, c, RATE); });
}

bool ffmpeg(const QStringList& args, const QString& out) {
    const QString wav = scratch()->filePath(QStringLiteral("source.wav"));
    if (!source_wav(wav, 0.6))
        return false;
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
            QStringList{"-hide_banner", "-loglevel", "error", "-y", "-i", wav, "-map_metadata",
                        "-1", "-fflags", "+bitexact", "-flags:a", "+bitexact"} +
                args + QStringList{out});
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

int failures = 0;

void note(const QString& file, bool ok) {
    std::printf("%s %s (%lld bytes)\n", ok ? "wrote" : "FAILED", qPrintable(file),
                ok ? static_cast<long long>(QFileInfo(file).size()) : 0LL);
    if (!ok)
        ++failures;
}

void waveform_seeds(const QDir& dir) {
    const auto at = [&dir](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    struct Lossy {
        const char* name;
        QStringList args;
    };
    // Each codec the waveform's readers take; the fuzz target hands every input over as a
    // .wav, so the containers are found from their bytes, as for a misnamed dictation.
    const Lossy lossy[] = {
        {"gen_cbr.mp3", {"-c:a", "libmp3lame", "-b:a", "16k"}},
        {"gen_vbr_no_xing.mp3", {"-c:a", "libmp3lame", "-q:a", "6", "-write_xing", "0"}},
        {"gen_aac.m4a", {"-c:a", "aac", "-b:a", "16k"}},
        {"gen_opus.ogg", {"-c:a", "libopus", "-b:a", "8k"}},
        {"gen_vorbis.ogg", {"-c:a", "libvorbis", "-q:a", "0"}},
        {"gen_ima_adpcm.wav", {"-c:a", "adpcm_ima_wav"}},
        {"gen_ms_adpcm.wav", {"-c:a", "adpcm_ms"}},
        {"gen_gsm.wav", {"-c:a", "libgsm_ms", "-ar", "8000"}},
        {"gen_alaw.wav", {"-c:a", "pcm_alaw"}},
        {"gen_u8.wav", {"-c:a", "pcm_u8"}},
        {"gen_mp3_in.wav", {"-c:a", "libmp3lame", "-b:a", "16k", "-f", "wav"}},
    };
    for (const Lossy& l : lossy) {
        QString out = at(l.name);
        // The ffmpeg tool picks the container from the name: MP3 inside WAV is asked for.
        note(out, ffmpeg(l.args, out));
    }
    test::DssFixture sp;
    sp.seconds = 0.5;
    note(at("gen_sp.dss"), write_dss(at("gen_sp.dss"), sp));
    test::DssFixture lp;
    lp.codec = 2;
    lp.version = 3;
    lp.seconds = 0.5;
    lp.seed = 7;
    note(at("gen_lp.dss"), write_dss(at("gen_lp.dss"), lp));
    note(at("gen_stereo.flac"),
         write_audio(at("gen_stereo.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, RATE, RATE / 2,
                     [](std::int64_t f, int c) { return voice(f, c, RATE); }));
}

void dss_header_seeds(const QDir& dir) {
    const auto at = [&dir](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    for (const int version : {2, 3, 6, 8}) {
        test::DssFixture f;
        f.version = version;
        f.seconds = 0.2;
        f.comment = "Contrat Martin";
        const QByteArray name = "gen_sp_v" + QByteArray::number(version) + ".dss";
        note(at(name.constData()), write_dss(at(name.constData()), f));
    }
    test::DssFixture lp;
    lp.codec = 2;
    lp.seconds = 0.2;
    note(at("gen_lp_v2.dss"), write_dss(at("gen_lp_v2.dss"), lp));
    test::DssFixture ds2;
    ds2.ds2 = true;
    ds2.version = 6;
    ds2.length = "000105";
    note(at("gen_v6.ds2"), write_dss(at("gen_v6.ds2"), ds2));
}

// List files as the Linux and the Windows rules write them (the latter with CRLF line ends).
void list_file_seeds(const QDir& dir) {
    DictationList files;
    auto a = std::make_shared<DictationFile>(QStringLiteral("/dictées/a.wav"));
    a->author = QStringLiteral("Hélène");
    a->duration_s = 12.5;
    a->status = DictationStatus::DONE;
    files.push_back(a);
    files.push_back(std::make_shared<DictationFile>(QStringLiteral("/dictées/b.dss")));
    for (const auto& [name, platform] :
         {std::pair{"gen_linux.json", Platform::Linux}, {"gen_windows.json", Platform::Windows}}) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        note(path, write_file(path, ListFile::encode(files, platform)));
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds CORPUS_FOLDER\n");
        return 2;
    }
    if (!ffmpeg_available()) {
        std::fprintf(stderr, "the ffmpeg tool is needed\n");
        return 2;
    }
    const QDir corpus(QString::fromLocal8Bit(argv[1]));
    const auto folder = [&corpus](const char* name) {
        const QString path = corpus.filePath(QString::fromLatin1(name));
        QDir().mkpath(path);
        return QDir(path);
    };
    waveform_seeds(folder("playback_waveform"));
    dss_header_seeds(folder("playback_dss_header"));
    list_file_seeds(folder("dictation_list_file"));
    return failures == 0 ? 0 : 1;
}
