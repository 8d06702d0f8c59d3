// rtfconvert IN OUT: reads RTF, RTFD (a folder or serialised) or HTML and
// writes RTF, or plain text when OUT ends in .txt. A developer's check of
// the text layer's readers and writer against other programs' files.
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Text/HTMLImport.h"
#include "Platform/Text/RTFDocument.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>

#include <cstdio>

using namespace platform;

// Returns the exit status 1 so that main can report and leave in one statement.
static int fail(const QString &message)
{
    std::fprintf(stderr, "rtfconvert: %s\n", qPrintable(message));
    return 1;
}

int main(int argc, char **argv)
{
    // Must precede the QGuiApplication constructor, which picks the platform plugin. Offscreen
    // needs no display; a value already set by the caller wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList arguments = app.arguments();
    // Three counts the program name; Qt has already removed the options it recognises.
    if (arguments.size() != 3)
        return fail(QStringLiteral("usage: rtfconvert IN OUT (IN: .rtf, .rtfd, .html; OUT: .rtf or .txt)"));
    const QString in = arguments.at(1);
    const QString out = arguments.at(2);
    QString error;
    // Stays empty when a reader refuses the input, which is the only failure test after the
    // branches.
    std::optional<AttributedString> text;
    QFileInfo info(in);
    QString suffix = info.suffix().toLower();
    // A folder is read by path whatever its suffix. For a file, HTML is known by suffix alone,
    // serialised RTFD by suffix or leading bytes, and anything else is tried as RTF.
    if (info.isDir()) {
        text = attributedStringWithPathDocumentAttributes(in, nullptr, &error);
    } else {
        QFile file(in);
        if (!file.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read %1: %2").arg(in, file.errorString()));
        QByteArray data = file.readAll();
        if (suffix == QLatin1String("html") || suffix == QLatin1String("htm"))
            text = attributedStringWithHTMLDocumentAttributes(data, nullptr, &error);
        else if (suffix == QLatin1String("rtfd") || data.startsWith("CVFW"))
            text = attributedStringWithRTFDDocumentAttributes(data, nullptr, &error);
        else
            text = attributedStringWithRTFDocumentAttributes(data, nullptr, &error);
    }
    if (!text)
        return fail(QStringLiteral("%1 refused: %2").arg(in, error));
    QByteArray output;
    if (out.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive)) {
        QString plain = text->string();
        // U+FFFC is the object replacement character, which has no meaning in plain text; U+2028,
        // the line separator, becomes an ordinary newline.
        plain.remove(QChar(0xFFFC));
        plain.replace(QChar(0x2028), u'\n');
        output = plain.toUtf8();
    } else {
        output = RTFFromRangeDocumentAttributes(*text, Range{0, text->length()});
    }
    // QSaveFile replaces the target only on commit, so a failed or short write leaves an existing
    // OUT untouched.
    QSaveFile file(out);
    if (!file.open(QIODevice::WriteOnly) || file.write(output) != output.size() || !file.commit())
        return fail(QStringLiteral("cannot write %1: %2").arg(out, file.errorString()));
    return 0;
}
