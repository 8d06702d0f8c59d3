// cvfixture ROWS OUT [--compressed]: writes the shared generated outline of
// ROWS rows (see tests/support/OutlineFixture.h) to OUT, for whole-process
// measurements of cvconvert. A developer's tool; not installed.
#include "support/OutlineFixture.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc < 3 || argc > 4 || (argc == 4 && std::strcmp(argv[3], "--compressed") != 0)) {
        std::fprintf(stderr, "usage: cvfixture ROWS OUT [--compressed]\n");
        return 1;
    }
    const long long rows = std::atoll(argv[1]);
    if (rows <= 0) {
        std::fprintf(stderr, "cvfixture: ROWS must be positive\n");
        return 1;
    }
    const QByteArray data = corvel::fixture::outlineXML(
        rows, argc == 4 ? corvel::fixture::Compression::Gzip : corvel::fixture::Compression::Flat);
    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size()) {
        std::fprintf(stderr, "cvfixture: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
