/*
 * Lets a delegate decide whether a toolbar item is enabled, and gives the item its icon by image
 * name.
 */
#include "Varn/AppKit/VAToolbarItem.h"

#include "Varn/AppKit/VAImage.h"

VAToolbarItemDelegate::~VAToolbarItemDelegate() = default;

VAToolbarItem::VAToolbarItem(const QString &itemIdentifier, QObject *parent) : platform::ToolbarItem(itemIdentifier, parent)
{
}

VAToolbarItem::~VAToolbarItem() = default;

bool VAToolbarItem::validate()
{
    const bool enabled = m_delegate ? m_delegate->validateToolbarItem(*this) : true;
    setEnabled(enabled);
    return enabled;
}

bool VAToolbarItem::validateItself()
{
    if (!m_delegate)
        return false;
    // The delegate's answer goes to setEnabled; the true returned below means the item was
    // handled, not that it is enabled.
    validate();
    return true;
}

void VAToolbarItem::setImageNamed(const QString &name)
{
    m_imageName = name;
    VAImage *image = name.isEmpty() ? nullptr : VAImage::imageNamedInBundle(name);
    setImage(image ? image->icon() : QIcon());
}
