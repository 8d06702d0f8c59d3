// cvfixture ROWS OUT [--compressed|--opml]: writes the shared generated outline of
// ROWS rows (see tests/support/OutlineFixture.h) to OUT, for whole-process
// measurements of cvconvert; with --opml the generated OPML file of that many
// rows instead (tests/support/ForeignFixture.h). A developer's tool; not installed.
#include "support/ForeignFixture.h"
#include "support/OutlineFixture.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    const bool opml = argc == 4 && std::strcmp(argv[3], "--opml") == 0;
    if (argc < 3 || argc > 4 || (argc == 4 && !opml && std::strcmp(argv[3], "--compressed") != 0)) {
        std::fprintf(stderr, "usage: cvfixture ROWS OUT [--compressed|--opml]\n");
        return 1;
    }
    const long long rows = std::atoll(argv[1]);
    if (rows <= 0) {
        std::fprintf(stderr, "cvfixture: ROWS must be positive\n");
        return 1;
    }
    const QByteArray data = opml ? corvel::foreignfixture::opml(corvel::foreignfixture::rows(rows))
                                 : corvel::fixture::outlineXML(rows, argc == 4 ? corvel::fixture::Compression::Gzip
                                                                               : corvel::fixture::Compression::Flat);
    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size()) {
        std::fprintf(stderr, "cvfixture: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
