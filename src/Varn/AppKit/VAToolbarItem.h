#pragma once

#include <QWidget> // before the platform item, which keeps a QPointer<QWidget>

#include "Platform/AppKit/ToolbarItem.h"

class VAToolbarItem;

// Validates an item that has a view of its own (such as the action pop-up),
// which the responder chain cannot validate for it.
class VAToolbarItemDelegate {
public:
    virtual ~VAToolbarItemDelegate();
    virtual bool validateToolbarItem(VAToolbarItem &item) = 0;
};

// The kit's toolbar item: a platform item with an image from the image
// registry and an optional delegate that validates it.
class VAToolbarItem : public platform::ToolbarItem {
    Q_OBJECT
public:
    explicit VAToolbarItem(const QString &itemIdentifier, QObject *parent = nullptr);
    ~VAToolbarItem() override;

    VAToolbarItemDelegate *delegate() const { return m_delegate; }
    void setDelegate(VAToolbarItemDelegate *delegate) { m_delegate = delegate; }
    // Asks the delegate; true without one.
    bool validate();
    // An item with a delegate is validated by it alone.
    bool validateItself() override;

    QString imageName() const { return m_imageName; }
    // The registry's image of that name (none: no image).
    void setImageNamed(const QString &name);
    QString toolTip() const { return QAction::toolTip(); }

private:
    VAToolbarItemDelegate *m_delegate = nullptr;
    QString m_imageName;
};
