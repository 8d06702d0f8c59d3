// xmlpass FILE: one bare QXmlStreamReader pass over FILE, touching every
// token's names and text, as the benchmarks' baseline does, for
// whole-process comparisons with cvconvert. A developer's tool; not installed.
#include <QFile>
#include <QXmlStreamReader>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: xmlpass FILE\n");
        return 1;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "xmlpass: cannot read %s\n", argv[1]);
        return 1;
    }
    const QByteArray data = file.readAll();
    QXmlStreamReader reader(data);
    qsizetype characters = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        characters += reader.text().size() + reader.qualifiedName().size();
        const QXmlStreamAttributes attributes = reader.attributes(); // const: no detached copy
        for (const QXmlStreamAttribute &attribute : attributes)
            characters += attribute.value().size();
    }
    if (reader.hasError()) {
        std::fprintf(stderr, "xmlpass: %s\n", qPrintable(reader.errorString()));
        return 1;
    }
    std::printf("%lld characters\n", (long long)characters);
    return 0;
}
