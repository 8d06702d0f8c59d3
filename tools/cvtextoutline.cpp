// cvtextoutline IN.txt OUT.cv3: makes a native outline from tab-indented text
// (one row a line; leading tabs give the level; a line "> text" under a row is
// its note). Writes the help documents and the built-in template; a
// developer's tool, not installed.
#include "Model/CVColumn.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Varn/Base/VBStartup.h"
#include "XML/CVXMLExporter.h"

#include <QFile>
#include <QGuiApplication>
#include <QList>

#include <cstdio>

// Reads the whole input, builds the outline in one pass over the lines and exports it. Depth is
// tracked by a stack of the latest row at each level, so a row needs only its tab count to find
// its parent.
int main(int argc, char **argv)
{
    // Must be set before QGuiApplication is made, which picks its platform then; a value already
    // in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    VBStartup::runLoadHooks();
    const QStringList arguments = app.arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: cvtextoutline IN.txt OUT.cv3\n");
        return 1;
    }
    QFile in(arguments.at(1));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cvtextoutline: cannot read %s\n", qPrintable(arguments.at(1)));
        return 1;
    }
    auto outline = platform::make<CVOutline>(nullptr);
    CVOutline *o = outline.get();
    // Readable at a glance: one wide column of text.
    o->outlineColumn()->setWidth(560);
    // parents[n] is the parent for a row with n tabs; the root stays at index 0.
    QList<CVItem *> parents{o->rootItem()};
    CVItem *last = nullptr;
    const QStringList lines = QString::fromUtf8(in.readAll()).split(u'\n');
    for (const QString &raw : lines) {
        QString line = raw;
        if (line.endsWith(u'\r'))
            line.chop(1);
        int level = 0;
        while (level < line.size() && line.at(level) == u'\t')
            ++level;
        const QString text = line.mid(level);
        // Also drops the empty piece that split leaves after a final newline.
        if (text.isEmpty())
            continue;
        // The note's own tabs don't matter: it goes to the row made last, and a second note line
        // replaces the first. Before the first row such a line becomes a row itself.
        if (text.startsWith(QLatin1String("> ")) && last) {
            last->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(text.mid(2))), o->noteColumn());
            continue;
        }
        // A row can go only one level below the row before it: after "A" and a line with one tab,
        // a line with four tabs is cut to level 2.
        level = std::min<int>(level, int(parents.size()) - 1);
        parents.resize(level + 1);
        platform::Ref<CVItem> item = o->newItem();
        parents.last()->addChildItem(item.get());
        parents.last()->setIsExpanded(true);
        item->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(text)), o->outlineColumn());
        parents << item.get();
        last = item.get();
    }
    o->cancelQueuedNotifications();
    CVXMLExporter exporter(o, CVXMLExporter::SaveAsOperation);
    QString error;
    platform::Ref<platform::FileWrapper> output = exporter.writeToFileWrapper();
    if (!output || !output->writeToFileAtomicallyUpdateFilenames(arguments.at(2), true, false, &error)) {
        std::fprintf(stderr, "cvtextoutline: cannot write %s: %s\n", qPrintable(arguments.at(2)), qPrintable(error));
        return 1;
    }
    return 0;
}
