/*
 * Checks the lookup of applications for files and URLs, and the setting of a default scheme
 * handler, against desktop entries and a mimeapps.list written into temporary folders. A Folders
 * object redirects the launch services there for the length of a test; write and entry fill the
 * folders, and names reduces an answer to file names that can be compared. The redirection is
 * global, so a Folders object has to exist before the first lookup and two must not overlap.
 */
#include "Attachments/CVLaunchServices.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Creates missing parent folders too, so the first entry written also brings the applications
// folder into being. ASSERT_TRUE needs a void function and leaves only this one; the caller
// carries on after a failure.
void write(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

// The closing action group carries a MimeType of its own. A reader that ignored group headings
// would take image/png for the entry's types, and the text lookups would find nothing. Hidden has
// to come before that group to belong to the entry.
QByteArray entry(const char *name, const char *types, bool hidden = false)
{
    return QByteArray("[Desktop Entry]\nType=Application\nName=") + name + "\nExec=" + name + " %U\nMimeType=" + types +
           "\n" + (hidden ? "Hidden=true\n" : "") + "[Desktop Action x]\nMimeType=image/png;\n";
}

struct Folders {
    QTemporaryDir data;
    QTemporaryDir config;
    Folders() { PXSetLaunchServicesFoldersForTesting({data.path()}, config.path()); }
    // The destructor body runs before the members are destroyed, so the redirection ends before
    // the temporary folders are deleted.
    ~Folders() { PXSetLaunchServicesFoldersForTesting({}, QString()); }
    QString app(const QString &id) const { return data.filePath(QStringLiteral("applications/") + id); }
};

// No answer and an empty answer both become an empty list. Where the difference matters, test the
// optional itself, as the first check below does.
QStringList names(const std::optional<QList<QUrl>> &urls)
{
    QStringList result;
    for (const QUrl &url : urls.value_or(QList<QUrl>()))
        result.append(QFileInfo(url.toLocalFile()).fileName());
    return result;
}

} // namespace

// One set of entries serves lookups by file type, by a parent type and by URL scheme. The user's
// mimeapps.list is added last, to show how it changes an answer already given.
TEST(LaunchServicesTest, ApplicationsForAFileOrAURLWithTheUsersDefaultFirst)
{
    Folders folders;
    // Without any applications folder there is no answer at all.
    EXPECT_FALSE(PXCopyApplicationURLsForItemURL(QUrl(QStringLiteral("http://example.org/"))));

    write(folders.app("viewer.desktop"), entry("Viewer", "text/plain;application/pdf;"));
    write(folders.app("editor.desktop"), entry("Editor", "text/plain;"));
    write(folders.app("browser.desktop"), entry("Browser", "x-scheme-handler/http;text/html;"));
    write(folders.app("gone.desktop"), entry("Gone", "text/plain;", true));
    write(folders.app("sub/nested.desktop"), entry("Nested", "text/x-csrc;")); // id "sub-nested.desktop"
    write(folders.app("images.desktop"), entry("Images", "image/jpeg;"));
    QTemporaryDir files;
    const QString text = files.filePath(QStringLiteral("notes.txt"));
    write(text, "plain words\n");
    const QString source = files.filePath(QStringLiteral("main.c"));
    write(source, "int main(void) { return 0; }\n");

    // viewer.desktop was written first but comes second, so the order of creation does not count.
    // The hidden entry is left out although it claims text/plain.
    EXPECT_EQ(names(PXCopyApplicationURLsForItemURL(QUrl::fromLocalFile(text))),
              (QStringList{"editor.desktop", "viewer.desktop"}));
    // C source is also plain text: its own handler and the text ones, in folder order.
    EXPECT_EQ(names(PXCopyApplicationURLsForItemURL(QUrl::fromLocalFile(source))),
              (QStringList{"editor.desktop", "viewer.desktop", "nested.desktop"}));
    // The scheme is matched without regard to case, through the x-scheme-handler/http type; no
    // file is involved.
    EXPECT_EQ(names(PXCopyApplicationURLsForItemURL(QUrl(QStringLiteral("HTTP://example.org/")))),
              QStringList{"browser.desktop"});
    EXPECT_EQ(names(PXCopyApplicationURLsForItemURL(QUrl(QStringLiteral("gopher://example.org/")))), QStringList());

    // Written after earlier lookups and without a refresh, so the next lookup must read it anew.
    // missing.desktop has no entry and is skipped, and the removal takes editor.desktop out
    // although its entry claims the type.
    write(folders.config.filePath(QStringLiteral("mimeapps.list")),
          "[Default Applications]\ntext/plain=viewer.desktop;missing.desktop;\n"
          "[Removed Associations]\ntext/plain=editor.desktop;\n");
    EXPECT_EQ(names(PXCopyApplicationURLsForItemURL(QUrl::fromLocalFile(text))), QStringList{"viewer.desktop"});
}

// The list belongs to the user, so everything except the handler's own line has to survive byte
// for byte, including the blank line and the other groups.
TEST(LaunchServicesTest, SettingTheSchemeHandlerEditsOnlyItsLineOfMimeapps)
{
    Folders folders;
    const QString list = folders.config.filePath(QStringLiteral("mimeapps.list"));
    write(list, "[Added Associations]\ntext/plain=editor.desktop;\n\n[Default Applications]\n"
                "text/html=browser.desktop;\nx-scheme-handler/http=old.desktop;\n");
    // Replaces the value of the existing http line, with the scheme in lower case. No desktop
    // entry was written in this test, so the application need not be present to be set.
    EXPECT_TRUE(PXSetDefaultSchemeHandlerURL(QStringLiteral("HTTP"), QUrl::fromLocalFile(folders.app("browser.desktop"))));
    // mailto has no line yet and gets one at the end of the Default Applications group.
    EXPECT_TRUE(PXSetDefaultSchemeHandlerURL(QStringLiteral("mailto"), QUrl::fromLocalFile(folders.app("mail.desktop"))));
    QFile file(list);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("[Added Associations]\ntext/plain=editor.desktop;\n\n[Default Applications]\n"
                                         "text/html=browser.desktop;\nx-scheme-handler/http=browser.desktop;\n"
                                         "x-scheme-handler/mailto=mail.desktop;\n"));
    // Each refusal has one thing wrong: a scheme with spaces, a URL that is not a local file, and
    // a file that is not a desktop entry.
    EXPECT_FALSE(PXSetDefaultSchemeHandlerURL(QStringLiteral("not a scheme"), QUrl::fromLocalFile("/a.desktop")));
    EXPECT_FALSE(PXSetDefaultSchemeHandlerURL(QStringLiteral("http"), QUrl(QStringLiteral("http://example.org/"))));
    EXPECT_FALSE(PXSetDefaultSchemeHandlerURL(QStringLiteral("http"), QUrl::fromLocalFile("/usr/bin/firefox")));
    EXPECT_TRUE(PXSaveAndRefreshLaunchServices());
}
