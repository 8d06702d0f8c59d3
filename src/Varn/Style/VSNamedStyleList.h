#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QList>
#include <QString>

class QKeyEvent;
class VFXMLCursor;
class VFXMLDocument;
class VSNamedStyle;
class VSStyle;
class VSStyleContext;

// Posted (sender: the list) after named styles were added, removed, moved or renamed.
extern const QString VSNamedStyleListDidChangeNotification; // "VSNamedStyleListDidChange"

// The named styles of a context, in order, with unique names. Additions,
// removals, moves and renamings are undoable through the context's undo
// manager. A named style is applied with a key: the key binding (the user's,
// kept in the standard defaults) says which modifiers go with the style's digit.
class VSNamedStyleList : public platform::RefCounted {
public:
    enum KeyBinding { NoKeyBinding = 0, CommandDigitKeyBinding = 1, CommandOptionDigitKeyBinding = 2 };
    static const QString KeyBindingDefaultsKey; // "VSNamedStyleKeyBinding"
    static int namedStyleKeyBinding();
    static void setNamedStyleKeyBinding(int binding);

    explicit VSNamedStyleList(VSStyleContext *context);

    VSStyleContext *context() const { return m_context; }
    const QList<platform::Ref<VSNamedStyle>> &namedStyles() const { return m_namedStyles; }
    int count() const { return int(m_namedStyles.size()); }
    VSNamedStyle *namedStyleAtIndex(int index) const;
    int indexOfNamedStyle(const VSNamedStyle *style) const;
    VSNamedStyle *namedStyleWithName(const QString &name) const;
    VSNamedStyle *namedStyleWithIdentifier(const QString &identifier) const;

    // A new named style holding the pattern's local values and inherited
    // styles (when given). A taken name gets a number appended; a null or
    // taken identifier a fresh one. With insert, it is inserted at the index
    // (clamped; -1 appends).
    platform::Ref<VSNamedStyle> createNamedStylePatternIdentifierInsertAtIndex(const QString &name, const VSStyle *pattern,
                                                                               const QString &identifier, bool insert,
                                                                               int index);
    void insertNamedStyleAtIndex(VSNamedStyle *style, int index);
    // Styles inheriting it stop inheriting it (undone together with the removal).
    void removeNamedStyle(VSNamedStyle *style);
    void moveNamedStyleToIndex(VSNamedStyle *style, int index);
    // Refuses (answers false) an empty name or one another style has.
    bool setNameOfNamedStyle(const QString &name, VSNamedStyle *style);
    QString uniqueNameForName(const QString &name) const;

    // Whether the key press applies a named style under the current binding.
    bool canHandleKeyDown(const QKeyEvent *event) const;
    // Applies the named style the key press stands for to the styles; answers whether it did.
    bool applyNamedStyleForEventToStyles(const QKeyEvent *event, const QList<platform::Ref<VSStyle>> &styles);

    // ---- XML (VSStyleXML.cpp) ----
    static const QString XMLElementName;      // "named-styles"
    static const QString NamedStyleElementName; // "named-style"
    void appendXML(VFXMLDocument *document) const;
    // Reads the entered list element, appending its named styles. A style
    // whose identifier is taken gets a fresh one; style elements read later
    // from the same document follow the change.
    void loadXML(VFXMLCursor *cursor);
    // Reads the entered list element into this list: a named style whose
    // name the list already has becomes that style (the list's definition
    // stays), the others are added. Later style elements of the document
    // that refer to the file's identifiers get the list's styles.
    void mergeFromXML(VFXMLCursor *cursor);

    // Called by the context when it goes away.
    void _detachFromContext();

private:
    ~VSNamedStyleList() override;
    VSNamedStyle *_namedStyleForEvent(const QKeyEvent *event) const;
    void _changed();
    void _readXML(VFXMLCursor *cursor, bool merge);

    VSStyleContext *m_context;
    QList<platform::Ref<VSNamedStyle>> m_namedStyles;
};
