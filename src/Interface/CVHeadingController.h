#pragma once

#include "Platform/AppKit/Responder.h"

#include <QList>
#include <QString>
#include <QVariant>

class CVItem;
class CVOutlineView;
class VSStyle;
class VSStyleAttribute;
namespace platform {
class MenuItem;
}

// The target of the heading menu: numbers the children of the selected rows
// (scheme and case) and frames the numbers (prefix and suffix), writing the
// values into each selected row's own style. It keeps no state and finds the
// selection through the main window's focus, so it serves every document
// window. It sits among the application's shared responders.
class CVHeadingController : public platform::Responder {
public:
    CVHeadingController();
    ~CVHeadingController() override;

    // The actions, by the menu's names.
    static QStringList typeActions();
    static QStringList surroundActions();

    bool validateMenuItem(platform::MenuItem &item) override;
    bool validateAction(const QString &action) const;

    // The selected rows' styles, last selected first, without repeats; empty
    // when no outline view answers along the main window's chain.
    QList<VSStyle *> selectedStyles() const;

protected:
    // The rows selected in the outline view that has the main window's
    // focus (tests stand in here).
    virtual QList<CVItem *> selectedItems() const;

private:
    bool selectionIsEditable() const;
    void setType(const QString &type, bool lowerCase);
    void setPrefixAndSuffix(const QVariant &prefix, const QVariant &suffix);
    void setOnStyles(const QList<std::pair<const VSStyleAttribute *, QVariant>> &values, const QString &actionName);
};
