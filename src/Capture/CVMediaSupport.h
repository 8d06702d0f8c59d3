#pragma once

#include <QStringList>

#include <functional>

// Whether Qt Multimedia can really play or record on this machine. Its
// GStreamer backend crashes when it makes a player whose elements are not
// installed, so nothing makes a QMediaPlayer or a QAudioSource without asking here.
namespace CVMediaSupport {

bool canPlayMovies();
bool canRecordSound();

// The GStreamer elements a player needs that this machine lacks (empty where
// playback works, or where Qt uses another backend).
QStringList missingPlaybackElements();

// Tests replace the checks; an empty function restores the real one.
void setPlaybackCheck(std::function<bool()> check);
void setRecordingCheck(std::function<bool()> check);

} // namespace CVMediaSupport
