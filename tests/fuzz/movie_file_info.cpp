// Reads arbitrary bytes as the header of a movie file.
#include "Extensions/MovieExtensions.h"

#include <cstdio>
#include <cstdlib>

// Reads the input as a movie header and aborts on a negative width or height, or on a size other
// than zero by zero for something not a movie.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    const ext::MovieFileInfo info = ext::movieFileInfo(QByteArray(reinterpret_cast<const char *>(data), int(size)));
    if (info.movieSize.width() < 0 || info.movieSize.height() < 0 || (!info.isMovie && !info.movieSize.isNull())) {
        std::fprintf(stderr, "movie_file_info: impossible answer\n");
        std::abort();
    }
    return 0;
}
