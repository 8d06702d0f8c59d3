/*
 * Holds the vocabulary of the outline XML: root name, namespace, DTD identifiers, whitespace rules
 * and the words that stand for enum values. The conversions come in pairs, and the reading half
 * maps an unknown word to a default instead of failing. Further down, helpers collect the text
 * inside a node and check that a parsed node is what a reader expects. Those checks raise
 * VFXMLLoadError, so a reader can go on without testing a result.
 */
#include "XML/CVXMLFormat.h"

#include "Model/CVColumnType.h"
#include "Model/CVItemState.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Log.h"
#include "Varn/Foundation/VFXMLElement.h"
#include "Varn/Foundation/VFXMLLoadError.h"
#include "Varn/Foundation/VFXMLNode.h"
#include "Varn/Foundation/VFXMLString.h"
#include "Varn/Foundation/VFXMLWhitespaceBehavior.h"
#include "XML/CVXMLStyledText.h"

const QString CVXMLOutlineRootElementName = QStringLiteral("outline");
// formatVersionString() takes the version from the last path part, so a change here changes that
// as well.
const QString CVXMLOutlineNamespaceIdentifier = QStringLiteral("http://www.varngroup.com/namespace/Corvel/v3");
// Date, time to the second and UTC offset, in strftime-style fields.
const QString CVCalendardDateFormatString = QStringLiteral("%Y-%m-%d %H:%M:%S %z");
const QString CVXMLDateFormatInstruction = QStringLiteral("cv-date-format");
const QString CVXMLFormattedNumbersInstruction = QStringLiteral("cv-formatted-numbers");
const QString CVXMLItemsNeedSortingInstruction = QStringLiteral("cv-items-need-sorting");
const QString CVXMLPerformStyleMergingInstruction = QStringLiteral("cv-perform-style-merging");
const QString CVXMLItemPboardType = QStringLiteral("CVXMLItemPboardType");

namespace CVOutlineXML {

QString dtdPublicID()
{
    return QStringLiteral("-//varngroup.com//DTD OUTLINE 3.0//EN");
}

const QUrl &dtdSystemID()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static const QUrl &url = *new QUrl(QStringLiteral("http://www.varngroup.com/namespace/Corvel/xmloutline-v3.dtd"));
    return url;
}

// Makes a fresh object on each call, which the caller may change without affecting the shared one
// below. Whitespace is ignored by default, and the styled-text elements then add their own rules.
platform::Ref<VFXMLWhitespaceBehavior> newWhitespaceBehavior()
{
    auto b = platform::make<VFXMLWhitespaceBehavior>(VFXMLWhitespaceBehavior::Ignore);
    b->setBehaviorForElementName(VFXMLWhitespaceBehavior::Ignore, CVXMLOutlineRootElementName);
    CVXMLStyledText::addWhitespaceBehaviors(b.get());
    return b;
}

const VFXMLWhitespaceBehavior *whitespaceBehavior()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static const platform::Ref<VFXMLWhitespaceBehavior> &behavior =
        *new platform::Ref<VFXMLWhitespaceBehavior>(newWhitespaceBehavior());
    return behavior.get();
}

// Preserves whitespace in every element, root included, so the styled-text rules are not needed.
// buildXML picks it when the exporter compresses.
const VFXMLWhitespaceBehavior *compressedWhitespaceBehavior()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static const platform::Ref<VFXMLWhitespaceBehavior> &behavior = *new platform::Ref<VFXMLWhitespaceBehavior>([] {
        auto b = platform::make<VFXMLWhitespaceBehavior>(VFXMLWhitespaceBehavior::Preserve);
        b->setBehaviorForElementName(VFXMLWhitespaceBehavior::Preserve, CVXMLOutlineRootElementName);
        return b;
    }());
    return behavior.get();
}

QString formatVersionString()
{
    // Takes what follows the last slash of the namespace, here "v3".
    return CVXMLOutlineNamespaceIdentifier.section(u'/', -1);
}

} // namespace CVOutlineXML

QString CVXMLStringForItemState(int state)
{
    switch (state) {
    case CVItemStateUnchecked:
        return QStringLiteral("unchecked");
    case CVItemStateIndeterminate:
        return QStringLiteral("indeterminate");
    case CVItemStateChecked:
        return QStringLiteral("checked");
    case CVItemStateNone:
        return QStringLiteral("none");
    // An unknown state gives a null string, which a caller can tell from the word "none".
    default:
        return QString();
    }
}

// Not a strict inverse: "none", an empty name and an unknown word alike give CVItemStateNone.
// Matching is case-sensitive.
int CVItemStateForXMLString(const QString &name)
{
    if (name == QLatin1StringView("unchecked"))
        return CVItemStateUnchecked;
    if (name == QLatin1StringView("checked"))
        return CVItemStateChecked;
    if (name == QLatin1StringView("indeterminate"))
        return CVItemStateIndeterminate;
    return CVItemStateNone;
}

// Names the type of a column, not the element of a cell's value. Rich text takes its name from
// CVXMLStyledText, and an unknown type gives a null string.
QString CVXMLStringForColumnType(int type)
{
    switch (type) {
    case CVRichTextColumnType:
        return CVXMLStyledText::elementName();
    case CVCheckboxColumnType:
        return QStringLiteral("checkbox");
    case CVDateColumnType:
        return QStringLiteral("date");
    case CVDurationColumnType:
        return QStringLiteral("duration");
    case CVPopUpListColumnType:
        return QStringLiteral("enumeration");
    case CVNumberColumnType:
        return QStringLiteral("number");
    default:
        return QString();
    }
}

int CVColumnTypeFromXMLString(const QString &name)
{
    if (name == u"checkbox")
        return CVCheckboxColumnType;
    if (name == u"date")
        return CVDateColumnType;
    if (name == u"duration")
        return CVDurationColumnType;
    if (name == u"enumeration")
        return CVPopUpListColumnType;
    if (name == u"number")
        return CVNumberColumnType;
    return CVRichTextColumnType; // the styled-text names, "plain-text" and anything unknown
}

// Names the element that holds a cell's value. It differs from CVXMLStringForColumnType in two
// places: a pop-up list is "enum" here but "enumeration" there, and an unknown type is written as
// styled text instead of getting no name.
QString CVXMLValueElementNameForColumnType(int type)
{
    switch (type) {
    case CVCheckboxColumnType:
        return QStringLiteral("checkbox");
    case CVDateColumnType:
        return QStringLiteral("date");
    case CVDurationColumnType:
        return QStringLiteral("duration");
    case CVPopUpListColumnType:
        return QStringLiteral("enum");
    case CVNumberColumnType:
        return QStringLiteral("number");
    default:
        return CVXMLStyledText::elementName();
    }
}

QString CVXMLStringForAlignment(int alignment)
{
    switch (alignment) {
    case 0:
        return QStringLiteral("left");
    case 1:
        return QStringLiteral("right");
    case 2:
        return QStringLiteral("center");
    case 3:
        return QStringLiteral("justified");
    // Any number outside 0 to 3 is written as "natural", which reads back as 4. So 4 survives a
    // round trip, while 9 would return as 4.
    default:
        return QStringLiteral("natural");
    }
}

int CVNSTextAlignmentFromString(const QString &name)
{
    if (name == u"left")
        return 0;
    if (name == u"right")
        return 1;
    if (name == u"center")
        return 2;
    if (name == u"justified")
        return 3;
    return 4;
}

QString CVXMLStringForLineBreakMode(int mode)
{
    switch (mode) {
    case 1:
        return QStringLiteral("character");
    case 2:
        return QStringLiteral("clip");
    case 3:
        return QStringLiteral("truncate-head");
    case 4:
        return QStringLiteral("truncate-tail");
    case 5:
        return QStringLiteral("truncate-middle");
    // Mode 0 and any number outside 1 to 5 become "word", which reads back as 0.
    default:
        return QStringLiteral("word");
    }
}

int CVNSLineBreakModeFromString(const QString &name)
{
    if (name == u"character")
        return 1;
    if (name == u"clip")
        return 2;
    if (name == u"truncate-head")
        return 3;
    if (name == u"truncate-tail")
        return 4;
    if (name == u"truncate-middle")
        return 5;
    return 0;
}

// Only the exact capitals are recognised; any other text, empty included, gives type 0.
int CVNSTextTabTypeFromString(const QString &name)
{
    if (name == u"R")
        return 1;
    if (name == u"C")
        return 2;
    if (name == u"D")
        return 3;
    return 0;
}

QString CVXMLExporterDateFormatToString(int format)
{
    switch (format) {
    case CVXMLExporterUnixDateFormat:
        return QStringLiteral("unix");
    case CVXMLExporterPalmDateFormat:
        return QStringLiteral("palm");
    case CVXMLExporterFormattedDateFormat:
        return QStringLiteral("formatted");
    // The calendar format lands here: a null string tells buildXML to leave the instruction out.
    default:
        return QString();
    }
}

int CVXMLExporterDateFormatFromString(const QString &name)
{
    if (name == u"unix")
        return CVXMLExporterUnixDateFormat;
    if (name == u"palm")
        return CVXMLExporterPalmDateFormat;
    if (name == u"formatted")
        return CVXMLExporterFormattedDateFormat;
    // A missing name is the normal mark of the calendar format and stays silent; only an unknown
    // word is logged before the same fallback.
    if (!name.isEmpty())
        platform::log(QStringLiteral("Unknown date format '%1'").arg(name));
    return CVXMLExporterCalendarDateFormat;
}

// Adds to text without clearing it. An XML string is unquoted first, so the result holds the
// characters meant and not their escaped form.
static void appendCharacterData(const VFXMLNode &node, QString &text)
{
    switch (node.kind()) {
    case VFXMLNode::StringNode:
        text += node.string();
        break;
    case VFXMLNode::XMLStringNode:
        text += node.xmlString()->unquotedString();
        break;
    case VFXMLNode::ElementNode:
        // An explicit stack: depth comes from the file.
        {
            struct Frame {
                const VFXMLElement *element;
                qsizetype next;
            };
            // Each frame remembers which child comes next, so the walk keeps document order. For
            // an element holding "x", a child element holding "y", and then "z", the child is
            // pushed after "x", gives "y" and is popped, and the parent goes on at index 2, giving
            // "xyz".
            QList<Frame> stack{{node.element(), 0}};
            while (!stack.isEmpty()) {
                Frame &frame = stack.last();
                if (frame.next >= frame.element->childrenCount()) {
                    stack.removeLast();
                    continue;
                }
                // The index moves on before a child is pushed: append may reallocate the list and
                // leave the frame reference dangling, so frame must not be used after it.
                const VFXMLNode &child = frame.element->childAtIndex(frame.next++);
                if (child.isElement())
                    stack.append({child.element(), 0});
                else if (child.isString())
                    text += child.string();
                else if (child.isXMLString())
                    text += child.xmlString()->unquotedString();
            }
        }
        break;
    case VFXMLNode::NoNode:
        break;
    }
}

// A null node gives a null string, while an element without text gives an empty string that is not
// null, so callers can tell absent from empty.
QString CVCharacterDataFromElement(const VFXMLNode &node)
{
    if (node.isNull())
        return QString();
    // Most elements hold one piece of text: shared, not copied.
    if (const VFXMLElement *element = node.element(); element && element->childrenCount() == 1) {
        const VFXMLNode &only = element->children().first();
        // A null string is left to the slow path, which turns it into an empty one that is not
        // null. XML strings go that way too, since they need unquoting.
        if (only.isString() && !only.string().isNull())
            return only.string();
    }
    // The empty literal is not null, unlike a default QString, and stays so when nothing is
    // appended.
    QString text = QStringLiteral("");
    appendCharacterData(node, text);
    return text;
}

QString CVCharacterDataFromElement(const VFXMLElement *element)
{
    // The cast is there because VFXMLNode takes a non-const pointer; the text is only read through
    // it.
    return element ? CVCharacterDataFromElement(VFXMLNode(const_cast<VFXMLElement *>(element))) : QString();
}

QString NSStringFromXMLNodeType(int type)
{
    static const char *const names[] = {"Document",
                                        "Element",
                                        "Attribute",
                                        "Processing Instruction",
                                        "Comment",
                                        "Text",
                                        "CDATA Section",
                                        "Document Fragment",
                                        "Entity",
                                        "Entity Reference",
                                        "Document Type",
                                        "Whitespace",
                                        "Notation",
                                        "Element Type Declaration",
                                        "Attribute List Declaration"};
    // Types count from 1 and the table from 0: 1 is "Document", 6 is "Text" and 15 the last entry.
    // The upper bound has to change with the table.
    if (type < 1 || type > 15)
        return QString();
    return QString::fromLatin1(names[type - 1]);
}

// Gives only 2, 6 or 0, numbers that NSStringFromXMLNodeType() understands: both kinds of string
// count as text, and 0 has no name.
int CVXMLNodeTypeOfNode(const VFXMLNode &node)
{
    switch (node.kind()) {
    case VFXMLNode::ElementNode:
        return 2;
    case VFXMLNode::StringNode:
    case VFXMLNode::XMLStringNode:
        return 6;
    default:
        return 0;
    }
}

QString CVCharacterDataFromXMLTree(const VFXMLNode &node)
{
    return CVCharacterDataFromElement(node);
}

void CVXMLRejectElementName(const QString &name)
{
    platform::Exception::raise(VFXMLLoadError, QStringLiteral("Element name \"%1\" not allowed here.").arg(name));
}

// The type is a number as given by CVXMLNodeTypeOfNode(); one without a name leaves the quotes in
// the message empty.
void CVXMLRejectNodeType(int type)
{
    platform::Exception::raise(VFXMLLoadError,
                               QStringLiteral("Node type \"%1\" not allowed here.").arg(NSStringFromXMLNodeType(type)));
}

void CVXMLRequireElementName(const VFXMLNode &node, const QString &name)
{
    // The kind is tested first, because the name check below reads through element(), which only
    // an element node has.
    if (!node.isElement())
        platform::Exception::raise(VFXMLLoadError, QStringLiteral("Required element named \"%1\", got node type \"%2\".")
                                                       .arg(name, NSStringFromXMLNodeType(CVXMLNodeTypeOfNode(node))));
    if (node.element()->name() != name)
        platform::Exception::raise(VFXMLLoadError, QStringLiteral("Required element named \"%1\", got element \"%2\".")
                                                       .arg(name, node.element()->name()));
}

// Asking for 6 accepts plain and XML strings alike. A type other than 0, 2 or 6 can never match,
// since CVXMLNodeTypeOfNode() does not produce it.
void CVXMLRequireNodeType(const VFXMLNode &node, int type)
{
    const int actual = CVXMLNodeTypeOfNode(node);
    if (actual != type)
        platform::Exception::raise(VFXMLLoadError, QStringLiteral("Required node type \"%1\", got node type \"%2\".")
                                                       .arg(NSStringFromXMLNodeType(type), NSStringFromXMLNodeType(actual)));
}
