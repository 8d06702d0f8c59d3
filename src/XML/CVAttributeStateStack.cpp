/*
 * Keeps two lists in step, attribute states and the tags that close them, above a default state
 * that is never popped. Pushing and popping change both lists together, so their last entries
 * belong to each other.
 */
#include "XML/CVAttributeStateStack.h"

#include "Varn/Foundation/VFXMLDocument.h"
#include "XML/CVAttributeState.h"

CVAttributeStateStack::CVAttributeStateStack(CVAttributeState *defaultState)
    : m_defaultState(defaultState ? platform::Ref<CVAttributeState>(defaultState) : platform::make<CVAttributeState>())
{
}

CVAttributeStateStack::~CVAttributeStateStack() = default;

void CVAttributeStateStack::pushStateClosingTag(CVAttributeState *state, const QString &closingTag)
{
    m_states.append(platform::Ref<CVAttributeState>(state));
    m_closingTags.append(closingTag);
}

void CVAttributeStateStack::popState(VFXMLDocument *document)
{
    // Popping an empty stack leaves the document untouched as well.
    if (m_states.isEmpty())
        return;
    if (document)
        document->popElement();
    m_closingTags.removeLast();
    m_states.removeLast();
}

CVAttributeState *CVAttributeStateStack::currentState() const
{
    return m_states.isEmpty() ? m_defaultState.get() : m_states.last().get();
}
