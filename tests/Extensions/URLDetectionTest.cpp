/*
 * Checks how addresses in a text storage are found and turned into attachments. The first tests
 * take the parts alone: building a URL string from matched text, the expression, and the cheap
 * test that runs ahead of it. The rest run findURLAttachments() with callbacks from a Detection,
 * which records each URL and name, counts starts and ends, and can decline a change. The log
 * handler and user defaults are shared by the process, so tests that change them put them back.
 */
#include "Extensions/URLDetection.h"

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/AttributedString.h"
#include "Platform/Text/TextAttachment.h"
#include "Platform/Text/TextStorage.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QUrl>

using namespace platform;

namespace {

// Keeps what the callback was given, so a test can read the URL back from the attachment in the
// text.
class LinkAttachment : public TextAttachment {
public:
    LinkAttachment(const QUrl &url, const QString &name) : url(url), name(name) {}
    QUrl url;
    QString name;
};

const QChar Attachment(0xFFFC);

struct Detection {
    QList<QUrl> urls;
    QStringList names;
    int starts = 0;
    int ends = 0;
    bool allow = true;
    UndoManager *undoManager = nullptr;

    // The callbacks capture this, so the Detection must stay in place for as long as the context
    // is used.
    ext::URLDetectionContext context()
    {
        ext::URLDetectionContext c;
        c.hasDocument = true;
        c.undoManager = undoManager;
        c.makeAttachment = [this](const QUrl &url, const QString &name) -> Ref<TextAttachment> {
            urls << url;
            names << name;
            return make<LinkAttachment>(url, name);
        };
        // Called before each replacement with the text about to go in, a single attachment
        // character; returning false declines it.
        c.start = [this](Range, const QString &replacement) {
            EXPECT_EQ(replacement, QString(Attachment));
            ++starts;
            return allow;
        };
        c.end = [this](Range, const QString &) { ++ends; };
        return c;
    }
};

QStringList urlStrings(const QList<QUrl> &urls)
{
    QStringList out;
    for (const QUrl &u : urls)
        out << u.toString();
    return out;
}

} // namespace

TEST(URLDetection, URLStringsFromMatchedText)
{
    // The scheme comes out in lower case while the host keeps its case, angle brackets go, and an
    // address with a host but no path gains a slash for http, https and ftp only.
    const std::pair<QString, QString> cases[] = {
        {"www.x.org", "http://www.x.org/"},
        {"WWW.x.org/a", "http://WWW.x.org/a"},
        {"<http://a.b/c>", "http://a.b/c"},
        {"HTTP://a.b", "http://a.b/"},
        {"https://a.b", "https://a.b/"},
        {"Ftp://a.b", "ftp://a.b/"},
        {"u@x.org", "mailto:u@x.org"},
        {"MAILTO:u@x.org", "mailto:u@x.org"},
        {"ftp.x.org", "ftp://ftp.x.org/"},
        {"ftp.x.org/pub", "ftp://ftp.x.org/pub"},
        {"news://n.x", "news://n.x"},
        {"file:///tmp/a", "file:///tmp/a"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(ext::urlStringFromString(in), out) << in.toStdString();

    QStringList logs;
    auto previous = setLogHandler([&](const QString &t) { logs << t; });
    // An unknown scheme passes through unchanged but leaves a line in the log.
    EXPECT_EQ(ext::urlStringFromString("bug:123"), "bug:123");
    setLogHandler(previous);
    EXPECT_EQ(logs, QStringList{"unknown protocol"});
}

TEST(URLDetection, ExpressionAndPreTest)
{
    // The full stop that ends a sentence isn't part of the match, while angle brackets are;
    // urlStringFromString() removes those later.
    const std::pair<QString, QString> matches[] = {
        {"see www.x.org. Then", "www.x.org"},
        {"at <http://a.b/c> now", "<http://a.b/c>"},
        {"mail u@x.org please", "u@x.org"},
        {"get ftp.x.org/pub/f", "ftp.x.org/pub/f"},
        {"https://u:p@h.x:8080/p?q=1#f", "https://u:p@h.x:8080/p?q=1#f"},
        {"news://n.x/g", "news://n.x/g"},
        {"bug:4711", "bug:4711"},
        {"a plain sentence.", ""},
    };
    for (const auto &[text, expected] : matches) {
        const auto m = ext::urlRegularExpression().match(text);
        EXPECT_EQ(m.hasMatch() ? m.captured(0) : QString(), expected) << text.toStdString();
    }

    // The pre-test may say yes to text that holds no address, but a full stop at the end of a
    // sentence alone isn't enough.
    const std::pair<QString, bool> tests[] = {
        {"no separators at all www", false}, {"HTTP://x", true}, {"WwW.x", true},
        {"a@b", true}, {"end of sentence.", false}, {"ftp.x", true}, {"Bug://1", true},
    };
    for (const auto &[text, expected] : tests)
        EXPECT_EQ(ext::mightMatchURLRegularExpression(text), expected) << text.toStdString();
}

TEST(URLDetection, ConvertsAddressesInTurn)
{
    auto text = make<TextStorage>("Go to www.x.org or write u@x.org, or <http://a.b/c>; ftp.x.org too.");
    Detection d;
    ext::findURLAttachments(*text, d.context());
    EXPECT_EQ(urlStrings(d.urls),
              QStringList({"http://www.x.org/", "mailto:u@x.org", "http://a.b/c", "ftp://ftp.x.org/"}));
    // One arg() call fills all four places, since it replaces each occurrence of %1.
    EXPECT_EQ(text->string(), QString("Go to %1 or write %1, or %1; %1 too.").arg(Attachment));
    EXPECT_EQ(d.starts, 4);
    EXPECT_EQ(d.ends, 4);
    // "Go to " is six characters long, so the first attachment stands at index 6.
    const auto attachment = text->attributeAtIndex(AttachmentAttributeName, 6).value<Ref<TextAttachment>>();
    ASSERT_TRUE(attachment);
    EXPECT_EQ(static_cast<LinkAttachment *>(attachment.get())->url, QUrl("http://www.x.org/"));
}

TEST(URLDetection, DeclinedAddressIsOfferedOnceAndLeftAlone)
{
    auto text = make<TextStorage>("write abc@x.org now");
    Detection d;
    d.allow = false;
    ext::findURLAttachments(*text, d.context());
    EXPECT_EQ(text->string(), "write abc@x.org now");
    EXPECT_EQ(d.starts, 1);
    EXPECT_EQ(d.ends, 0);
}

TEST(URLDetection, LinkRunsConvertFirstAndKeepTheirText)
{
    auto text = make<TextStorage>("Read the manual at www.x.org");
    // Range (9, 6) is the word "manual", which becomes the attachment's name.
    text->addAttributeValueRange(LinkAttributeName, QUrl("http://docs.example/m"), Range(9, 6));
    // A link value that doesn't give a URL leaves its text alone: "Read" is still there at the
    // end.
    text->addAttributeValueRange(LinkAttributeName, QString("not a url"), Range(0, 4));
    Detection d;
    ext::findURLAttachments(*text, d.context());
    EXPECT_EQ(urlStrings(d.urls), QStringList({"http://docs.example/m", "http://www.x.org/"}));
    EXPECT_EQ(d.names.first(), "manual");
    EXPECT_EQ(text->string(), QString("Read the %1 at %1").arg(Attachment));
    // The attachment is not itself a link run: a second pass converts nothing.
    EXPECT_FALSE(text->attributeAtIndex(LinkAttributeName, 9).isValid());
    // A fresh Detection, so that the URLs of the first pass don't hide a second conversion.
    Detection again;
    ext::findURLAttachments(*text, again.context());
    EXPECT_TRUE(again.urls.isEmpty());
}

TEST(URLDetection, NothingWithoutSeparatorsPreferenceDocumentOrDuringUndo)
{
    // Without ":", "." or "@" the expression is never run, even on text it would match.
    auto plain = make<TextStorage>("www example org");
    Detection d0;
    ext::findURLAttachments(*plain, d0.context());
    EXPECT_TRUE(d0.urls.isEmpty());

    auto &defaults = UserDefaults::standardUserDefaults();
    EXPECT_TRUE(ext::automaticURLifyEnabled());
    defaults.setObjectForKey(false, ext::CVTextAttachmentURLifyEnabledKey);
    // This storage serves the remaining cases too: each must leave it as it is until the last one
    // converts it.
    auto off = make<TextStorage>("www.x.org");
    Detection d1;
    ext::findURLAttachments(*off, d1.context());
    // Must go before the next cases, or the preference would be what stops them and the final
    // conversion would fail.
    defaults.removeObjectForKey(ext::CVTextAttachmentURLifyEnabledKey);
    EXPECT_EQ(off->string(), "www.x.org");

    Detection d2;
    auto context = d2.context();
    context.hasDocument = false;
    ext::findURLAttachments(*off, context);
    EXPECT_EQ(off->string(), "www.x.org");

    auto um = make<UndoManager>();
    // Without grouping by event the test has to open and close the undo group itself.
    um->setGroupsByEvent(false);
    Detection d3;
    d3.undoManager = um.get();
    bool ranDuringUndo = false;
    um->beginUndoGrouping();
    // Runs the detection from inside undo(), the one moment when the manager reports that it is
    // undoing.
    um->registerUndo(um.get(), [&] {
        ext::findURLAttachments(*off, d3.context());
        ranDuringUndo = true;
    });
    um->endUndoGrouping();
    um->undo();
    // Shows that the action ran at all; otherwise unchanged text would prove nothing.
    EXPECT_TRUE(ranDuringUndo);
    EXPECT_EQ(off->string(), "www.x.org");
    EXPECT_TRUE(d3.urls.isEmpty());

    // And with everything in place it does convert.
    Detection d4;
    // The same undo manager, now idle, so its mere presence isn't what blocked the conversion.
    d4.undoManager = um.get();
    ext::findURLAttachments(*off, d4.context());
    EXPECT_EQ(off->string(), QString(Attachment));
}
