// The XML of styles, the attribute registry, named-style lists and contexts.

#include "Varn/Style/VSStyle.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Text/TextTab.h"
#include "Varn/Foundation/VFXMLCursor.h"
#include "Varn/Foundation/VFXMLDocument.h"
#include "Varn/Foundation/VFXMLElement.h"
#include "Varn/Foundation/VFXMLLoadError.h"
#include "Varn/Style/VSColorXML.h"
#include "Varn/Style/VSNamedStyle.h"
#include "Varn/Style/VSNamedStyleList.h"
#include "Varn/Style/VSStyleAttribute.h"
#include "Varn/Style/VSStyleAttributeRegistry.h"
#include "Varn/Style/VSStyleContext.h"

#include <QColor>
#include <QLocale>
#include <QPointF>

#include <cmath>

using platform::Ref;

// These names are part of the saved format. Writing and reading share the constants, so changing
// one leaves the elements of existing files unrecognized.
const QString VSStyle::XMLElementName = QStringLiteral("style");
const QString VSStyleAttributeRegistry::XMLElementName = QStringLiteral("style-attributes");
const QString VSNamedStyleList::XMLElementName = QStringLiteral("named-styles");
const QString VSNamedStyleList::NamedStyleElementName = QStringLiteral("named-style");

namespace {

const QString InheritElementName = QStringLiteral("inherit");
const QString ValueElementName = QStringLiteral("value");
const QString AttributeElementName = QStringLiteral("attribute");
// Where the identifiers of named styles read from a document went, so that
// style elements read later find the list's styles (QVariantHash, file id to id).
const QString NamedStyleIdentifierMapKey = QStringLiteral("VSNamedStyleIdentifierMap");

// The registry element stores these words and loading compares them with the kinds known here, so
// renaming one makes existing files log a kind mismatch.
const char *kindName(VSStyleAttribute::Kind kind)
{
    switch (kind) {
    case VSStyleAttribute::Kind::Number: return "number";
    case VSStyleAttribute::Kind::Boolean: return "boolean";
    case VSStyleAttribute::Kind::Color: return "color";
    case VSStyleAttribute::Kind::String: return "string";
    case VSStyleAttribute::Kind::Enumeration: return "enumeration";
    case VSStyleAttribute::Kind::FontFamily: return "font-family";
    case VSStyleAttribute::Kind::Vector: return "vector";
    case VSStyleAttribute::Kind::TabStops: return "tab-stops";
    }
    return "";
}

QString numberText(double value)
{
    // The shortest form that reads back as the same double: 0.1 is written as "0.1" rather than
    // with 17 digits, and nothing is lost in a round trip.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// A letter's position is the number of its tab type. Writing indexes the array by type and reading
// casts the index back, so reordering the letters would change the meaning of saved tab stops.
const char TabLetters[] = {'L', 'R', 'C', 'D'};

// Appends the value of an attribute as the content of the current element.
void appendValueContent(VFXMLDocument *document, const VSStyleAttribute *attribute, const QVariant &value)
{
    QString text;
    switch (attribute->kind()) {
    case VSStyleAttribute::Kind::Color:
        // A color is a child element rather than text, so it is written straight into the document
        // and skips the text step at the end.
        VSColorXML::appendValueXML(document, value);
        return;
    case VSStyleAttribute::Kind::Number:
        text = numberText(value.toDouble());
        break;
    case VSStyleAttribute::Kind::Boolean:
        text = value.toBool() ? QStringLiteral("yes") : QStringLiteral("no");
        break;
    case VSStyleAttribute::Kind::Vector: {
        const QPointF p = value.toPointF();
        // The point (1.5, -2) becomes "1.5 -2"; reading splits at the space again.
        text = numberText(p.x()) + u' ' + numberText(p.y());
        break;
    }
    case VSStyleAttribute::Kind::TabStops: {
        QStringList parts;
        for (const platform::TextTab &tab : value.value<QList<platform::TextTab>>()) {
            const int type = tab.tabStopType();
            // Type 1 at 72 becomes "72R". A type outside 0 to 3 has no letter and is written as L,
            // which also keeps the index inside the array.
            parts.append(numberText(tab.location()) + QLatin1Char(TabLetters[type >= 0 && type < 4 ? type : 0]));
        }
        text = parts.join(u' ');
        break;
    }
    default:
        text = value.toString();
        break;
    }
    // An empty string or an empty list of tab stops adds no text node. The element itself is still
    // there, so reading finds empty content and not a missing value.
    if (!text.isEmpty())
        document->appendString(text);
}

QString characterData(const VFXMLElement *element)
{
    // Joins only the strings directly inside the element, since its text may be split over several
    // nodes. Text within child elements is left out.
    QString text;
    for (const VFXMLNode &child : element->children()) {
        if (child.isString())
            text += child.string();
    }
    return text;
}

// The value an element holds for an attribute; invalid (with the reason) when it does not read.
QVariant valueFromElement(const VFXMLElement *element, const VSStyleAttribute *attribute, QString *reason)
{
    QVariant raw;
    switch (attribute->kind()) {
    case VSStyleAttribute::Kind::Color: {
        VFXMLElement *colorElement = element->firstChildNamed(VSColorXML::ElementName);
        const std::optional<QVariant> color = VSColorXML::valueFromElement(colorElement, reason);
        if (!color)
            return {};
        raw = *color;
        break;
    }
    case VSStyleAttribute::Kind::Vector: {
        const QStringList parts = characterData(element).split(u' ', Qt::SkipEmptyParts);
        bool okX = false, okY = false;
        // With any count other than two, both flags stay false, so the one test below catches a
        // wrong count as well as an unreadable number: "1.5" and "1 2 3" fail like "1 x".
        if (parts.size() == 2)
            raw = QPointF(parts[0].toDouble(&okX), parts[1].toDouble(&okY));
        if (!okX || !okY) {
            *reason = QStringLiteral("An offset is two numbers.");
            return {};
        }
        break;
    }
    case VSStyleAttribute::Kind::TabStops: {
        QList<platform::TextTab> tabs;
        for (const QString &part : characterData(element).split(u' ', Qt::SkipEmptyParts)) {
            // A part without a letter keeps type 0, so "72" reads like "72L". For "72R" the loop
            // sets type 1 and cuts the letter off, leaving "72" for the conversion. The letters
            // differ, so at most one is cut.
            int type = 0;
            QString number = part;
            for (int i = 0; i < 4; ++i) {
                if (part.endsWith(QLatin1Char(TabLetters[i]))) {
                    type = i;
                    number.chop(1);
                }
            }
            bool ok = false;
            const double location = number.toDouble(&ok);
            if (!ok || !std::isfinite(location)) {
                *reason = QStringLiteral("A tab stop is a number and one of L, R, C, D: \"%1\".").arg(part);
                return {};
            }
            tabs.append(platform::TextTab(platform::TextTabType(type), location));
        }
        raw = QVariant::fromValue(tabs);
        break;
    }
    default:
        // Numbers and booleans also arrive here and go on as text; turning "12" or "yes" into the
        // right type is left to normalizedValue.
        raw = characterData(element);
        break;
    }
    // The attribute has the last word on what it accepts, for colors, offsets and tab stops too.
    // The general reason is filled in only when no more exact one has been given.
    QVariant value = attribute->normalizedValue(raw);
    if (!value.isValid() && reason->isEmpty())
        *reason = QStringLiteral("\"%1\" is not a value of this attribute.").arg(characterData(element));
    return value;
}

[[noreturn]] void raiseMissingAttribute(VFXMLCursor *cursor, const QString &element, const char *attribute)
{
    // Ends the load with an exception, unlike an unknown attribute or a bad value, which is only
    // logged. Callers rely on it not returning and use the name they tested straight afterwards.
    platform::Exception::raise(VFXMLLoadError, QStringLiteral("The element \"%1\" at %2 needs the attribute \"%3\".")
                                                   .arg(element, cursor->currentPath(), QLatin1String(attribute)));
}

void appendStyleContent(VFXMLDocument *document, const VSStyle *style)
{
    for (const Ref<VSStyle> &inherited : style->inheritedStyles()) {
        const auto *named = dynamic_cast<const VSNamedStyle *>(inherited.get());
        if (!named)
            continue; // only named styles have a name to refer to
        document->pushElement(InheritElementName);
        // The reference holds the identifier, not the name. On reading it goes through the
        // identifier map, because the style may have another identifier in the list that is loaded
        // into.
        document->setAttributeString(QStringLiteral("ref"), named->identifier());
        document->popElement();
    }
    for (VSStyleAttribute *attribute : style->locallyDefinedAttributes()) {
        document->pushElement(ValueElementName);
        document->setAttributeString(QStringLiteral("key"), attribute->xmlName());
        // Only local values are written. What comes from a named style is covered by the reference
        // above and is not copied into this element.
        appendValueContent(document, attribute, style->localValueForAttribute(attribute));
        document->popElement();
    }
}

// What an element said, kept apart from any style so that a whole element can be read before a
// style is changed. The attribute pointers are the registry's own, so the registry must outlive
// this.
struct StyleContent {
    std::vector<std::pair<const VSStyleAttribute *, QVariant>> values;
    QStringList inheritedIdentifiers;
};

// Reads the children of the entered style (or named-style) element.
StyleContent readStyleContent(VFXMLCursor *cursor, VSStyleAttributeRegistry *registry)
{
    // A missing "ref" or "key" raises, but an unknown attribute or an unreadable value costs only
    // that value: it is logged and the loop moves on to the next child. The cursor must already
    // have entered the element.
    StyleContent content;
    while (VFXMLElement *element = cursor->nextChildElement()) {
        if (element->name() == InheritElementName) {
            const QString ref = element->attributeNamed(QStringLiteral("ref"));
            if (ref.isEmpty())
                raiseMissingAttribute(cursor, InheritElementName, "ref");
            content.inheritedIdentifiers.append(ref);
        } else if (element->name() == ValueElementName) {
            const QString key = element->attributeNamed(QStringLiteral("key"));
            if (key.isEmpty())
                raiseMissingAttribute(cursor, ValueElementName, "key");
            const VSStyleAttribute *attribute = registry->attributeWithKey(key);
            if (!attribute) {
                platform::log(QStringLiteral("Ignoring the value of the unknown style attribute \"%1\" at %2")
                                  .arg(key, cursor->currentPath()));
                continue;
            }
            QString reason;
            const QVariant value = valueFromElement(element, attribute, &reason);
            if (!value.isValid()) {
                platform::log(QStringLiteral("Ignoring the value of the style attribute \"%1\" at %2: %3")
                                  .arg(key, cursor->currentPath(), reason));
                continue;
            }
            content.values.emplace_back(attribute, value);
        } else {
            VFXMLRejectElement(cursor);
        }
    }
    return content;
}

QString mappedIdentifier(VFXMLDocument *document, const QString &identifier)
{
    // Before anything is noted, the user object is an invalid variant and toHash gives an empty
    // map. An identifier without an entry is returned as it is, so styles still resolve when no
    // named list was read from this document.
    const QVariantHash map = document->userObjectForKey(NamedStyleIdentifierMapKey).toHash();
    const auto it = map.constFind(identifier);
    return it == map.constEnd() ? identifier : it->toString();
}

void noteIdentifierMapping(VFXMLDocument *document, const QString &fileIdentifier, const QString &identifier)
{
    // toHash returns a copy, so the changed map has to be stored again. If a file identifier is
    // noted twice, the later entry replaces the earlier one.
    QVariantHash map = document->userObjectForKey(NamedStyleIdentifierMapKey).toHash();
    map.insert(fileIdentifier, identifier);
    document->setUserObjectForKey(map, NamedStyleIdentifierMapKey);
}

VSStyle::StyleList resolveInherited(VFXMLCursor *cursor, const VSStyleContext *context, const QStringList &identifiers)
{
    // Keeps the order of the file, and drops repeats after mapping, since two file identifiers may
    // lead to one style in the list. Without a context or a list, each reference is logged as
    // unknown and the result is empty.
    VSStyle::StyleList styles;
    for (const QString &identifier : identifiers) {
        VSNamedStyle *named = context && context->namedStyleList()
            ? context->namedStyleList()->namedStyleWithIdentifier(mappedIdentifier(cursor->document(), identifier))
            : nullptr;
        if (named && !styles.contains(Ref<VSStyle>(named)))
            styles.append(Ref<VSStyle>(named));
        else if (!named)
            platform::log(QStringLiteral("Ignoring the unknown named style \"%1\" at %2").arg(identifier, cursor->currentPath()));
    }
    return styles;
}

void applyContent(VSStyle *style, const StyleContent &content)
{
    // Values are set in file order, so where a key is repeated the last one is set last.
    for (const auto &[attribute, value] : content.values)
        style->setValueForAttribute(value, attribute);
}

// The cursor names where the style stands only when something is logged:
// working the path out for every styled run read was a tenth of reading one.
void setInheritedStylesLogging(VSStyle *style, const VSStyle::StyleList &styles, const VFXMLCursor *cursor)
{
    if (styles.isEmpty())
        return;
    try {
        // setInheritedStyles raises when the styles form a circle. Catching it here loses only the
        // inheritance: the local values were applied before, and the load goes on.
        style->setInheritedStyles(styles);
    } catch (const platform::Exception &e) {
        // A file whose named styles inherit each other in a circle.
        platform::log(QStringLiteral("Ignoring the named styles of the style at %1: %2").arg(cursor->currentPath(), e.reason()));
    }
}

} // namespace

// ---- VSStyle ----

void VSStyle::appendXML(VFXMLDocument *document) const
{
    document->pushElement(XMLElementName);
    // Acts on the element at the top of the stack, so it must stand after this push and before any
    // child is pushed.
    document->markTopElementHoldsElementsOnly();
    appendStyleContent(document, this);
    document->popElement();
}

void VSStyle::loadXML(VFXMLCursor *cursor)
{
    // Everything is read before the style is touched: if a missing "ref" or "key" raises, the
    // style still has its old values.
    const StyleContent content = readStyleContent(cursor, registry());
    // Old local values are cleared first, as one whose key is not in the file would otherwise stay
    // beside the new ones.
    if (!isEmpty())
        removeLocalValuesWithoutReplacement();
    applyContent(this, content);
    setInheritedStylesLogging(this, resolveInherited(cursor, context(), content.inheritedIdentifiers), cursor);
}

// ---- VSStyleAttributeRegistry ----

void VSStyleAttributeRegistry::appendXML(VFXMLDocument *document) const
{
    document->pushElement(XMLElementName);
    // Each attribute is listed with its kind, and with its default in the same form as a style's
    // value. One without a valid default gets an empty element.
    for (const Ref<VSStyleAttribute> &attribute : m_attributes) {
        document->pushElement(AttributeElementName);
        document->setAttributeString(QStringLiteral("key"), attribute->xmlName());
        document->setAttributeString(QStringLiteral("kind"), QLatin1String(kindName(attribute->kind())));
        if (attribute->defaultValue().isValid())
            appendValueContent(document, attribute.get(), attribute->defaultValue());
        document->popElement();
    }
    document->popElement();
}

void VSStyleAttributeRegistry::loadXML(VFXMLCursor *cursor) const
{
    // Changes nothing in the registry: the file's list is only compared with the attributes known
    // here, and differences are logged. The defaults in the file are not read.
    while (VFXMLElement *element = cursor->nextChildElement()) {
        if (element->name() != AttributeElementName) {
            VFXMLRejectElement(cursor);
            continue;
        }
        const QString key = element->attributeNamed(QStringLiteral("key"));
        const QString kind = element->attributeNamed(QStringLiteral("kind"));
        const VSStyleAttribute *attribute = attributeWithKey(key);
        if (!attribute)
            platform::log(QStringLiteral("The style attribute \"%1\" of this file is unknown; its values are ignored").arg(key));
        else if (kind != QLatin1String(kindName(attribute->kind())))
            platform::log(QStringLiteral("The style attribute \"%1\" is of kind \"%2\" in this file and \"%3\" here")
                              .arg(key, kind, QLatin1String(kindName(attribute->kind()))));
    }
}

// ---- VSNamedStyleList ----

void VSNamedStyleList::appendXML(VFXMLDocument *document) const
{
    document->pushElement(XMLElementName);
    for (const Ref<VSNamedStyle> &style : m_namedStyles) {
        document->pushElement(NamedStyleElementName);
        document->setAttributeString(QStringLiteral("id"), style->identifier());
        document->setAttributeString(QStringLiteral("name"), style->name());
        appendStyleContent(document, style.get());
        document->popElement();
    }
    document->popElement();
}

void VSNamedStyleList::loadXML(VFXMLCursor *cursor)
{
    // Styles already in the list are not removed here, and each one in the file is created even if
    // its name is taken.
    _readXML(cursor, false);
}

void VSNamedStyleList::mergeFromXML(VFXMLCursor *cursor)
{
    // A style whose name the list already has is not created again, and the list's version keeps
    // its values.
    _readXML(cursor, true);
}

void VSNamedStyleList::_readXML(VFXMLCursor *cursor, bool merge)
{
    VSStyleAttributeRegistry *registry =
        m_context ? m_context->registry() : VSStyleAttributeRegistry::sharedRegistry();
    // Inheritance is set in a second pass, after the loop has created the styles. The references
    // keep each style alive until then.
    std::vector<std::pair<Ref<VSNamedStyle>, QStringList>> pending;
    while (VFXMLElement *element = cursor->nextChildElement()) {
        if (element->name() != NamedStyleElementName) {
            VFXMLRejectElement(cursor);
            continue;
        }
        const QString fileIdentifier = element->attributeNamed(QStringLiteral("id"));
        const QString name = element->attributeNamed(QStringLiteral("name"));
        if (fileIdentifier.isEmpty())
            raiseMissingAttribute(cursor, NamedStyleElementName, "id");
        if (name.isEmpty())
            raiseMissingAttribute(cursor, NamedStyleElementName, "name");
        if (merge) {
            if (VSNamedStyle *existing = namedStyleWithName(name)) {
                // If the file's "Body" has the identifier "a" and the list's has "b", noting a to
                // b makes later references to "a" find the list's style. The element is never
                // opened, so its content is skipped.
                noteIdentifierMapping(cursor->document(), fileIdentifier, existing->identifier());
                continue;
            }
        }
        // readStyleContent walks the children of the element the cursor has entered. The matching
        // close brings the cursor back to this level, so that the loop goes on with the next named
        // style.
        cursor->openElement();
        const StyleContent content = readStyleContent(cursor, registry);
        cursor->closeElement();
        // A temporary style that carries the values into the new named style. It leaves out the
        // inherited styles, which may not exist yet.
        Ref<VSStyle> pattern = platform::make<VSStyle>(m_context);
        applyContent(pattern.get(), content);
        Ref<VSNamedStyle> style = createNamedStylePatternIdentifierInsertAtIndex(name, pattern.get(), fileIdentifier,
                                                                                 true, -1);
        // The identifier is asked of the new style, not assumed to be the file's, so references
        // resolve even if the list gave it another one.
        noteIdentifierMapping(cursor->document(), fileIdentifier, style->identifier());
        if (!content.inheritedIdentifiers.isEmpty())
            pending.emplace_back(style, content.inheritedIdentifiers);
    }
    // Named styles may refer to ones defined after them.
    for (const auto &[style, identifiers] : pending)
        setInheritedStylesLogging(style.get(), resolveInherited(cursor, m_context, identifiers), cursor);
}

// ---- VSStyleContext ----

void VSStyleContext::appendXML(VFXMLDocument *document) const
{
    // Writes two sibling elements with no parent of their own, the registry first. The second is
    // written even without a list, then empty, so the pair is always complete.
    m_registry->appendXML(document);
    if (m_namedStyleList)
        m_namedStyleList->appendXML(document);
    else
        document->appendElementContainingString(VSNamedStyleList::XMLElementName, QString());
}

void VSStyleContext::loadXML(VFXMLCursor *cursor)
{
    // Handles one element per call, the one the cursor has entered, so the two siblings written by
    // appendXML need a call each.
    const QString name = cursor->name();
    if (name == VSStyleAttributeRegistry::XMLElementName)
        m_registry->loadXML(cursor);
    else if (name == VSNamedStyleList::XMLElementName && m_namedStyleList)
        m_namedStyleList->loadXML(cursor);
    else
        platform::Exception::raise(VFXMLLoadError,
                                   QStringLiteral("Expected a style context element at %1.").arg(cursor->currentPath()));
}

Ref<VSStyleContext> VSStyleContext::createFromXML(VFXMLCursor *cursor, platform::UndoManager *undoManager,
                                                  VSStyleOwner *owner, const QString &containerKey,
                                                  VSIdentifierRegistry *identifierRegistry)
{
    Ref<VSStyleContext> context = platform::make<VSStyleContext>(undoManager, owner, containerKey, identifierRegistry);
    // Reads only the element the cursor is in; the caller passes the other one to loadXML. If this
    // raises, the local reference releases the half-made context.
    context->loadXML(cursor);
    return context;
}
