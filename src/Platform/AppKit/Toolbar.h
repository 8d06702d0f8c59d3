#pragma once

#include "Platform/Foundation/DeferredCall.h"

#include <QHash>
#include <QStringList>
#include <QToolBar>

namespace platform {

class Toolbar;
class ToolbarItem;

// Makes a window's toolbar items and says which may stand in it.
class ToolbarDelegate {
public:
    virtual ~ToolbarDelegate();
    virtual ToolbarItem *toolbarItemForItemIdentifierWillBeInsertedIntoToolbar(Toolbar &toolbar,
                                                                            const QString &identifier,
                                                                            bool willBeInserted) = 0;
    virtual QStringList toolbarDefaultItemIdentifiers(Toolbar &toolbar) = 0;
    virtual QStringList toolbarAllowedItemIdentifiers(Toolbar &toolbar) { return toolbarDefaultItemIdentifiers(toolbar); }
    virtual QStringList toolbarSelectableItemIdentifiers(Toolbar &) { return {}; }
    virtual void toolbarWillSetDisplayMode(Toolbar &, int) {}
    virtual void toolbarWillSetSizeMode(Toolbar &, int) {}
};

// A window's toolbar. Its items are validated on the next pass after the
// focus changes or anyone says the selection changed (coalesced: one pass
// validates once however many changes came before it).
class Toolbar : public QToolBar {
    Q_OBJECT
public:
    // The old platform's numbers.
    enum DisplayMode { DisplayModeDefault = 0, DisplayModeIconAndLabel = 1, DisplayModeIconOnly = 2, DisplayModeLabelOnly = 3 };
    enum SizeMode { SizeModeDefault = 0, SizeModeRegular = 1, SizeModeSmall = 2 };

    explicit Toolbar(const QString &identifier, QWidget *parent = nullptr);
    ~Toolbar() override;

    QString identifier() const { return m_identifier; }
    ToolbarDelegate *delegate() const { return m_delegate; }
    // Sets the delegate and fills the toolbar with its default items.
    void setDelegate(ToolbarDelegate *delegate);

    QList<ToolbarItem *> items() const { return m_items; }
    ToolbarItem *itemWithIdentifier(const QString &identifier) const;
    void insertItemWithItemIdentifierAtIndex(const QString &identifier, int index);
    void removeItemAtIndex(int index);

    int displayMode() const { return m_displayMode; }
    void setDisplayMode(int mode);
    int sizeMode() const { return m_sizeMode; }
    void setSizeMode(int mode);
    // The size mode being switched to while the delegate rebuilds items (else 0).
    int updatingSizeMode() const { return m_updatingSizeMode; }

    void validateVisibleItems();
    void setNeedsValidation();
    // Every toolbar validates on the next pass (a selection changed somewhere).
    static void setAllNeedValidation();

private:
    // Readers list a bar's controls in child order: keep it the drawn order.
    void orderChildrenAsDrawn();
    QString m_identifier;
    ToolbarDelegate *m_delegate = nullptr;
    QList<ToolbarItem *> m_items;
    QHash<ToolbarItem *, QAction *> m_placed; // the action QToolBar holds for the item
    int m_displayMode = DisplayModeDefault;
    int m_sizeMode = SizeModeDefault;
    int m_updatingSizeMode = 0;
    DeferredCall m_validation;
};

} // namespace platform
