/*
 * Builds the plug-ins' Help menu from their helpLocation lists. Each list ends in a URL, and the
 * titles before it are a path through nested dictionaries, which entriesOf finally turns into
 * sorted entries. Plug-ins are taken from last to first, so the later one claims a place and an
 * earlier one that finds it occupied is logged and dropped.
 */
#include "XSLT/CVXSLPluginHelp.h"

#include "Platform/Foundation/Log.h"
#include "XML/CVXSLPlugin.h"
#include "XML/CVXSLPluginBundle.h"

#include <QCollator>

#include <algorithm>
#include <map>
#include <memory>

namespace {

// A title's value: a URL, or a dictionary of titles.
struct Node {
    QUrl url;
    // Null for a leaf, which then carries the URL. A pointer, because Node is still incomplete
    // here.
    std::unique_ptr<std::map<QString, Node>> children;
};

using Dictionary = std::map<QString, Node>;

QString titleFor(const QString &entry, CVXSLPluginBundle *bundle)
{
    // Passed as the default, so that getting it back tells a missing entry from a text that
    // happens to equal its key.
    const QString marker = QStringLiteral("<not found>");
    const QString local = bundle ? bundle->localizedStringForKeyValueTable(entry, marker, QStringLiteral("Localizable")) : marker;
    if (local != marker)
        return local;
    return CVXSLPluginBundle::mainBundle()->localizedStringForKeyValueTable(entry, entry, QStringLiteral("PluginHelpItems"));
}

// An empty URL means failure, already logged; the caller skips the plug-in.
QUrl helpURL(const QString &string, CVXSLPlugin *plugin)
{
    const QUrl url(string, QUrl::StrictMode);
    if (!url.isValid() || string.isEmpty()) {
        platform::log(QStringLiteral("Unable to parse help URL string '%1' for the plugin %2").arg(string, plugin->name()));
        return QUrl();
    }
    if (!url.scheme().isEmpty())
        return url;
    const QString path = url.path();
    // "help.html" is looked up as name "help" and type "html"; without a dot the whole path is the
    // name.
    const qsizetype dot = path.lastIndexOf(u'.');
    const QString file = plugin->bundle() ? plugin->bundle()->pathForResourceOfType(dot > 0 ? path.left(dot) : path,
                                                                                    dot > 0 ? path.mid(dot + 1) : QString())
                                          : QString();
    if (file.isEmpty()) {
        platform::log(QStringLiteral("Unable to find localized help file for help URL '%1' inside the plugin %2").arg(string, plugin->name()));
        return QUrl();
    }
    return QUrl::fromLocalFile(file);
}

QList<CVXSLHelpMenuEntry> entriesOf(const Dictionary &dictionary)
{
    QList<CVXSLHelpMenuEntry> entries;
    for (const auto &[title, node] : dictionary) {
        CVXSLHelpMenuEntry entry;
        entry.title = title;
        if (node.children)
            entry.submenu = entriesOf(*node.children);
        else
            entry.url = node.url;
        entries << entry;
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Titles that differ only in case compare equal and keep the order of the map, "Help" before
    // "help".
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const CVXSLHelpMenuEntry &a, const CVXSLHelpMenuEntry &b) { return collator.compare(a.title, b.title) < 0; });
    return entries;
}

} // namespace

QList<CVXSLHelpMenuEntry> CVXSLPluginHelp::helpMenuEntries()
{
    Dictionary top;
    const QList<CVXSLPlugin *> plugins = CVXSLPlugin::allPlugins();
    for (auto it = plugins.crbegin(); it != plugins.crend(); ++it) {
        CVXSLPlugin *plugin = *it;
        const QStringList &location = plugin->helpLocation();
        // One title and the URL are the least that makes an entry. An empty list is passed over
        // without a message.
        if (location.size() < 2) {
            if (!location.isEmpty())
                platform::log(QStringLiteral("helpLocation = %1 for plugin %2 is too short; must have at least two entries")
                                  .arg(location.join(QStringLiteral(", ")), plugin->name()));
            continue;
        }
        // Resolved before the tree is touched, so a URL that fails leaves no empty submenu behind.
        const QUrl url = helpURL(location.last(), plugin);
        if (url.isEmpty())
            continue;
        Dictionary *parent = &top;
        Dictionary *reached = &top;
        QString last;
        // Stops before the last item, the URL. parent trails reached by one level, so that the
        // final title can still be changed in the dictionary that holds it.
        for (qsizetype i = 0; i + 1 < location.size(); ++i) {
            const QString title = titleFor(location.at(i), plugin->bundle());
            Node &node = (*reached)[title];
            if (!node.children) {
                node.children = std::make_unique<Dictionary>();
                // A title that was a leaf becomes a submenu and keeps its URL as an item of the
                // same name: after ["A", url1], the path ["A", "B", url2] gives A with the items A
                // and B.
                if (!node.url.isEmpty()) {
                    (*node.children)[title].url = node.url;
                    node.url = QUrl();
                }
            }
            parent = reached;
            reached = node.children.get();
            last = title;
        }
        // Only a dictionary made by this walk is empty; anything in it means the title was already
        // taken.
        if (!reached->empty()) {
            platform::log(QStringLiteral("Duplicate help entry for name '%1' (plugin = %2, topLevel = %3)")
                              .arg(last, plugin->name(), titleFor(location.first(), plugin->bundle())));
            continue;
        }
        // The walk gave the last title an empty dictionary, which the URL now replaces. reached
        // dangles after the reset.
        Node &leaf = (*parent)[last];
        leaf.children.reset();
        leaf.url = url;
    }
    return entriesOf(top);
}
