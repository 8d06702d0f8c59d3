#pragma once

#include <QByteArray>
#include <QSizeF>
#include <QString>

// What the system needs to know of a movie file before anything plays it:
// whether it is a movie (or sound) container at all, and the natural size of
// its picture. Read from the container's own headers, so it answers at once,
// the same on every machine, and never runs a decoder on foreign bytes.
namespace ext {

struct MovieFileInfo {
    bool isMovie = false; // a container the player takes (sound-only counts)
    QSizeF movieSize{0, 0}; // the picture's natural size; zero for sound only
    QString container;    // "quicktime", "avi", "mpeg", "matroska", "ogg", "wave", "mp3", "flac", "aiff"
};

// The header bytes to read from a file for movieFileInfo (the first megabyte).
constexpr qint64 MovieHeaderBytes = 1 << 20;

MovieFileInfo movieFileInfo(const QByteArray &header);
MovieFileInfo movieFileInfoOfFile(const QString &path);

} // namespace ext
