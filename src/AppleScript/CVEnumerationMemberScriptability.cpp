/*
 * Lets scripts address, rename and reorder the members of a column's pop-up list. registerClass
 * stores closures in the class description for the Member kind; they unwrap the script object and
 * call the static functions here or the member itself. Scripts count positions from 1 while the
 * list counts from 0, so the conversion happens in this code on the way in and out.
 */
#include "AppleScript/CVEnumerationMemberScriptability.h"

#include "AppleScript/CVScriptClassDescription.h"
#include "AppleScript/CVScriptErrors.h"
#include "AppleScript/CVScriptEvaluator.h"
#include "AppleScript/CVScriptValues.h"
#include "Extensions/UndoManagerExtensions.h"
#include "Model/CVColumn.h"
#include "Model/CVEnumeration.h"
#include "Model/CVEnumerationMember.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Localization.h"

#include <algorithm>

// The path is the owning column's specifier plus an index step, so there is none when the member
// has no list, the list has no column, or the column itself can't be addressed.
std::optional<CVScriptSpecifier> CVEnumerationMemberScriptability::objectSpecifier(CVEnumerationMember *member)
{
    CVEnumeration *list = member->enumeration();
    if (!list || !list->column())
        return std::nullopt;
    const auto column = CVScriptEvaluator::objectSpecifier(CVScriptObject(CVScriptObject::Kind::Column, list->column()));
    if (!column)
        return std::nullopt;
    return column->appending(
        CVScriptSpecifier::indexStep(QStringLiteral("scriptEnumerations"), list->indexOfMember(member) + 1));
}

qint64 CVEnumerationMemberScriptability::scriptIndex(const CVEnumerationMember *member)
{
    CVEnumeration *list = member->enumeration();
    if (!list)
        return NotFound;
    const qsizetype index = list->indexOfMember(member);
    // An index outside the list on either side counts as a miss, so a stale or detached member
    // never reports a usable position.
    return index < 0 || index >= list->memberCount() ? NotFound : index + 1;
}

void CVEnumerationMemberScriptability::setScriptIndex(CVEnumerationMember *member, qint64 n)
{
    CVEnumeration *list = member->enumeration();
    // Setting the index the member already has must leave the order and the undo action name
    // alone.
    if (!list || n == scriptIndex(member))
        return;
    const qint64 count = list->memberCount();
    // Zero keeps this default and means the front. With five members, 2 gives 1, 9 is cut to 4, -1
    // gives 4 (the last place) and -7 is raised to 0.
    qint64 finalIndex = 0;
    if (n > 0)
        finalIndex = std::min(n - 1, count - 1);
    else if (n < 0)
        finalIndex = std::max<qint64>(count + n, 0);
    const qint64 current = list->indexOfMember(member);
    // The list's move counts its index before the move.
    list->moveMembersToIndex({member}, current < finalIndex ? finalIndex + 1 : finalIndex);
    ext::setActionName2(list->undoManager(), platform::tr("Change Pop-Up Order"));
}

void CVEnumerationMemberScriptability::registerClass()
{
    CVScriptClassDescription &c = CVScriptClassDescription::registerClass(CVScriptObject::Kind::Member);
    auto member = [](const CVScriptObject &o) { return o.as<CVEnumerationMember>(); };
    c.objectSpecifier = [member](const CVScriptObject &o) { return objectSpecifier(member(o)); };
    c.properties.insert(QStringLiteral("name"),
                        {[member](const CVScriptObject &o) { return QVariant(member(o)->name()); },
                         [member](const CVScriptObject &o, const QVariant &v) {
                             QString name;
                             if (!CVScriptValues::coerceToString(v, &name))
                                 platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                                            platform::tr("Name must be a string"));
                             member(o)->setName(name);
                             ext::setActionName2(member(o)->undoManager(), platform::tr("Rename Pop-Up Item"));
                         }});
    c.properties.insert(QStringLiteral("scriptIndex"),
                        {[member](const CVScriptObject &o) { return QVariant(scriptIndex(member(o))); },
                         [member](const CVScriptObject &o, const QVariant &v) {
                             if (!CVScriptValues::isNumber(v))
                                 platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                                            platform::tr("Index must be a number"));
                             // The clamp bounds n so that n - 1 and count + n in setScriptIndex
                             // can't overflow.
                             setScriptIndex(member(o), CVScriptValues::clampedInteger(v, -2147483647LL, 2147483647LL));
                         }});
    c.aliases.insert(QStringLiteral("index"), QStringLiteral("scriptIndex"));
}
