/*
 * Applies a heading number type, letter case, prefix and suffix to the styles of the selected
 * outline rows. The constructor ties action strings to lambdas, which call setType or
 * setPrefixAndSuffix; both hand attribute and value pairs to setOnStyles. The selection is looked
 * up afresh there through selectedStyles and selectedItems, so a handler acts on whatever is
 * selected when it runs. Validation uses the same lookups and the same selectionIsEditable test,
 * which keeps the enabled state of a menu item in line with what the write will accept.
 */
#include "Interface/CVHeadingController.h"

#include "Model/CVOutline.h"
#include "Platform/AppKit/Beep.h"

#include "Extensions/UndoManagerExtensions.h"
#include "Interface/CVWindowController.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Model/CVItem.h"
#include "Model/CVItemStyleAttributes.h"
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/MenuItem.h"
#include "Platform/Foundation/Localization.h"
#include "Varn/Style/VSStringStyleAttribute.h"
#include "Varn/Style/VSStyle.h"

#include <QApplication>
#include <QSet>
#include <QWidget>

namespace {

// Climbs from the widget through its parents and returns the nearest outline view, the widget
// itself included. A null widget gives null at once, and the set of visited widgets ends the walk
// if one turns up a second time.
CVOutlineView *outlineViewAbove(QWidget *widget)
{
    QSet<QWidget *> seen;
    for (QWidget *w = widget; w && !seen.contains(w); w = w->parentWidget()) {
        seen.insert(w);
        if (auto *view = qobject_cast<CVOutlineView *>(w))
            return view;
    }
    return nullptr;
}

} // namespace

CVHeadingController::CVHeadingController()
{
    // Registration comes before the default values of the prefix and suffix attributes are read
    // further down.
    CVItemStyleAttributes::registerStyleAttributes();
    const struct {
        const char *action;
        const char *type;
        bool lower;
    } types[] = {
        {"headingNone:", "None", true},          {"headingNumeric:", "Numeric", true},
        {"headingLegal:", "Legal", true},        {"headingLowerLetters:", "Letters", true},
        {"headingUpperLetters:", "Letters", false}, {"headingLowerRoman:", "Roman", true},
        {"headingUpperRoman:", "Roman", false},
    };
    for (const auto &t : types) {
        // Type, case and the "None" test are worked out per entry and captured by value, because
        // the table is local to the constructor and is gone by the time a handler runs.
        const QString type = QString::fromLatin1(t.type);
        const bool lower = t.lower;
        const bool none = type == QLatin1String("None");
        addActionHandler(QString::fromLatin1(t.action), [this, type, lower, none](QObject *) {
            setType(type, lower);
            // "None" also clears the frame; the one step ends up named for it.
            if (none)
                setPrefixAndSuffix(CVHeadingPrefixStyleAttribute->defaultValue(),
                                   CVHeadingSuffixStyleAttribute->defaultValue());
        });
    }
    // Both defaults are read once here and copied into the handlers below, whereas the "None" type
    // handler above reads them each time it runs.
    const QVariant emptyPrefix = CVHeadingPrefixStyleAttribute->defaultValue();
    const QVariant emptySuffix = CVHeadingSuffixStyleAttribute->defaultValue();
    addActionHandler(QStringLiteral("headingSurroundNone:"),
                     [this, emptyPrefix, emptySuffix](QObject *) { setPrefixAndSuffix(emptyPrefix, emptySuffix); });
    addActionHandler(QStringLiteral("headingSurroundPeriod:"),
                     [this, emptyPrefix](QObject *) { setPrefixAndSuffix(emptyPrefix, QStringLiteral(".")); });
    addActionHandler(QStringLiteral("headingSurroundRightParen:"),
                     [this, emptyPrefix](QObject *) { setPrefixAndSuffix(emptyPrefix, QStringLiteral(")")); });
    addActionHandler(QStringLiteral("headingSurroundInParens:"),
                     [this](QObject *) { setPrefixAndSuffix(QStringLiteral("("), QStringLiteral(")")); });
}

CVHeadingController::~CVHeadingController() = default;

// These strings must stay identical to the ones in the constructor's table, since handlers are
// registered under them.
QStringList CVHeadingController::typeActions()
{
    return {QStringLiteral("headingNone:"),         QStringLiteral("headingNumeric:"),
            QStringLiteral("headingLegal:"),        QStringLiteral("headingLowerLetters:"),
            QStringLiteral("headingUpperLetters:"), QStringLiteral("headingLowerRoman:"),
            QStringLiteral("headingUpperRoman:")};
}

// This list decides which rule validateAction applies. A surround action registered in the
// constructor but left out here would be validated as a type action, and so stay enabled on rows
// that have no numbering.
QStringList CVHeadingController::surroundActions()
{
    return {QStringLiteral("headingSurroundNone:"), QStringLiteral("headingSurroundPeriod:"),
            QStringLiteral("headingSurroundRightParen:"), QStringLiteral("headingSurroundInParens:")};
}

// Looks first for an outline view around the focused widget. Failing that, it walks the responder
// chain to the first window controller and takes that controller's outline view, so the selection
// is still found when the focus lies elsewhere in the window. No main window or no view gives an
// empty list.
QList<CVItem *> CVHeadingController::selectedItems() const
{
    auto *app = platform::Application::shared();
    QWidget *main = app->mainWindow();
    if (!main)
        return {};
    QWidget *focus = main->focusWidget();
    CVOutlineView *view = outlineViewAbove(focus);
    if (!view) {
        // Along the responder chain from the focus, stopping where it comes back.
        QSet<platform::Responder *> seen;
        platform::Responder *responder =
            focus ? platform::Responder::responderForWidget(focus) : app->responderForWindow(main);
        for (; responder && !seen.contains(responder); responder = responder->nextResponder()) {
            seen.insert(responder);
            if (auto *controller = dynamic_cast<CVWindowController *>(responder)) {
                view = controller->outlineView();
                break;
            }
        }
    }
    if (!view)
        return {};
    QList<CVItem *> items;
    // Selected objects that are not CVItem rows are dropped, so the result can be shorter than the
    // view's own selection.
    for (platform::RefCounted *item : view->selectedItems())
        if (auto *row = dynamic_cast<CVItem *>(item))
            items.append(row);
    return items;
}

// Walks the rows backwards and keeps the first sight of each style. Rows with styles s1, s2, s1
// give s1, s2: the last row adds s1, the middle one s2, and the first is skipped as a repeat. Rows
// without a style add nothing.
QList<VSStyle *> CVHeadingController::selectedStyles() const
{
    QList<VSStyle *> styles;
    const QList<CVItem *> items = selectedItems();
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        if (VSStyle *style = (*it)->style(); style && !styles.contains(style))
            styles.append(style);
    return styles;
}

// One row in a read-only outline refuses the whole selection. An empty selection, or a row without
// an outline, counts as editable, so callers must check for an empty list themselves.
bool CVHeadingController::selectionIsEditable() const
{
    // A read-only outline's styles are refused here as in the inspectors.
    for (CVItem *item : selectedItems())
        if (item->outline() && !item->outline()->isEditable())
            return false;
    return true;
}

// All or nothing with regard to editability: the check runs before any style is touched, and a
// refusal only beeps.
void CVHeadingController::setOnStyles(const QList<std::pair<const VSStyleAttribute *, QVariant>> &values,
                                      const QString &actionName)
{
    if (!selectionIsEditable()) {
        platform::beep();
        return;
    }
    // Stays null when nothing is selected, and then no action name is set. Otherwise the last
    // style visited supplies the manager, and the name is given after all values are written.
    platform::UndoManager *undoManager = nullptr;
    for (VSStyle *style : selectedStyles()) {
        for (const auto &[attribute, value] : values)
            style->setValueForAttribute(value, attribute);
        undoManager = style->undoManager();
    }
    if (undoManager)
        ext::setActionName2(undoManager, actionName);
}

void CVHeadingController::setType(const QString &type, bool lowerCase)
{
    setOnStyles({{CVHeadingTypeStyleAttribute, type}, {CVHeadingLowerCaseStyleAttribute, lowerCase}},
                platform::tr("Change Heading Type"));
}

void CVHeadingController::setPrefixAndSuffix(const QVariant &prefix, const QVariant &suffix)
{
    setOnStyles({{CVHeadingPrefixStyleAttribute, prefix}, {CVHeadingSuffixStyleAttribute, suffix}},
                platform::tr("Change Heading Format"));
}

// Type actions need at least one selected style. Surround actions need at least one style whose
// heading type is not "None", as a prefix or suffix has no number to frame otherwise; in a mixed
// selection one numbered row is enough.
bool CVHeadingController::validateAction(const QString &action) const
{
    if (!selectionIsEditable())
        return false;
    const QList<VSStyle *> styles = selectedStyles();
    if (surroundActions().contains(action)) {
        for (VSStyle *style : styles)
            if (style->valueForAttribute(CVHeadingTypeStyleAttribute).toString() != QLatin1String("None"))
                return true;
        return false;
    }
    return !styles.isEmpty();
}

bool CVHeadingController::validateMenuItem(platform::MenuItem &item)
{
    return validateAction(item.action());
}
