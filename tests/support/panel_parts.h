/*
 * Finds the player panel's child widgets by object name and type, so that a test can read or drive
 * them without the panel exposing them. The accessors all go through named_child(), which ends the
 * program when the lookup fails, so their callers need no null check. The widgets still belong to
 * the panel, and the pointers must not outlive it.
 */
#pragma once

// The player panel's widgets by the names it gives them, for tests that look at what it shows.
#include "playback/ui/player_panel.h"
#include "playback/ui/waveform_widget.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

namespace orvalis::test {

template <typename T> T* named_child(const QObject& owner, const char* name) {
    // findChild searches the whole tree below the owner, not just direct children, and both name
    // and type must match: a QLabel named speed_box would not be found as a QComboBox.
    T* child = owner.findChild<T*>(QString::fromLatin1(name));
    // qFatal prints the message and aborts, so a renamed widget stops the whole test program here
    // instead of failing later on a null pointer.
    if (child == nullptr)
        qFatal("%s has no child %s", qPrintable(owner.objectName()), name);
    return child;
}

inline QPushButton* start_button(const PlayerPanel& p) {
    return named_child<QPushButton>(p, "start_button");
}
inline QPushButton* rewind_button(const PlayerPanel& p) {
    return named_child<QPushButton>(p, "rewind_button");
}
inline QPushButton* play_button(const PlayerPanel& p) {
    // This button's object name is accent, unlike its neighbours, whose names match their
    // accessors.
    return named_child<QPushButton>(p, "accent");
}
inline QPushButton* forward_button(const PlayerPanel& p) {
    return named_child<QPushButton>(p, "forward_button");
}
inline QPushButton* end_button(const PlayerPanel& p) {
    return named_child<QPushButton>(p, "end_button");
}
inline QLabel* position_label(const PlayerPanel& p) {
    return named_child<QLabel>(p, "position_label");
}
inline QLabel* duration_label(const PlayerPanel& p) {
    return named_child<QLabel>(p, "duration_label");
}
inline QLabel* speaker_label(const PlayerPanel& p) {
    return named_child<QLabel>(p, "speaker_label");
}
inline QLabel* speed_label(const PlayerPanel& p) {
    return named_child<QLabel>(p, "speed_label");
}
inline QLabel* pedal_label(const PlayerPanel& p) {
    return named_child<QLabel>(p, "pedal_label");
}
inline QLabel* error_label(const PlayerPanel& p) {
    return named_child<QLabel>(p, "error_label");
}
inline QSlider* seek_slider(const PlayerPanel& p) {
    return named_child<QSlider>(p, "seek_slider");
}
inline QSlider* volume_slider(const PlayerPanel& p) {
    return named_child<QSlider>(p, "volume_slider");
}
inline QComboBox* speed_box(const PlayerPanel& p) {
    return named_child<QComboBox>(p, "speed_box");
}
inline WaveformWidget* waveform_view(const PlayerPanel& p) {
    return named_child<WaveformWidget>(p, "waveform");
}

} // namespace orvalis::test
