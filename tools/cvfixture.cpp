// cvfixture ROWS OUT [--compressed] [--rich] [--opml|--text|--rtf]: writes the
// shared generated outline of ROWS rows (see tests/support/OutlineFixture.h) to
// OUT, for whole-process measurements; --rich adds styled runs and deep branches;
// with --opml the generated OPML file of that many rows instead, with --text
// the same rows as tab-indented UTF-8 text, with --rtf as a word processor's
// RTF, a paragraph a row (tests/support/ForeignFixture.h).
// A developer's tool; not installed.
#include "support/ForeignFixture.h"
#include "support/OutlineFixture.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    bool compressed = false, rich = false, opml = false, text = false, rtf = false, bad = argc < 3;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--compressed") == 0)
            compressed = true;
        else if (std::strcmp(argv[i], "--rich") == 0)
            rich = true;
        else if (std::strcmp(argv[i], "--opml") == 0)
            opml = true;
        else if (std::strcmp(argv[i], "--text") == 0)
            text = true;
        else if (std::strcmp(argv[i], "--rtf") == 0)
            rtf = true;
        else
            bad = true;
    }
    if (bad) {
        std::fprintf(stderr, "usage: cvfixture ROWS OUT [--compressed] [--rich] [--opml|--text|--rtf]\n");
        return 1;
    }
    const long long rows = std::atoll(argv[1]);
    if (rows <= 0) {
        std::fprintf(stderr, "cvfixture: ROWS must be positive\n");
        return 1;
    }
    const QByteArray data = opml ? corvel::foreignfixture::opml(corvel::foreignfixture::rows(rows))
                            : text ? corvel::foreignfixture::tabbedText(corvel::foreignfixture::rows(rows)).toUtf8()
                            : rtf  ? corvel::foreignfixture::rtf(corvel::foreignfixture::rows(rows))
                                 : corvel::fixture::outlineXML(
                                       rows, compressed ? corvel::fixture::Compression::Gzip : corvel::fixture::Compression::Flat,
                                       rich ? corvel::fixture::Shape::Rich : corvel::fixture::Shape::Plain);
    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size()) {
        std::fprintf(stderr, "cvfixture: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
