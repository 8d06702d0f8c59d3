#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QList>
#include <QString>

namespace platform {
class UndoManager;
}
class VFXMLCursor;
class VFXMLDocument;
class VSIdentifierRegistry;
class VSNamedStyleList;
class VSStyle;
class VSStyleAttributeRegistry;
class VSStyleContextApplicationDefinedStyleDataSource;
class VSStyleOwner;

// Posted (sender: the context) when the application-defined styles were reloaded.
extern const QString VSStyleContextApplicationDefinedStylesChanged; // "VSStyleContextApplicationDefinedStylesChanged"

// The shared setting of one document's styles: the undo manager of style
// edits, the owner (the outline), the named styles, the attribute registry and
// the identifier registry of the document's rows and columns.
class VSStyleContext : public platform::RefCounted {
public:
    // A null identifier registry makes a new one.
    VSStyleContext(platform::UndoManager *undoManager, VSStyleOwner *owner, const QString &containerKey,
                   VSIdentifierRegistry *identifierRegistry);

    platform::UndoManager *undoManager() const { return m_undoManager.get(); }
    void setUndoManager(platform::UndoManager *undoManager);
    // Not retained; cleared by invalidate().
    VSStyleOwner *owner() const { return m_owner; }
    const QString &containerKey() const { return m_containerKey; }
    VSIdentifierRegistry *identifierRegistry() const { return m_identifierRegistry.get(); }
    VSStyleAttributeRegistry *registry() const { return m_registry.get(); }
    VSNamedStyleList *namedStyleList() const { return m_namedStyleList.get(); }

    // Not retained.
    VSStyleContextApplicationDefinedStyleDataSource *applicationDefinedStyleDataSource() const { return m_dataSource; }
    void setApplicationDefinedStyleDataSource(VSStyleContextApplicationDefinedStyleDataSource *dataSource);
    // Posts VSStyleContextApplicationDefinedStylesChanged, so that lists of styles ask again.
    void reloadApplicationDefinedStyles();
    // What the data source answers now (not kept: its styles refer to this context).
    QList<platform::Ref<VSStyle>> applicationDefinedStyles();
    // What the data source answers; yes without one.
    bool shouldAllowUserEdits();

    // The registry element, then the named-style list element.
    void appendXML(VFXMLDocument *document) const;
    // Reads the entered element, either of the two above, into this context.
    void loadXML(VFXMLCursor *cursor);
    // A new context read from the entered element (either of the two); a
    // document's second element is then read with loadXML.
    static platform::Ref<VSStyleContext> createFromXML(VFXMLCursor *cursor, platform::UndoManager *undoManager,
                                                       VSStyleOwner *owner, const QString &containerKey,
                                                       VSIdentifierRegistry *identifierRegistry);

    // Detaches owner and data source and lets go of the named styles.
    void invalidate();
    bool isValid() const { return m_valid; }

private:
    ~VSStyleContext() override;

    platform::Ref<platform::UndoManager> m_undoManager;
    VSStyleOwner *m_owner;
    QString m_containerKey;
    platform::Ref<VSIdentifierRegistry> m_identifierRegistry;
    platform::Ref<VSStyleAttributeRegistry> m_registry;
    platform::Ref<VSNamedStyleList> m_namedStyleList;
    VSStyleContextApplicationDefinedStyleDataSource *m_dataSource = nullptr;
    bool m_valid = true;
};
