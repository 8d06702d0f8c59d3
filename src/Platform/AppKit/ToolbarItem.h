#pragma once

#include "Platform/AppKit/UserInterfaceItem.h"

#include <QAction>
#include <QPointer>
#include <QSize>

class QWidget;

namespace platform {

// A toolbar item: a QAction (or a view of its own, such as a pop-up) that
// sends its action like a menu item and is validated by the would-be target's
// validateToolbarItem.
class ToolbarItem : public QAction, public UserInterfaceItem {
    Q_OBJECT
public:
    explicit ToolbarItem(const QString &itemIdentifier, QObject *parent = nullptr);
    ~ToolbarItem() override;

    QString itemIdentifier() const { return m_identifier; }
    QString label() const { return title(); }
    void setLabel(const QString &label) { setTitle(label); }
    QString paletteLabel() const { return m_paletteLabel; }
    void setPaletteLabel(const QString &label) { m_paletteLabel = label; }
    QIcon image() const { return icon(); }
    void setImage(const QIcon &image) { setIcon(image); }

    // An item may show a widget of its own in place of a button.
    QWidget *view() const { return m_view; }
    void setView(QWidget *view);
    QSize minSize() const { return m_minSize; }
    void setMinSize(const QSize &size) { m_minSize = size; }
    QSize maxSize() const { return m_maxSize; }
    void setMaxSize(const QSize &size) { m_maxSize = size; }
    // The menu shown for the item in the label-only mode.
    QAction *menuFormRepresentation() const { return m_menuForm; }
    void setMenuFormRepresentation(QAction *item) { m_menuForm = item; }

    void performClick();
    QObject *senderObject() override { return this; }
    // An item whose view no responder validates may validate itself (true:
    // it did, and the toolbar leaves it to it).
    virtual bool validateItself() { return false; }
    using UserInterfaceItem::isEnabled;
    using UserInterfaceItem::setEnabled;

protected:
    void titleChanged() override;
    void stateChanged() override;
    void enabledChanged() override;

private:
    QString m_identifier;
    QString m_paletteLabel;
    QPointer<QWidget> m_view;
    QSize m_minSize;
    QSize m_maxSize;
    QPointer<QAction> m_menuForm;
};

} // namespace platform
