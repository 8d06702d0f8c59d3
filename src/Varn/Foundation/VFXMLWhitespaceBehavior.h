#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QHash>
#include <QString>

// Where whitespace counts in a document, by element name. An element without
// a behaviour of its own takes its parent's; the root without one takes the
// default behaviour.
//   Ignore (1):   whitespace-only text between elements is not significant: the
//                 reader drops it and the writer indents element-only content.
//   Preserve (2): text is kept exactly and the writer adds nothing.
class VFXMLWhitespaceBehavior : public platform::RefCounted {
public:
    enum Type { Auto = 0, Ignore = 1, Preserve = 2 };

    explicit VFXMLWhitespaceBehavior(Type defaultBehavior = Ignore);

    Type defaultBehavior() const { return m_defaultBehavior; }

    // Auto removes the element's own behaviour.
    void setBehaviorForElementName(Type behavior, const QString &elementName);
    // Auto when the element has no behaviour of its own.
    Type behaviorForElementName(const QString &elementName) const;

    // The behaviour that applies to an element inside a parent whose behaviour
    // is `parentBehavior` (Auto for the root).
    Type effectiveBehavior(const QString &elementName, Type parentBehavior) const;

private:
    Type m_defaultBehavior;
    QHash<QString, Type> m_behaviors;
};
