#pragma once

#include <QMetaType>
#include <QString>
#include <QtGlobal>

namespace orvalis {

// Why a file does not play, as the engine classifies FFmpeg's errors and the output's; the
// French text is made from it at the last step, FFmpeg's own words kept beside it.
struct PlaybackFailure {
    enum class Kind {
        Empty,      // no byte at all
        NotAudio,   // FFmpeg finds no audio stream in it
        Unreadable, // the file cannot be opened or read
        NoDecoder,  // an audio stream FFmpeg has no decoder for
        Damaged,    // the stream breaks off with a decoding error
        Cut,        // the data ends before the length the file announces
        NoOutput,   // no audio output to play on
        Ds2,        // DSS Pro, which no free decoder reads
        Unfinished, // an MP4/M4A whose recording stopped before its index was written
    };

    Kind kind = Kind::NotAudio;
    // Where the data ends, for Cut.
    qint64 cut_ms = 0;
    // FFmpeg's (or the output's) own words, for the tooltip; may be empty.
    QString detail;

    // "Lecture impossible : …", as the panel shows it.
    QString text() const;

    bool operator==(const PlaybackFailure& other) const {
        return kind == other.kind && cut_ms == other.cut_ms && detail == other.detail;
    }
};

} // namespace orvalis

Q_DECLARE_METATYPE(orvalis::PlaybackFailure)
