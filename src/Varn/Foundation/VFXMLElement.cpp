/*
 * Holds one XML element: a name, attributes in the order they were added, and an ordered mix of
 * text, VFXMLString and child elements, each wrapped in a VFXMLNode. Children are reference
 * counted, and the destructor takes a subtree apart only where nobody else holds it. Destroying,
 * copying and visiting a tree use work lists of their own instead of recursion, so nesting depth
 * does not use up the stack. The typed attribute setters and the removal all end in
 * setAttributeString, and the typed getters read the text back through leadingNumber.
 */
#include "Varn/Foundation/VFXMLElement.h"

#include "Platform/Foundation/Exception.h"
#include "Varn/Foundation/VFXMLIdentifier.h"
#include "Varn/Foundation/VFXMLString.h"

#include <QLocale>

#include <limits>

using platform::Exception;
using platform::Ref;

namespace {

// Both arguments go into the message in a single arg call, so a "%2" inside a bad name is not
// taken for a placeholder.
void requireName(const QString &name, const char *what)
{
    if (!VFXMLIsValidName(name))
        Exception::raise(Exception::InvalidArgumentException,
                         QStringLiteral("'%1' is not a valid XML %2 name").arg(name, QLatin1String(what)));
}

// The leading number of a string as the old string conversions read it.
QStringView leadingNumber(QStringView s, bool real)
{
    // Skips leading whitespace, then takes the longest number at the start and ignores what
    // follows: "  -12.5e3x" gives "-12.5e3" as a real and "-12" as an integer. The result is a
    // view into the caller's string, which must outlive it.
    qsizetype i = 0;
    while (i < s.size() && s[i].isSpace())
        ++i;
    const qsizetype start = i;
    if (i < s.size() && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+')))
        ++i;
    const qsizetype digitsStart = i;
    // isDigit also accepts digits of other scripts; the bound of 0x80 keeps to ASCII.
    while (i < s.size() && s[i].isDigit() && s[i].unicode() < 0x80)
        ++i;
    // Counts digits apart from sign and point, so that "-" or "." alone is no number while ".5" is
    // one as a real.
    qsizetype digits = i - digitsStart;
    if (real) {
        if (i < s.size() && s[i] == QLatin1Char('.')) {
            ++i;
            const qsizetype fractionStart = i;
            while (i < s.size() && s[i].unicode() >= '0' && s[i].unicode() <= '9')
                ++i;
            digits += i - fractionStart;
        }
        if (digits > 0 && i < s.size() && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
            // Looks ahead with j and moves i only when the exponent has a digit: "5em" and "5e+"
            // both give "5".
            qsizetype j = i + 1;
            if (j < s.size() && (s[j] == QLatin1Char('-') || s[j] == QLatin1Char('+')))
                ++j;
            const qsizetype exponentStart = j;
            while (j < s.size() && s[j].unicode() >= '0' && s[j].unicode() <= '9')
                ++j;
            if (j > exponentStart)
                i = j;
        }
    }
    return digits > 0 ? s.mid(start, i - start) : QStringView();
}

} // namespace

VFXMLElement::VFXMLElement(const QString &name) : m_name(name)
{
    requireName(name, "element");
}

VFXMLElement::~VFXMLElement()
{
    // Take deep trees apart iteratively so their depth never reaches the stack.
    // Most elements hold text or elements that hold nothing: they go as they are.
    bool deep = false;
    // Only a child that has children of its own and is held by nobody else would set off a chain
    // of nested destructors. One such child is enough to choose the slow way.
    for (const VFXMLNode &child : std::as_const(m_children)) {
        if (const VFXMLElement *element = child.element(); element && element->hasChildren() && element->retainCount() == 1) {
            deep = true;
            break;
        }
    }
    if (!deep)
        return;
    // Each round releases one node whose children have already moved to the list, so its own
    // destructor finds nothing to descend into. A chain of 10,000 nested elements takes 10,000
    // rounds, not 10,000 nested calls.
    QList<VFXMLNode> pending = std::move(m_children);
    while (!pending.isEmpty()) {
        VFXMLNode node = pending.takeLast();
        VFXMLElement *element = node.element();
        // A count of 1 means this node is the last holder. An element held elsewhere lives on and
        // must keep its children.
        if (element && element->retainCount() == 1) {
            pending.append(std::move(element->m_children));
            // A list that was moved from is not promised to be empty.
            element->m_children.clear();
        }
    }
}

Ref<VFXMLElement> VFXMLElement::deepCopy() const
{
    return deepCopyWithName(m_name);
}

// Only the root takes the new name, and an invalid one raises in the constructor; descendants keep
// theirs.
Ref<VFXMLElement> VFXMLElement::deepCopyWithName(const QString &name) const
{
    Ref<VFXMLElement> root = platform::make<VFXMLElement>(name);
    // Pairs of a source and its still empty copy. The plain pointers stay good because each copy
    // is attached to its parent before it is queued, and the root is held here.
    QList<std::pair<const VFXMLElement *, VFXMLElement *>> work{{this, root.get()}};
    while (!work.isEmpty()) {
        // Taking from the end visits the tree out of document order, which does no harm: each copy
        // already has its place among its siblings.
        auto [source, copy] = work.takeLast();
        copy->m_attributes = source->m_attributes;
        copy->m_children.reserve(source->m_children.size());
        for (const VFXMLNode &child : source->m_children) {
            if (const VFXMLElement *element = child.element()) {
                Ref<VFXMLElement> childCopy = platform::make<VFXMLElement>(element->m_name);
                work.append({element, childCopy.get()});
                copy->m_children.append(VFXMLNode(childCopy));
            } else if (const VFXMLString *xmlString = child.xmlString()) {
                // Made anew, so that the copy does not share the object with the source.
                copy->m_children.append(VFXMLNode(platform::make<VFXMLString>(xmlString->quotedString())));
            } else {
                copy->m_children.append(child);
            }
        }
    }
    return root;
}

const VFXMLNode &VFXMLElement::childAtIndex(qsizetype index) const
{
    if (index < 0 || index >= m_children.size())
        Exception::raise(Exception::RangeException, QStringLiteral("Child index %1 beyond the %2 children of '%3'")
                                                        .arg(QString::number(index),
                                                             QString::number(m_children.size()), m_name));
    return m_children[index];
}

void VFXMLElement::appendChild(const VFXMLNode &child)
{
    // Refused here, in insertChildAtIndex and in setChildren, so that readers of the list need not
    // expect null nodes.
    if (child.isNull())
        Exception::raise(Exception::InvalidArgumentException, QStringLiteral("Cannot append a null XML child"));
    m_children.append(child);
}

void VFXMLElement::insertChildAtIndex(const VFXMLNode &child, qsizetype index)
{
    if (child.isNull())
        Exception::raise(Exception::InvalidArgumentException, QStringLiteral("Cannot insert a null XML child"));
    // An index equal to the count is allowed and appends.
    if (index < 0 || index > m_children.size())
        Exception::raise(Exception::RangeException, QStringLiteral("Insertion index %1 beyond the %2 children of '%3'")
                                                        .arg(QString::number(index),
                                                             QString::number(m_children.size()), m_name));
    m_children.insert(index, child);
}

void VFXMLElement::removeChild(const VFXMLNode &child)
{
    // Removes the first equal child only; without a match nothing happens.
    const qsizetype index = m_children.indexOf(child);
    if (index >= 0)
        m_children.removeAt(index);
}

void VFXMLElement::removeChildAtIndex(qsizetype index)
{
    // Called only for the exception it raises, because QList::removeAt does not report a bad
    // index.
    childAtIndex(index); // range check
    m_children.removeAt(index);
}

void VFXMLElement::resetForReuse(const QString &name)
{
    // The name is not checked; the caller must do that first, as VFXMLDocument::pushElement does.
    // An unshared QList keeps its capacity through clear(), so the room for children survives.
    m_name = name;
    m_attributes.clear();
    m_children.clear();
}

void VFXMLElement::removeAllChildren()
{
    // The old children are released on return, when m_children is already empty. The list's room
    // goes with them.
    QList<VFXMLNode> old = std::move(m_children);
    m_children.clear();
}

void VFXMLElement::setChildren(const QList<VFXMLNode> &children)
{
    // All children are checked before the assignment, so a raise leaves the old ones in place.
    for (const VFXMLNode &child : children)
        if (child.isNull())
            Exception::raise(Exception::InvalidArgumentException, QStringLiteral("Cannot set a null XML child"));
    m_children = children;
}

void VFXMLElement::appendString(const QString &string)
{
    if (string.isEmpty())
        return;
    // Joins text to a text node just before it: appending "ab" and then "cd" leaves one child
    // "abcd". The empty string above adds no node at all.
    if (!m_children.isEmpty() && m_children.last().isString())
        m_children.last().m_string += string;
    else
        m_children.append(VFXMLNode(string));
}

VFXMLElement *VFXMLElement::appendElement(const QString &name)
{
    Ref<VFXMLElement> element = platform::make<VFXMLElement>(name);
    m_children.append(VFXMLNode(element));
    // The child list owns the element. The pointer is good only while it stays a child or somebody
    // else holds it.
    return element.get();
}

VFXMLElement *VFXMLElement::appendElementContainingString(const QString &name, const QString &string)
{
    VFXMLElement *element = appendElement(name);
    // With an empty string the element is made but has no children.
    element->appendString(string);
    return element;
}

VFXMLElement *VFXMLElement::firstChildNamed(const QString &name) const
{
    for (const VFXMLNode &child : m_children)
        if (VFXMLElement *element = child.element(); element && element->m_name == name)
            return element;
    return nullptr;
}

VFXMLElement *VFXMLElement::firstChildAtPath(const QString &path) const
{
    const VFXMLElement *current = this;
    // Empty parts are skipped, so "/a//b/" is the same as "a/b". There is no backtracking: if the
    // first "a" has no "b", the answer is null even when a second "a" has one.
    for (const QString &component : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        current = current->firstChildNamed(component);
        if (!current)
            return nullptr;
    }
    // A path without any component finds nothing, not this element.
    return current == this ? nullptr : const_cast<VFXMLElement *>(current);
}

QList<VFXMLElement *> VFXMLElement::childElementsNamed(const QString &name) const
{
    QList<VFXMLElement *> result;
    for (const VFXMLNode &child : m_children)
        if (VFXMLElement *element = child.element(); element && element->m_name == name)
            result.append(element);
    return result;
}

QList<VFXMLElement *> VFXMLElement::childElements() const
{
    QList<VFXMLElement *> result;
    for (const VFXMLNode &child : m_children)
        if (VFXMLElement *element = child.element())
            result.append(element);
    return result;
}

QStringList VFXMLElement::attributeNames() const
{
    QStringList names;
    names.reserve(m_attributes.size());
    for (const auto &attribute : m_attributes)
        names.append(attribute.first);
    return names;
}

qsizetype VFXMLElement::indexOfAttribute(const QString &name) const
{
    for (qsizetype i = 0; i < m_attributes.size(); ++i)
        if (m_attributes[i].first == name)
            return i;
    return -1;
}

QString VFXMLElement::attributeNamed(const QString &name) const
{
    const qsizetype index = indexOfAttribute(name);
    // A null string means the attribute is missing; setAttributeString never stores null, and an
    // attribute set to "" comes back empty but not null.
    return index < 0 ? QString() : m_attributes[index].second;
}

void VFXMLElement::setAttributeString(const QString &name, const QString &value)
{
    const qsizetype index = indexOfAttribute(name);
    // Null removes the attribute, while an empty string is stored as a value. Removing a name that
    // is not there does nothing.
    if (value.isNull()) {
        if (index >= 0)
            m_attributes.removeAt(index);
        return;
    }
    // A known name keeps its place in the order, and it was checked when it was added.
    if (index >= 0) {
        m_attributes[index].second = value;
        return;
    }
    requireName(name, "attribute");
    m_attributes.append({name, value});
}

void VFXMLElement::setAttributeInteger(const QString &name, qint64 value)
{
    setAttributeString(name, QString::number(value));
}

void VFXMLElement::setAttributeReal(const QString &name, double value)
{
    // Writes the fewest digits that read back as the same double, so 0.1 becomes "0.1". Large
    // values may come out as "1e+21", which leadingNumber accepts.
    setAttributeString(name, QString::number(value, 'g', QLocale::FloatingPointShortest));
}

void VFXMLElement::removeAttributeNamed(const QString &name)
{
    setAttributeString(name, QString());
}

qint64 VFXMLElement::integerValueForAttributeDefaultValue(const QString &name, qint64 defaultValue) const
{
    // Kept in a local because the number is a view into it.
    const QString value = attributeNamed(name);
    const QStringView number = leadingNumber(value, false);
    // No attribute and no leading digits both give the default: "12px" reads as 12, "px" as the
    // default.
    if (number.isEmpty())
        return defaultValue;
    bool ok = false;
    const qint64 result = number.toLongLong(&ok);
    if (ok)
        return result;
    // The text is only a sign and digits here, so a failed conversion means it is out of range,
    // and the nearest limit is returned: "99999999999999999999" gives the largest qint64.
    return number.startsWith(QLatin1Char('-')) ? std::numeric_limits<qint64>::min()
                                                : std::numeric_limits<qint64>::max();
}

double VFXMLElement::realValueForAttributeDefaultValue(const QString &name, double defaultValue) const
{
    const QString value = attributeNamed(name);
    const QStringView number = leadingNumber(value, true);
    if (number.isEmpty())
        return defaultValue;
    bool ok = false;
    // The C locale keeps the point as decimal separator whatever the user's settings. If the
    // conversion fails the default comes back, not a limit as for integers.
    const double result = QLocale::c().toDouble(number, &ok);
    return ok ? result : defaultValue;
}

void VFXMLElement::applyFunctionRecursive(const std::function<void(VFXMLElement *)> &function)
{
    // Keeps this element alive should the function drop the last other reference to it.
    Ref<VFXMLElement> self(this);
    function(this);
    // Each entry is an open element and the index of its next child. The function sees an element
    // before its children, in document order.
    QList<std::pair<Ref<VFXMLElement>, qsizetype>> stack{{self, 0}};
    while (!stack.isEmpty()) {
        auto &[element, index] = stack.last();
        // The count is read again each round, so children the function adds at the end are visited
        // too. Progress is kept by index, so inserting or removing earlier children shifts which
        // one comes next.
        if (index >= element->m_children.size()) {
            stack.removeLast();
            continue;
        }
        // The index moves on before the append below, which can move the stack's storage and leave
        // element and index dangling. The child is held by its own reference while the function
        // runs.
        Ref<VFXMLElement> child(element->m_children[index++].element());
        if (child) {
            function(child.get());
            stack.append({child, 0});
        }
    }
}

bool VFXMLElement::isEqualToElement(const VFXMLElement *other) const
{
    if (!other)
        return false;
    if (other == this)
        return true;
    // Attribute order counts, as the lists are compared item by item. So does the way text is
    // split: "ab" in one node differs from "a" and "b" in two.
    if (m_name != other->m_name || m_attributes != other->m_attributes
        || m_children.size() != other->m_children.size())
        return false;
    for (qsizetype i = 0; i < m_children.size(); ++i) {
        const VFXMLNode &a = m_children[i], &b = other->m_children[i];
        if (a.kind() != b.kind())
            return false;
        switch (a.kind()) {
        case VFXMLNode::StringNode:
            if (a.string() != b.string())
                return false;
            break;
        case VFXMLNode::XMLStringNode:
            // Compares the quoted text, so two separate objects with the same content are equal.
            if (a.xmlString()->quotedString() != b.xmlString()->quotedString())
                return false;
            break;
        case VFXMLNode::ElementNode:
            if (!a.element()->isEqualToElement(b.element()))
                return false;
            break;
        case VFXMLNode::NoNode:
            break;
        }
    }
    return true;
}
