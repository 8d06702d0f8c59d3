/*
 * Checks the short titles made from URLs and the round trip of file paths through a pasteboard as
 * URL strings. Each pasteboard has a unique name, so the tests don't touch the user's own.
 */
#include "Extensions/URLExtensions.h"
#include "Platform/Foundation/Pasteboard.h"

#include <gtest/gtest.h>

#include <QVariant>

using platform::Pasteboard;

TEST(URLExtensions, PrettyTitle)
{
    // U+2014, the dash that joins host and last path part.
    const QString dash(QChar(0x2014));
    const struct {
        const char *url;
        QString title;
    } cases[] = {
        {"http://www.example.org/docs/index.html", QStringLiteral("www.example.org") + dash + QStringLiteral("index.html")},
        {"http://www.example.org/docs/", QStringLiteral("www.example.org") + dash + QStringLiteral("docs")},
        {"http://www.example.org", QStringLiteral("www.example.org")},
        {"http://www.example.org/", QStringLiteral("www.example.org")},
        {"mailto:someone@example.org", QStringLiteral("someone@example.org")},
        {"file:///home/me/Notes%20today.txt", QStringLiteral("Notes today.txt")},
        {"file:///", QStringLiteral("/")},
        {"news:comp.lang.c", QStringLiteral("comp.lang.c")},
    };
    // A title is the host plus the last path part, ignoring a slash at the end. Without a path the
    // host stands alone, without a host the path does, and percent escapes are decoded.
    for (const auto &c : cases)
        EXPECT_EQ(ext::prettyTitle(QUrl(QString::fromLatin1(c.url))), c.title) << c.url;
    EXPECT_EQ(ext::string(QUrl(QStringLiteral("http://example.org/a b"))), QStringLiteral("http://example.org/a%20b"));
}

TEST(URLExtensions, URLStringsTravelOnThePasteboard)
{
    platform::Ref<Pasteboard> pb = Pasteboard::pasteboardWithUniqueName();
    pb->declareTypesOwner({platform::StringPboardType}, nullptr);
    ext::writeFilePathsAsURLStringsToPasteboard({QStringLiteral("/tmp/a b.txt"), QStringLiteral("/srv/c")}, *pb);
    // Only the string type was declared above, so the write has to add this type itself.
    EXPECT_TRUE(pb->types().contains(CVURLStringsPboardType));
    EXPECT_EQ(pb->propertyListForType(CVURLStringsPboardType).toList(),
              (QVariantList {QStringLiteral("file:///tmp/a%20b.txt"), QStringLiteral("file:///srv/c")}));
    EXPECT_EQ(ext::URLsFromPasteboard(*pb),
              (QList<QUrl> {QUrl::fromLocalFile(QStringLiteral("/tmp/a b.txt")), QUrl::fromLocalFile(QStringLiteral("/srv/c"))}));

    // Entries that are not URL strings are left out instead of breaking the list.
    pb->setPropertyListForType(QVariantList {QStringLiteral("https://example.org/x"), 42, QStringLiteral("http://[bad"),
                                             QStringLiteral("mailto:a@example.org")},
                               CVURLStringsPboardType);
    EXPECT_EQ(ext::URLsFromPasteboard(*pb),
              (QList<QUrl> {QUrl(QStringLiteral("https://example.org/x")), QUrl(QStringLiteral("mailto:a@example.org"))}));

    platform::Ref<Pasteboard> empty = Pasteboard::pasteboardWithUniqueName();
    EXPECT_TRUE(ext::URLsFromPasteboard(*empty).isEmpty());
}
