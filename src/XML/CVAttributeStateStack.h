#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QList>
#include <QString>
#include <QStringList>

class CVAttributeState;
class VFXMLDocument;

// States pushed with the tag that closes each, for writers that open an
// element per change of attributes.
class CVAttributeStateStack : public platform::RefCounted {
public:
    // A fresh default state when none is given.
    explicit CVAttributeStateStack(CVAttributeState *defaultState = nullptr);
    ~CVAttributeStateStack() override;

    void pushStateClosingTag(CVAttributeState *state, const QString &closingTag);
    bool canPopState() const { return !m_states.isEmpty(); }
    // Closes the document's current element, then drops the last state.
    void popState(VFXMLDocument *document);
    CVAttributeState *currentState() const;
    QString currentClosingTag() const { return m_closingTags.isEmpty() ? QString() : m_closingTags.last(); }
    const QStringList &closingTags() const { return m_closingTags; }

private:
    platform::Ref<CVAttributeState> m_defaultState;
    QList<platform::Ref<CVAttributeState>> m_states;
    QStringList m_closingTags;
};
