/*
 * Finds addresses and link attributes in a text storage and replaces them with attachments that
 * the context's makeAttachment supplies. Both entry points first ask shouldSkip;
 * findURLAttachments then converts link runs and afterwards searches the remaining text with the
 * shared expression. A match goes through urlStringFromString and parseURL before an attachment is
 * requested, and replaceWithAttachment lets the context decline the edit. Since a replacement
 * shortens the text, the scans work by position and read the text afresh after an edit.
 */
#include "Extensions/URLDetection.h"

#include "Extensions/UndoManagerExtensions.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/AttributedString.h"
#include "Platform/Text/TextAttachment.h"
#include "Platform/Text/TextStorage.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

const QString ext::CVTextAttachmentURLifyEnabledKey = QStringLiteral("CVTextAttachmentURLifyEnabled");

namespace ext {

namespace {

// Both letter cases are spelled out because the expression is built without a case-insensitive
// option.
const QString HTTPScheme = QStringLiteral("[hH][tT][tT][pP][sS]?");
const QString FTPScheme = QStringLiteral("[fF][tT][pP]");
const QString MailScheme = QStringLiteral("[mM][aA][iI][lL][tT][oO]");
const QString NewsScheme = QStringLiteral("[nN][eE][wW][sS]");
const QString FileScheme = QStringLiteral("[fF][iI][lL][eE]");
const QString BugScheme = QStringLiteral("[bB][uU][gG]");
const QString Label = QStringLiteral("[a-zA-Z0-9]([a-zA-Z0-9-])*");
const QString Port = QStringLiteral("[0-9]+");
// '?' and '#' are left out, since the web expression uses them to separate path, query and
// fragment; the FTP set below admits '?' as part of the path.
const QString PathChar = QStringLiteral("[a-zA-Z0-9%_\\.\\+!*'(),$;:@&=/~-]");
const QString FTPPathChar = QStringLiteral("[a-zA-Z0-9%_\\.\\+!*'(),$?:@&=/~-]");
const QString UserChar = QStringLiteral("[a-zA-Z0-9_\\.\\+-]");

QString sourceLocation(int line)
{
    return QStringLiteral("%1:%2").arg(QFileInfo(QStringLiteral(__FILE__)).fileName(), QString::number(line));
}

// What the old platform's default escaping left alone: the characters that may
// stand in a URL, '%' and '#' included (so existing escapes survive).
QString addPercentEscapes(const QString &string)
{
    // Text outside ASCII goes out as UTF-8 escapes, so "é" becomes "%C3%A9", and the result holds
    // ASCII characters that fromLatin1 converts without loss.
    static const QByteArray keep = QByteArrayLiteral("!$&'()*+,-./:;=?@_~#%[]");
    return QString::fromLatin1(string.toUtf8().toPercentEncoding(keep));
}

QUrl parseURL(const QString &string)
{
    if (string.isEmpty())
        return {};
    QUrl url(string, QUrl::StrictMode);
    // QUrl also accepts relative references such as "a/b", so a scheme is required to tell an
    // address from plain text.
    return url.isValid() && !url.scheme().isEmpty() ? url : QUrl();
}

// Every text an import sets asks this: run by run, no longest range worked out.
bool hasLinkRun(const platform::TextStorage &text)
{
    const platform::AttributedString &string = text.attributedString();
    for (qsizetype index = 0; index < string.length();) {
        platform::Range run;
        if (string.attributeAtIndex(platform::LinkAttributeName, index, &run).isValid())
            return true;
        index = std::max(run.end(), index + 1);
    }
    return false;
}

bool shouldSkip(const platform::TextStorage &text, const URLDetectionContext &context)
{
    if (!context.hasDocument || !context.makeAttachment || (context.undoManager && isUndoingOrRedoing(context.undoManager)))
        return true;
    // The preference last, and only for a text with something to convert:
    // reading it is a settings look-up, and every cell an import sets asks.
    if (!mightMatchURLRegularExpression(text.string()) && !hasLinkRun(text))
        return true;
    return !automaticURLifyEnabled();
}

// Replaces 'range' by the attachment string unless the start function declines.
bool replaceWithAttachment(platform::TextStorage &text, platform::Range range,
                           const platform::Ref<platform::TextAttachment> &attachment,
                           const URLDetectionContext &context)
{
    // The attachment takes the attributes of the first replaced character; differences later in
    // the range are lost.
    auto attributes = text.attributesAtIndex(range.location);
    // The attachment stands for the link now; keeping the link attribute on it
    // would make it a link run again on the next pass.
    attributes.removeValue(platform::LinkAttributeName);
    const auto replacement = platform::AttributedString::attributedStringWithAttachment(attachment, attributes);
    // Asked before editing starts, so a refusal leaves the storage unchanged; the end callback
    // runs once the edit is closed.
    if (context.start && !context.start(range, replacement.string()))
        return false;
    text.beginEditing();
    text.replaceCharactersInRangeWithAttributedString(range, replacement);
    text.endEditing();
    if (context.end)
        context.end(range, replacement.string());
    return true;
}

void findLinks(platform::TextStorage &text, const URLDetectionContext &context)
{
    qsizetype index = 0;
    // The length is read again each round because replacements shrink the text: a 12-character
    // link at 4 becomes one character, and the scan goes on at 5.
    while (index < text.length()) {
        platform::Range run;
        // The longest range treats a link as one run even when fonts change inside it, so it
        // yields one attachment instead of several.
        const QVariant value = text.attributeAtIndexLongestEffectiveRangeInRange(
            platform::LinkAttributeName, index, &run, platform::Range(index, text.length() - index));
        // Stays empty when there is no link attribute, its type is neither URL nor string, or the
        // string does not parse; the run is then passed over.
        QUrl url;
        if (value.typeId() == QMetaType::QUrl)
            url = value.toUrl();
        else if (value.typeId() == QMetaType::QString)
            url = parseURL(value.toString());
        if (run.length <= 0 || run.location != index) // defensive: never loop in place
            run = platform::Range(index, std::max<qsizetype>(run.end() - index, 1));
        if (url.isEmpty() || !url.isValid()) {
            index = run.end();
            continue;
        }
        const QString name = text.string().mid(run.location, run.length);
        const auto attachment = context.makeAttachment(url, name);
        // Declined (or no attachment): the rest of this run is the same link,
        // so go on after it rather than offer its tail again.
        index = attachment && replaceWithAttachment(text, run, attachment, context) ? run.location + 1 : run.end();
    }
}

} // namespace

bool automaticURLifyEnabled()
{
    // The object is fetched first to tell an unset preference, which means on, from one stored as
    // false.
    const QVariant value = platform::UserDefaults::standardUserDefaults().objectForKey(CVTextAttachmentURLifyEnabledKey);
    return value.isValid() ? platform::UserDefaults::standardUserDefaults().boolForKey(CVTextAttachmentURLifyEnabledKey)
                           : true;
}

const QRegularExpression &urlRegularExpression()
{
    static const QRegularExpression expression = [] {
        // A dot needs a label after it to match, so the full stop ending a sentence stays outside
        // a bare host.
        const QString host = QStringLiteral("%1(\\.%1)*(:%2)?").arg(Label, Port);
        const QString http = QStringLiteral("%1://(%2+:%2+@)?%3(/%4*)?(\\?%4+)?(#%4+)?").arg(HTTPScheme, UserChar, host, PathChar);
        const QString ftp = QStringLiteral("%1://(%2+:%2+@)?%3(/%4*)?").arg(FTPScheme, UserChar, host, FTPPathChar);
        const QString mail = QStringLiteral("(%1:)?%2+@%3\\.%2+").arg(MailScheme, UserChar, Label);
        const QString news = QStringLiteral("%1://%2(/%3*)?").arg(NewsScheme, host, PathChar);
        const QString file = QStringLiteral("%1://%2*(/%2)*").arg(FileScheme, PathChar);
        const QString www = QStringLiteral("www(\\.%1)+(:%2)?(/%3*)?(\\?%3+)?(#%3+)?").arg(Label, Port, PathChar);
        const QString ftpHost = QStringLiteral("ftp(\\.%1)+(:%2)?(/%3*)*").arg(Label, Port, UserChar);
        // The digits are tried before the path characters, so "bug:12," matches as "bug:12" and
        // leaves the comma, although PathChar includes it.
        const QString bug = QStringLiteral("%1:((//%2*/)?(%3|%4+)|%3)").arg(BugScheme, UserChar, Port, PathChar);
        const QString whole = QStringLiteral("[<]?(%1|%2|%3|%4|%5|%6|%7|%8)[>]?")
                                  .arg(http, ftp, mail, news, file, www, ftpHost, bug);
        QRegularExpression re(whole);
        re.optimize();
        return re;
    }();
    return expression;
}

bool mightMatchURLRegularExpression(const QString &string)
{
    // Each marker below contains one of these three characters, so a text with none of them is
    // settled without ten case-insensitive searches.
    if (!string.contains(QLatin1Char(':')) && !string.contains(QLatin1Char('.')) && !string.contains(QLatin1Char('@')))
        return false;
    static const char *const markers[] = {"http://", "https://", "ftp://", "mailto:", "news://",
                                          "file://", "bug://",  "www.",   "ftp.",    "@"};
    // A hit does not promise a match: a lone "@" passes here, yet the expression finds nothing.
    for (const char *marker : markers)
        if (string.contains(QLatin1String(marker), Qt::CaseInsensitive))
            return true;
    return false;
}

QString urlStringFromString(const QString &matched)
{
    QString string = matched;
    // Brackets go first, since the tests below look at the start of the text.
    if (string.startsWith(QLatin1Char('<')))
        string.remove(0, 1);
    if (string.endsWith(QLatin1Char('>')))
        string.chop(1);

    static const QRegularExpression scheme(
        QStringLiteral("^((%1|%2|%3|%4)://|%5:)").arg(HTTPScheme, FileScheme, FTPScheme, NewsScheme, MailScheme));
    if (const auto m = scheme.match(string); m.hasMatch()) {
        const QString prefix = m.captured(0).toLower();
        // The scheme alone changes case; the path may be case-sensitive.
        string.replace(0, prefix.size(), prefix);
        if ((prefix == QLatin1String("http://") || prefix == QLatin1String("https://") || prefix == QLatin1String("ftp://"))
            && !string.mid(prefix.size()).contains(QLatin1Char('/')))
            string.append(QLatin1Char('/'));
        return string;
    }
    if (string.startsWith(QLatin1String("www."), Qt::CaseInsensitive)) {
        string.prepend(QStringLiteral("http://"));
        if (!string.mid(7).contains(QLatin1Char('/')))
            string.append(QLatin1Char('/'));
        return string;
    }
    if (string.startsWith(QLatin1String("ftp."), Qt::CaseInsensitive)) {
        string.prepend(QStringLiteral("ftp://"));
        if (!string.mid(6).contains(QLatin1Char('/')))
            string.append(QLatin1Char('/'));
        return string;
    }
    if (string.contains(QLatin1Char('@')))
        return QStringLiteral("mailto:") + string;
    platform::log(QStringLiteral("unknown protocol"));
    return string;
}

void findLinkAttachments(platform::TextStorage &text, const URLDetectionContext &context)
{
    if (!shouldSkip(text, context))
        findLinks(text, context);
}

void findURLAttachments(platform::TextStorage &text, const URLDetectionContext &context)
{
    if (shouldSkip(text, context))
        return;
    // Link runs go first, so the text of a converted link is gone before the expression could
    // match it and lose the link's own target.
    findLinks(text, context);
    // shouldSkip also lets a text through for its link runs alone, so the addresses are tested
    // separately here.
    if (!mightMatchURLRegularExpression(text.string()))
        return;

    const QRegularExpression &expression = urlRegularExpression();
    qsizetype from = 0;
    while (from < text.length()) {
        // The search begins at from, but the match's positions count from the start of the text,
        // so they serve as storage positions unchanged.
        const auto match = expression.match(text.string(), from);
        if (!match.hasMatch() || match.capturedLength() == 0)
            break;
        const platform::Range range(match.capturedStart(), match.capturedLength());
        const QString urlString = urlStringFromString(match.captured(0));
        QUrl url = parseURL(urlString);
        if (url.isEmpty()) {
            const QString escaped = addPercentEscapes(urlString);
            url = parseURL(escaped);
            if (url.isEmpty())
                platform::log(QStringLiteral("%1 -- Unable to parse URL string '%2' (or escaped variant '%3')")
                                  .arg(sourceLocation(__LINE__), urlString, escaped));
        }
        if (url.isEmpty()) {
            // One arg call fills both places at once, so a "%2" inside the address is not taken
            // for a placeholder.
            platform::log(QStringLiteral("%1 -- Unable to parse URL string '%2'").arg(sourceLocation(__LINE__), urlString));
            from = range.end();
            continue;
        }
        const auto attachment = context.makeAttachment(url, QString());
        if (!attachment) {
            from = range.end();
            continue;
        }
        // A declined address is skipped whole: its tail would match again.
        from = replaceWithAttachment(text, range, attachment, context) ? range.location + 1 : range.end();
    }
}

} // namespace ext
