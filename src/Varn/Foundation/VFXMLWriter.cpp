#include "Varn/Foundation/VFXMLWriter.h"

#include "Varn/Foundation/VFXMLDocument.h"
#include "Varn/Foundation/VFXMLIdentifier.h"
#include "Varn/Foundation/VFXMLString.h"

#include <QStringEncoder>

#include <algorithm>

namespace {

constexpr quint32 UTF8Encoding = 0x08000100;
constexpr quint32 UTF16Encoding = 0x0100;
constexpr quint32 ISOLatin1Encoding = 0x0201;
constexpr quint32 ASCIIEncoding = 0x0600;

QString encodingName(quint32 encoding)
{
    switch (encoding) {
    case UTF8Encoding:
        return QStringLiteral("UTF-8");
    case UTF16Encoding:
        return QStringLiteral("UTF-16");
    case ISOLatin1Encoding:
        return QStringLiteral("ISO-8859-1");
    case ASCIIEncoding:
        return QStringLiteral("US-ASCII");
    default:
        return QString();
    }
}

void appendAttributeValue(QString &out, const QString &value, quint32 encoding)
{
    const QStringView view(value);
    qsizetype runStart = 0;
    qsizetype i = 0;
    while (i < value.size()) {
        const qsizetype at = i;
        const char32_t c = VFXMLNextCodePoint(value, i);
        if (c >= 0x20 && c != '&' && c != '<' && c != '"' && VFXMLIsValidCharacter(c)
            && VFXMLEncodingCanHold(encoding, c))
            continue;
        out += view.mid(runStart, at - runStart);
        runStart = i;
        switch (c) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        // Written as references so that attribute-value normalisation keeps them.
        case '\t':
            out += QLatin1String("&#9;");
            break;
        case '\n':
            out += QLatin1String("&#10;");
            break;
        case '\r':
            out += QLatin1String("&#13;");
            break;
        default:
            if (VFXMLIsValidCharacter(c)) // one the encoding cannot hold
                out += QStringLiteral("&#%1;").arg(uint(c));
        }
    }
    out += view.mid(runStart);
}

bool isPublicIDCharacter(QChar c)
{
    static const QLatin1String punctuation("-'()+,./:=?;!*#@$_% \r\n");
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || punctuation.contains(c);
}

bool allChildrenAreElements(const VFXMLElement *element)
{
    for (const VFXMLNode &child : element->children())
        if (!child.isElement())
            return false;
    return true;
}

struct Frame {
    const VFXMLElement *element;
    VFXMLWhitespaceBehavior::Type behavior;
    qsizetype nextChild;
    bool indentChildren;
    int level;
};

} // namespace

int VFXMLWriter::maximumDepth()
{
    return VFXMLDocument::Limits().maximumDepth;
}

QByteArray VFXMLWriter::write(const VFXMLDocument &document, QString *error)
{
    auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return QByteArray();
    };
    const quint32 encoding = document.stringEncoding();
    const QString encodingLabel = encodingName(encoding);
    if (encodingLabel.isEmpty())
        return fail(QStringLiteral("XML cannot be written in string encoding 0x%1").arg(encoding, 0, 16));
    const VFXMLElement *root = document.rootElement();
    if (!root)
        return fail(QStringLiteral("The XML document has no root element"));

    static const VFXMLWhitespaceBehavior ignoreEverywhere;
    const VFXMLWhitespaceBehavior *behaviors =
        document.whitespaceBehavior() ? document.whitespaceBehavior() : &ignoreEverywhere;

    QString out;
    out += QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\n").arg(encodingLabel);

    // As the reader sees them (see VFXMLParser).
    QString systemID = document.dtdSystemIDString();
    systemID.replace(QLatin1Char('\t'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '))
        .replace(QLatin1Char('\r'), QLatin1Char(' '));
    const QString publicID = document.dtdPublicID().isNull() ? QString() : document.dtdPublicID().simplified();
    if (!systemID.isEmpty() || !publicID.isNull()) {
        for (QChar c : publicID)
            if (!isPublicIDCharacter(c))
                return fail(QStringLiteral("'%1' is not a valid public identifier").arg(publicID));
        const QChar quote = systemID.contains(QLatin1Char('"')) ? QLatin1Char('\'') : QLatin1Char('"');
        if (systemID.contains(quote))
            return fail(QStringLiteral("'%1' is not a valid system identifier").arg(systemID));
        out += QLatin1String("<!DOCTYPE ") + root->name();
        if (!publicID.isNull())
            out += QLatin1String(" PUBLIC \"") + publicID + QLatin1String("\" ");
        else
            out += QLatin1String(" SYSTEM ");
        out += quote + systemID + quote + QLatin1String(">\n");
    }

    for (const auto &instruction : document.processingInstructions()) {
        out += QLatin1String("<?") + instruction.name;
        if (!instruction.value.isEmpty())
            out += QLatin1Char(' ') + instruction.value;
        out += QLatin1String("?>\n");
    }

    QList<Frame> stack;
    const int maxDepth = maximumDepth();
    auto open = [&](const VFXMLElement *element, VFXMLWhitespaceBehavior::Type parentBehavior, bool inlineContext,
                    int level) {
        const auto behavior = behaviors->effectiveBehavior(element->name(), parentBehavior);
        // Piece by piece: a "+" of two strings would make a string of its own.
        out += QLatin1Char('<');
        out += element->name();
        for (const auto &[name, value] : element->attributes()) {
            out += QLatin1Char(' ');
            out += name;
            out += QLatin1String("=\"");
            appendAttributeValue(out, value, encoding);
            out += QLatin1Char('"');
        }
        if (!element->hasChildren()) {
            out += QLatin1String("/>");
            return;
        }
        out += QLatin1Char('>');
        const bool indent =
            !inlineContext && behavior == VFXMLWhitespaceBehavior::Ignore && allChildrenAreElements(element);
        stack.append({element, behavior, 0, indent, level});
    };
    static const QString spaces(qsizetype(MaximumIndentLevel) * 2, QLatin1Char(' '));
    auto indentTo = [&out](int level) {
        out += QLatin1Char('\n');
        out += QStringView(spaces).first(qsizetype(std::min(level, int(MaximumIndentLevel))) * 2);
    };

    // UTF-8 goes out in pieces: the whole text as UTF-16 beside its UTF-8
    // copy would double the writer's peak for a large outline. Between two
    // steps the text never ends inside a character.
    QByteArray utf8;
    constexpr qsizetype FlushCharacters = 64 * 1024;
    auto flush = [&] {
        utf8 += out.toUtf8();
        out.resize(0);
    };

    open(root, VFXMLWhitespaceBehavior::Auto, false, 0);
    while (!stack.isEmpty()) {
        if (encoding == UTF8Encoding && out.size() >= FlushCharacters)
            flush();
        const Frame frame = stack.last();
        if (frame.nextChild >= frame.element->childrenCount()) {
            if (frame.indentChildren)
                indentTo(frame.level);
            out += QLatin1String("</");
            out += frame.element->name();
            out += QLatin1Char('>');
            stack.removeLast();
            continue;
        }
        const VFXMLNode &child = frame.element->children()[stack.last().nextChild++];
        if (frame.indentChildren)
            indentTo(frame.level + 1);
        switch (child.kind()) {
        case VFXMLNode::StringNode:
            VFXMLAppendStringWithEntityReferencesInCFEncoding(out, child.string(), VFXMLCharacterReferenceEntityMask,
                                                              QString(), encoding);
            break;
        case VFXMLNode::XMLStringNode:
            out += child.xmlString()->quotedString();
            break;
        case VFXMLNode::ElementNode:
            if (stack.size() >= maxDepth)
                return fail(QStringLiteral("The XML tree is deeper than %1 levels").arg(maxDepth));
            open(child.element(), frame.behavior, !frame.indentChildren, frame.level + 1);
            break;
        case VFXMLNode::NoNode:
            break;
        }
    }
    out += QLatin1Char('\n');

    switch (encoding) {
    case UTF8Encoding:
        flush();
        return utf8;
    case UTF16Encoding: {
        QStringEncoder encoder(QStringConverter::Utf16, QStringConverter::Flag::WriteBom);
        return encoder.encode(out);
    }
    default:
        for (QChar c : out)
            if (!VFXMLEncodingCanHold(encoding, c.unicode()))
                return fail(QStringLiteral("A name in the XML document cannot be written in %1").arg(encodingLabel));
        return out.toLatin1();
    }
}
