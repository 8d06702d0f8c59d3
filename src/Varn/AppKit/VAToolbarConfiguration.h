#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A named description of a window's toolbar: the items the kit makes (label,
// palette label, tool tip, image, action, tag), which stand in the toolbar
// at first, which the user may add, and the starting display and size mode.
// The application registers its configurations at start-up; a window
// controller names its configuration and the kit builds the toolbar from it.
struct VAToolbarItemDescription {
    QString identifier;
    QString label;
    QString paletteLabel; // empty: the label
    QString toolTip;
    QString imageName;
    QString action; // the responder-chain action ("toggleRulerView:")
    int tag = 0;
};

struct VAToolbarConfiguration {
    QString name;
    QList<VAToolbarItemDescription> items;
    QStringList defaultItemIdentifiers;
    QStringList allowedItemIdentifiers; // empty: the default ones and every described item
    int displayMode = 0;                // the platform toolbar's numbers
    int sizeMode = 0;

    const VAToolbarItemDescription *itemWithIdentifier(const QString &identifier) const;

    static void registerConfiguration(const VAToolbarConfiguration &configuration);
    // None when no configuration has that name.
    static const VAToolbarConfiguration *configurationNamed(const QString &name);
};
