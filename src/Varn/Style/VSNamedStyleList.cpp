/*
 * Keeps an ordered list of named styles and changes it so that each step can be undone. Each
 * mutator checks its arguments, registers the opposite operation with the context's undo manager,
 * changes the list and then posts the notification through _changed. The undo closures hold
 * references, so a removed style lives on while an undo may bring it back. Key presses are matched
 * against the stored binding and turned into a place in the list. The context is held by plain
 * pointer and has to call _detachFromContext before it goes.
 */
#include "Varn/Style/VSNamedStyleList.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Varn/Style/VSIdentifierRegistry.h"
#include "Varn/Style/VSNamedStyle.h"
#include "Varn/Style/VSStyleContext.h"

#include <QKeyEvent>

using platform::Ref;

const QString VSNamedStyleListDidChangeNotification = QStringLiteral("VSNamedStyleListDidChange");

const QString VSNamedStyleList::KeyBindingDefaultsKey = QStringLiteral("VSNamedStyleKeyBinding");

int VSNamedStyleList::namedStyleKeyBinding()
{
    // Stored with the user's other keys, so it outlives the process; a value
    // that is none of the bindings reads as the default.
    const QVariant stored = platform::UserDefaults::standardUserDefaults().objectForKey(KeyBindingDefaultsKey);
    bool ok = false;
    // The conversion takes text as well as numbers: "1" reads as CommandDigitKeyBinding, while "x"
    // or 7 gives the default.
    const int binding = stored.toInt(&ok);
    if (!ok || binding < NoKeyBinding || binding > CommandOptionDigitKeyBinding)
        return CommandOptionDigitKeyBinding;
    return binding;
}

void VSNamedStyleList::setNamedStyleKeyBinding(int binding)
{
    // A value outside the bindings is ignored and the stored one stays.
    if (binding >= NoKeyBinding && binding <= CommandOptionDigitKeyBinding)
        platform::UserDefaults::standardUserDefaults().setIntegerForKey(binding, KeyBindingDefaultsKey);
}

VSNamedStyleList::VSNamedStyleList(VSStyleContext *context) : m_context(context)
{
}

VSNamedStyleList::~VSNamedStyleList()
{
    // After an earlier detach there is no context and no style left, so this does nothing more.
    _detachFromContext();
}

void VSNamedStyleList::_detachFromContext()
{
    // The undo closures are called with this list as target, so they are removed while the undo
    // manager can still be reached.
    if (m_context) {
        if (platform::UndoManager *um = m_context->undoManager())
            um->removeAllActionsWithTarget(this);
    }
    // The copy keeps the styles alive while they are let go, and code that runs meanwhile already
    // finds the list empty.
    const auto styles = m_namedStyles;
    m_namedStyles.clear();
    for (const Ref<VSNamedStyle> &style : styles) {
        style->m_list = nullptr;
        style->setOwnerContainerKey(nullptr, QString());
    }
    m_context = nullptr;
}

VSNamedStyle *VSNamedStyleList::namedStyleAtIndex(int index) const
{
    return index >= 0 && index < m_namedStyles.size() ? m_namedStyles[index].get() : nullptr;
}

int VSNamedStyleList::indexOfNamedStyle(const VSNamedStyle *style) const
{
    // Compares by identity. The answer -1 for a style that is not here is what lets removal and
    // moving ignore it.
    for (int i = 0; i < m_namedStyles.size(); ++i) {
        if (m_namedStyles[i].get() == style)
            return i;
    }
    return -1;
}

VSNamedStyle *VSNamedStyleList::namedStyleWithName(const QString &name) const
{
    for (const Ref<VSNamedStyle> &style : m_namedStyles) {
        if (style->name() == name)
            return style.get();
    }
    return nullptr;
}

VSNamedStyle *VSNamedStyleList::namedStyleWithIdentifier(const QString &identifier) const
{
    for (const Ref<VSNamedStyle> &style : m_namedStyles) {
        if (style->identifier() == identifier)
            return style.get();
    }
    return nullptr;
}

QString VSNamedStyleList::uniqueNameForName(const QString &name) const
{
    // A blank name becomes "Style". If "Title" is taken the answer is "Title 2", then "Title 3";
    // asking for a taken "Title 2" gives "Title 2 2".
    const QString base = name.trimmed().isEmpty() ? QStringLiteral("Style") : name;
    if (!namedStyleWithName(base))
        return base;
    for (int n = 2;; ++n) {
        const QString candidate = QStringLiteral("%1 %2").arg(base, QString::number(n));
        if (!namedStyleWithName(candidate))
            return candidate;
    }
}

Ref<VSNamedStyle> VSNamedStyleList::createNamedStylePatternIdentifierInsertAtIndex(const QString &name,
                                                                                   const VSStyle *pattern,
                                                                                   const QString &identifier,
                                                                                   bool insert, int index)
{
    QString id = identifier;
    if (id.isEmpty() || namedStyleWithIdentifier(id)) {
        do {
            id = m_context ? m_context->identifierRegistry()->createUniqueIdentifier()
                           : QStringLiteral("s%1").arg(QString::number(count() + 1));
        } while (namedStyleWithIdentifier(id));
    }
    Ref<VSNamedStyle> style = Ref<VSNamedStyle>::adopt(new VSNamedStyle(m_context, uniqueNameForName(name), id));
    if (pattern) {
        // Undo is off while the pattern is copied, so filling the new style registers nothing; the
        // insertion below is the step that can be undone.
        style->disableUndo();
        style->setStyle(pattern);
        style->enableUndo();
    }
    if (insert)
        insertNamedStyleAtIndex(style.get(), index);
    return style;
}

void VSNamedStyleList::insertNamedStyleAtIndex(VSNamedStyle *style, int index)
{
    // Both checks come before any change, so a refused style leaves the list and the undo stack as
    // they were.
    if (!style)
        platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                   QStringLiteral("A named style is required"));
    if (style->m_list)
        platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                   QStringLiteral("The named style is already in a list"));
    if (index < 0 || index > m_namedStyles.size())
        index = int(m_namedStyles.size());
    // Checked again although creation picks a free name: a style made without insertion, or
    // brought back by undo, may find its name taken in the meantime.
    if (namedStyleWithName(style->m_name))
        style->m_name = uniqueNameForName(style->m_name);
    Ref<VSNamedStyle> protect(style);
    // Undoing calls removeNamedStyle, which registers an insertion in turn, and that serves as the
    // redo.
    if (m_context && m_context->undoManager()) {
        m_context->undoManager()->registerUndo<VSNamedStyleList>(
            this, [protect](VSNamedStyleList &list) { list.removeNamedStyle(protect.get()); });
    }
    m_namedStyles.insert(index, protect);
    style->m_list = this;
    if (m_context)
        style->setOwnerContainerKey(m_context->owner(), m_context->containerKey());
    _changed();
}

void VSNamedStyleList::removeNamedStyle(VSNamedStyle *style)
{
    const int index = indexOfNamedStyle(style);
    if (index < 0)
        return;
    // The list may hold the last reference, and the style is still used after it has been taken
    // out.
    Ref<VSNamedStyle> protect(style);
    // Styles that inherit it let it go, so nothing refers to a style the
    // document no longer lists (each registers its own undo in the same step).
    for (VSStyle *inheriting : style->stylesInheritingThisStyle()) {
        VSStyle::StyleList inherited = inheriting->inheritedStyles();
        inherited.removeAll(Ref<VSStyle>(style));
        inheriting->setInheritedStyles(inherited);
    }
    if (m_context && m_context->undoManager()) {
        // The closure remembers the place, so undoing puts the style back where it was.
        m_context->undoManager()->registerUndo<VSNamedStyleList>(
            this, [protect, index](VSNamedStyleList &list) { list.insertNamedStyleAtIndex(protect.get(), index); });
    }
    m_namedStyles.removeAt(index);
    style->m_list = nullptr;
    style->setOwnerContainerKey(nullptr, QString());
    _changed();
}

void VSNamedStyleList::moveNamedStyleToIndex(VSNamedStyle *style, int index)
{
    const int from = indexOfNamedStyle(style);
    if (from < 0)
        return;
    // The style was found, so the list is not empty and the upper bound is at least 0. The index
    // is the final place: moving A to 2 in A, B, C, D gives B, C, A, D, and undoing moves it back
    // to 0.
    index = std::clamp(index, 0, int(m_namedStyles.size()) - 1);
    if (index == from)
        return;
    Ref<VSNamedStyle> protect(style);
    if (m_context && m_context->undoManager()) {
        m_context->undoManager()->registerUndo<VSNamedStyleList>(
            this, [protect, from](VSNamedStyleList &list) { list.moveNamedStyleToIndex(protect.get(), from); });
    }
    m_namedStyles.move(from, index);
    _changed();
}

bool VSNamedStyleList::setNameOfNamedStyle(const QString &name, VSNamedStyle *style)
{
    if (!style || name.trimmed().isEmpty())
        return false;
    // Keeping the same name counts as success but registers no undo and posts nothing.
    if (style->m_name == name)
        return true;
    if (VSNamedStyle *other = namedStyleWithName(name); other && other != style)
        return false;
    Ref<VSNamedStyle> protect(style);
    const QString oldName = style->m_name;
    if (m_context && m_context->undoManager()) {
        m_context->undoManager()->registerUndo<VSNamedStyleList>(
            this, [protect, oldName](VSNamedStyleList &list) { list.setNameOfNamedStyle(oldName, protect.get()); });
    }
    style->m_name = name;
    _changed();
    return true;
}

VSNamedStyle *VSNamedStyleList::_namedStyleForEvent(const QKeyEvent *event) const
{
    // A null event is treated like a missing binding, so it is not dereferenced below.
    const int binding = event ? namedStyleKeyBinding() : NoKeyBinding;
    if (binding == NoKeyBinding)
        return nullptr;
    // Command is Ctrl here and Option is Alt; the keypad's digits count too.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const Qt::KeyboardModifiers wanted = binding == CommandDigitKeyBinding
        ? Qt::KeyboardModifiers(Qt::ControlModifier)
        : (Qt::ControlModifier | Qt::AltModifier);
    // The modifiers have to match exactly: Ctrl+Shift+1 applies nothing under either binding.
    if (mods != wanted)
        return nullptr;
    const int key = event->key();
    if (key < Qt::Key_0 || key > Qt::Key_9)
        return nullptr;
    // Key 1 stands for place 0, key 9 for place 8 and key 0 for place 9, the reverse of
    // VSNamedStyle::keyEquivalent. Beyond the end of the list namedStyleAtIndex answers null.
    const int index = key == Qt::Key_0 ? 9 : key - Qt::Key_1;
    return namedStyleAtIndex(index);
}

bool VSNamedStyleList::canHandleKeyDown(const QKeyEvent *event) const
{
    return _namedStyleForEvent(event) != nullptr;
}

bool VSNamedStyleList::applyNamedStyleForEventToStyles(const QKeyEvent *event, const QList<Ref<VSStyle>> &styles)
{
    VSNamedStyle *style = _namedStyleForEvent(event);
    // With no styles to change the answer is false, even where canHandleKeyDown says true for the
    // same event.
    if (!style || styles.isEmpty())
        return false;
    VSStyle::applyNamedStyleToStyles(style, styles);
    return true;
}

void VSNamedStyleList::_changed()
{
    platform::NotificationCenter::defaultCenter().postNotificationName(
        VSNamedStyleListDidChangeNotification, static_cast<const platform::RefCounted *>(this));
}
