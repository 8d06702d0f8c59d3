// Reads arbitrary bytes as a QuickTime movie; whatever reads must give sound
// data only from inside the file, and never take long or much memory.
#include "Capture/CVMovieBoxReader.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const std::optional<CVMovieBoxReader::Movie> movie = CVMovieBoxReader::read(bytes, &error);
    if (!movie) {
        if (error.isEmpty()) {
            std::fprintf(stderr, "movie_boxes: refused without a reason\n");
            std::abort();
        }
        return 0;
    }
    for (const CVMovieBoxReader::Track &track : movie->tracks) {
        const std::optional<QByteArray> sound = CVMovieBoxReader::soundData(bytes, track);
        if (sound && sound->size() > CVMovieBoxReader::MaximumSoundData) {
            std::fprintf(stderr, "movie_boxes: sound data beyond its bound\n");
            std::abort();
        }
    }
    return 0;
}
