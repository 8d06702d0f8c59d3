/*
 * Gives documents, rows, columns and cells a "replace" command. Each handler picks the rows and
 * columns its object covers, and a shared lambda builds the find pattern from the command's
 * arguments and passes all three to one replace-all call. The class descriptions are used without
 * a null check, so they must exist when registerHandlers() runs.
 */
#include "AppleScript/CVScriptReplace.h"

#include "AppleScript/CVCell.h"
#include "AppleScript/CVItemScriptability.h"
#include "AppleScript/CVScriptClassDescription.h"
#include "AppleScript/CVScriptCommand.h"
#include "AppleScript/CVScriptValues.h"
#include "Application/CVDocument.h"
#include "Model/CVColumn.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVOutlineFind.h"
#include "Platform/Foundation/Exception.h"
#include "Varn/Foundation/VAFindPattern.h"

namespace {

// The value starts as false, so an option that coerceToBool() does not set counts as off.
bool flag(CVScriptCommand &command, const char *key)
{
    bool value = false;
    CVScriptValues::coerceToBool(command.evaluatedArguments().value(QLatin1String(key)), &value);
    return value;
}

} // namespace

// Bad arguments raise from here, before the replacing starts, so they leave the outline unchanged.
platform::Ref<VAFindPattern> CVScriptReplace::findPatternForReplaceCommand(CVScriptCommand &command)
{
    const QVariant find = command.evaluatedArguments().value(QStringLiteral("Find"));
    // The search text must be a true string: a number is refused and not converted, unlike the
    // replacement below, which is coerced.
    if (find.metaType() != QMetaType::fromType<QString>() || find.toString().isEmpty())
        platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                   QStringLiteral("The 'replace' command needs a 'Find' string."));
    auto pattern = platform::make<VAFindPattern>(find.toString(), flag(command, "IgnoringCase"), flag(command, "WholeWord"),
                                                 false, flag(command, "RegularExpression"));
    if (!pattern->isValid())
        platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                   QStringLiteral("Invalid find pattern: %1").arg(pattern->errorString()));
    // The replacement stays empty if coerceToString() sets nothing.
    QString replacement;
    CVScriptValues::coerceToString(command.evaluatedArguments().value(QStringLiteral("Replace")), &replacement);
    pattern->setReplacementString(replacement);
    return pattern;
}

void CVScriptReplace::registerHandlers()
{
    // The pattern is built afresh for each call, and the local reference keeps it alive while the
    // raw pointer is in use. The command answers with an invalid QVariant, which means no result.
    auto replace = [](CVScriptCommand &command, const QList<CVItem *> &items, const QList<CVColumn *> &columns) {
        platform::Ref<VAFindPattern> pattern = findPatternForReplaceCommand(command);
        CVOutlineFind::replaceAllOfPattern(pattern.get(), items, columns, nullptr);
        return QVariant();
    };
    const QString key = QStringLiteral("replace");
    // The handlers capture the shared lambda by value because they are called long after this
    // function has returned; a reference would dangle.
    CVScriptClassDescription::forKind(CVScriptObject::Kind::Document)->commands.insert(
        key, [replace](const CVScriptObject &o, CVScriptCommand &command) {
            CVOutline *outline = o.as<CVDocument>()->outline();
            return replace(command, CVItemScriptability::descendents(outline->rootItem()), outline->columns());
        });
    CVScriptClassDescription::forKind(CVScriptObject::Kind::Row)->commands.insert(
        key, [replace](const CVScriptObject &o, CVScriptCommand &command) {
            CVItem *row = o.as<CVItem>();
            // Only the row itself is searched, in every column; its child rows are not included.
            return replace(command, {row}, row->outline()->columns());
        });
    CVScriptClassDescription::forKind(CVScriptObject::Kind::Column)->commands.insert(
        key, [replace](const CVScriptObject &o, CVScriptCommand &command) {
            CVColumn *column = o.as<CVColumn>();
            // The reverse of the row case: one column, with the rows collected from the root item
            // down.
            return replace(command, CVItemScriptability::descendents(column->outline()->rootItem()), {column});
        });
    CVScriptClassDescription::forKind(CVScriptObject::Kind::Cell)->commands.insert(
        key, [replace](const CVScriptObject &o, CVScriptCommand &command) {
            CVCell *cell = o.as<CVCell>();
            // The narrowest case, a single row and a single column, so no other value is handed to
            // the search.
            return replace(command, {cell->item()}, {cell->column()});
        });
}
