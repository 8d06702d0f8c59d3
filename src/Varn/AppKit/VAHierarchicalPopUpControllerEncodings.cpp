/*
 * Builds the encoding menu by sorting the available encodings by name and dealing them into five
 * fixed groups, judged by their IANA and display names. The result has the shape setMenuStructure
 * takes, with each group a submenu and each encoding a choice under it.
 */
#include "Varn/AppKit/VAHierarchicalPopUpController.h"

#include "Platform/Foundation/TextEncoding.h"

#include <QCoreApplication>

#include <algorithm>

QList<VAHierarchicalMenuItem> VAHierarchicalPopUpController::buildEncodingPopupMenuStructure()
{
    using platform::TextEncoding;
    auto tr = [](const char *text) { return QCoreApplication::translate("VarnAppKit", text); };
    struct Group {
        QString title;
        QList<VAHierarchicalMenuItem> items;
    };
    QList<Group> groups{{tr("Unicode"), {}}, {tr("Western"), {}}, {tr("Central and Eastern European"), {}},
                        {tr("Asian"), {}},   {tr("Other"), {}}};
    QList<platform::CFStringEncoding> encodings = TextEncoding::availableEncodings();
    // Sorted once before the grouping: each group is filled in this order and so comes out sorted
    // too.
    std::sort(encodings.begin(), encodings.end(), [](auto a, auto b) {
        return TextEncoding::nameOfEncoding(a).localeAwareCompare(TextEncoding::nameOfEncoding(b)) < 0;
    });
    for (platform::CFStringEncoding encoding : encodings) {
        const QString name = TextEncoding::nameOfEncoding(encoding);
        if (name.isEmpty())
            continue;
        const QString iana = TextEncoding::convertEncodingToIANACharSetName(encoding).toLower();
        // The number is an index into groups above, so the two must change together. The first
        // matching test wins, and a name that matches none stays at 4, "Other"; "utf-16" goes to 0
        // whatever its display name says.
        int group = 4;
        if (iana.startsWith(u"utf") || name.contains(u"Unicode"))
            group = 0;
        else if (name.contains(u"Western") || name.contains(u"Roman") || name.contains(u"Latin 1") ||
                 iana == u"us-ascii" || iana == u"iso-8859-1" || iana == u"windows-1252")
            group = 1;
        else if (name.contains(u"Central") || name.contains(u"Cyrillic") || name.contains(u"Latin 2") ||
                 name.contains(u"Baltic"))
            group = 2;
        else if (name.contains(u"Japanese") || name.contains(u"Chinese") || name.contains(u"Korean"))
            group = 3;
        groups[group].items.append({name, QVariant::fromValue(quint32(encoding)), {}});
    }
    QList<VAHierarchicalMenuItem> structure;
    // An empty group is left out because an entry without children counts as a choice, and its
    // title would become a clickable item.
    for (const Group &group : groups)
        if (!group.items.isEmpty())
            structure.append({group.title, QVariant(), group.items});
    return structure;
}
