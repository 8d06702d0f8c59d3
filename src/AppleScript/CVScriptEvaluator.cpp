/*
 * Resolves a specifier from the application object downwards, and works back from objects to
 * specifiers and insertion points. Each step is looked up in the class description of the current
 * object, and its result becomes the input of the next step. A step that fails raises a script
 * error that quotes the whole specifier, not just the failing part. Loops over many objects call
 * betweenObjects(), which runs the hooks held in the file-wide pointers and may itself raise, so a
 * loop can be left at that point.
 */
#include "AppleScript/CVScriptEvaluator.h"

#include "AppleScript/CVScriptClassDescription.h"
#include "AppleScript/CVScriptErrors.h"
#include "AppleScript/CVScriptLocation.h"

#include <QRandomGenerator>

#include <utility>

namespace {

// The three hooks are plain globals without a lock. They are null until set and are tested before
// being called, so evaluation also works with none installed.
CVScriptEvaluator::BetweenObjects g_betweenObjects = nullptr;
bool (*g_stopAsked)() = nullptr;
void (*g_takeBack)() = nullptr;

// Being noreturn, it lets callers use a value right after testing it, with no else branch. The
// optional reason is added as a second sentence.
[[noreturn]] void cannotGet(const CVScriptSpecifier &whole, const QString &why = QString())
{
    QString message = QStringLiteral("Can't get %1.").arg(whole.isApplication() ? QStringLiteral("application")
                                                                                 : whole.toString());
    if (!why.isEmpty())
        message = QStringLiteral("%1 %2").arg(message, why);
    CVScriptErrors::raise(CVScriptErrors::NoSuchObject, message);
}

// Positive script indexes count from 1 at the front, negative ones from -1 at the back. With 5
// elements, 2 gives 1 and -1 gives 4, while 6 and -6 are beyond the ends and give -1. The
// arithmetic for negatives is done in qint64, so a large script value is not cut short before the
// test.
qsizetype zeroBasedIndex(qint64 index, qsizetype count)
{
    if (index > 0)
        return index - 1 < count ? qsizetype(index - 1) : -1;
    const qint64 i = qint64(count) + index;
    return i >= 0 ? qsizetype(i) : -1;
}

// Linear search for elements that offer no direct lookup by name or identifier. Values are
// compared as strings, case included, and the first match wins. No match gives an invalid
// QVariant, which applyStep() turns into the "Can't get" error.
QVariant findByProperty(const CVScriptClassDescription &desc, const CVScriptClassDescription::Element &element,
                        const CVScriptObject &object, const QString &key, const QString &wanted)
{
    const QVariantList all = element.list ? element.list(object) : QVariantList();
    for (const QVariant &candidate : all) {
        CVScriptEvaluator::betweenObjects();
        const CVScriptObject o = CVScriptObject::fromVariant(candidate);
        // The description is looked up for each candidate, so a list of mixed classes works; a
        // candidate without the property is passed over.
        const CVScriptClassDescription *d = CVScriptClassDescription::forObject(o);
        const CVScriptClassDescription::Property *p = d ? d->property(key) : nullptr;
        if (p && p->get && p->get(o).toString() == wanted)
            return candidate;
    }
    Q_UNUSED(desc);
    return QVariant();
}

// Applies one step to the value reached so far. It calls itself for lists and for the reference of
// a Before or After step, handing on the whole specifier for error texts only.
QVariant applyStep(const QVariant &current, const CVScriptSpecifier::Step &step, const CVScriptSpecifier &whole)
{
    // A step on a list is applied to each entry and the results are kept apart: the children of
    // two rows come back as a list of two lists, not one flat list. An index is likewise taken per
    // entry, so children[1] gives the first child of each row. One entry that fails raises for the
    // whole list, while an empty list simply gives an empty list.
    if (current.metaType() == QMetaType::fromType<QVariantList>()) {
        QVariantList results;
        for (const QVariant &each : current.toList()) {
            CVScriptEvaluator::betweenObjects();
            results << applyStep(each, step, whole);
        }
        return results;
    }
    const CVScriptObject object = CVScriptObject::fromVariant(current);
    const CVScriptClassDescription *desc = CVScriptClassDescription::forObject(object);
    if (!desc)
        cannotGet(whole);
    // Elements are tried before properties, so a key that is both is taken as an element.
    if (const CVScriptClassDescription::Element *element = desc->element(step.key)) {
        QVariant result;
        switch (step.form) {
        case CVScriptSpecifier::Form::Plain:
            // Returned without the validity check at the end, since an empty list is a proper
            // answer here.
            return element->list ? element->list(object) : QVariantList();
        case CVScriptSpecifier::Form::Index: {
            const qsizetype i = zeroBasedIndex(step.index, desc->countOf(*element, object));
            if (i < 0)
                CVScriptErrors::raise(CVScriptErrors::IllegalIndex,
                                      QStringLiteral("Can't get %1. Invalid index.").arg(whole.toString()));
            result = desc->elementAtIndex(*element, object, i);
            break;
        }
        case CVScriptSpecifier::Form::Range: {
            const qsizetype count = desc->countOf(*element, object);
            qsizetype first = zeroBasedIndex(step.index, count);
            qsizetype last = zeroBasedIndex(step.lastIndex, count);
            if (first < 0 || last < 0)
                CVScriptErrors::raise(CVScriptErrors::IllegalIndex,
                                      QStringLiteral("Can't get %1. Invalid index.").arg(whole.toString()));
            // The ends may come in either order. With 5 elements, 4 to 2 gives 3 and 1, swapped to
            // 1 and 3, which is three elements because both ends are included.
            if (first > last)
                std::swap(first, last);
            // A class that can fetch a stretch in one call is spared the loop below, which fetches
            // one element at a time.
            if (element->range)
                return element->range(object, first, last);
            QVariantList items;
            for (qsizetype i = first; i <= last; ++i) {
                CVScriptEvaluator::betweenObjects();
                items << desc->elementAtIndex(*element, object, i);
            }
            return items;
        }
        case CVScriptSpecifier::Form::UniqueID:
            result = element->withUniqueID ? element->withUniqueID(object, step.string)
                                           : findByProperty(*desc, *element, object, QStringLiteral("scriptIdentifier"),
                                                            step.string);
            break;
        case CVScriptSpecifier::Form::Name:
            result = element->withName ? element->withName(object, step.string)
                                       : findByProperty(*desc, *element, object, QStringLiteral("name"), step.string);
            break;
        case CVScriptSpecifier::Form::Whose: {
            QVariantList matching;
            const QVariantList all = element->list ? element->list(object) : QVariantList();
            for (const QVariant &candidate : all) {
                CVScriptEvaluator::betweenObjects();
                // A step without a test matches nothing. No match is not an error either: the
                // answer is then an empty list.
                if (!step.test.empty() && step.test.front().matches(CVScriptObject::fromVariant(candidate)))
                    matching << candidate;
            }
            return matching;
        }
        case CVScriptSpecifier::Form::Middle:
        case CVScriptSpecifier::Form::Some: {
            const qsizetype count = desc->countOf(*element, object);
            // Must come before the index is worked out: for a count of 0 the middle would be (0 -
            // 1) / 2 = 0, an element that does not exist, and bounded() needs a positive limit.
            if (count == 0)
                cannotGet(whole);
            // An even count takes the earlier of the two middle elements: 4 elements give index 1,
            // 5 give index 2.
            const qsizetype i = step.form == CVScriptSpecifier::Form::Middle
                                    ? (count - 1) / 2
                                    : qsizetype(QRandomGenerator::global()->bounded(qint64(count)));
            result = desc->elementAtIndex(*element, object, i);
            break;
        }
        case CVScriptSpecifier::Form::Before:
        case CVScriptSpecifier::Form::After: {
            if (step.base.empty())
                cannotGet(whole);
            // The reference is evaluated from the same container as this step, so it is found
            // among the siblings and not from the application down.
            QVariant base = applyStep(current, step.base.front(), whole);
            // A test that finds one element names that element.
            if (base.metaType() == QMetaType::fromType<QVariantList>()) {
                if (base.toList().size() != 1)
                    cannotGet(whole, QStringLiteral("Its reference is not one object."));
                base = base.toList().front();
            }
            const QVariantList all = element->list ? element->list(object) : QVariantList();
            // The search uses equality of the variants, which for script objects is
            // CVScriptObject::operator==. A separately made wrapper of the same object is
            // therefore found.
            const qsizetype at = all.indexOf(base);
            const qsizetype next = step.form == CVScriptSpecifier::Form::Before ? at - 1 : at + 1;
            // The test of at is needed besides that of next: a reference that is not found gives
            // -1, and After would make that 0, the first element. The other tests stop a step
            // before the first element or past the last.
            if (at < 0 || next < 0 || next >= all.size())
                cannotGet(whole);
            result = all.at(next);
            break;
        }
        }
        // Catches lookups that came back empty, both as an invalid QVariant and as a wrapper of
        // kind Invalid. The null object passes, because a QVariant holding nullptr is itself
        // valid.
        if (!result.isValid() || (CVScriptObject::isObject(result) && !CVScriptObject::fromVariant(result).isValid()))
            cannotGet(whole);
        return result;
    }
    if (const CVScriptClassDescription::Property *property = desc->property(step.key)) {
        // A property holds one value, so a selector such as an index or a name has nothing to
        // choose from.
        if (step.form != CVScriptSpecifier::Form::Plain)
            cannotGet(whole, QStringLiteral("'%1' is not a list.").arg(step.key));
        return property->get(object);
    }
    CVScriptErrors::raise(CVScriptErrors::UnknownKey,
                          QStringLiteral("Can't get %1. A %2 has no '%3'.").arg(whole.toString(), desc->className(), step.key));
}

} // namespace

// A specifier without steps gives the application itself. The steps run strictly in order, since
// each needs the value the one before it produced.
QVariant CVScriptEvaluator::evaluate(const CVScriptSpecifier &specifier)
{
    QVariant current = CVScriptObject::application().toVariant();
    for (const CVScriptSpecifier::Step &step : specifier.steps())
        current = applyStep(current, step, specifier);
    return current;
}

// Lists and maps are rebuilt entry by entry, to any depth, with map keys kept. A specifier in a
// list that evaluates to a list stays one nested entry, so the number of entries does not change.
QVariant CVScriptEvaluator::evaluateArgument(const QVariant &value)
{
    if (CVScriptSpecifier::isSpecifier(value))
        return evaluate(value.value<CVScriptSpecifier>());
    if (value.metaType() == QMetaType::fromType<QVariantList>()) {
        QVariantList out;
        for (const QVariant &v : value.toList()) {
            betweenObjects();
            out << evaluateArgument(v);
        }
        return out;
    }
    if (value.metaType() == QMetaType::fromType<QVariantMap>()) {
        QVariantMap out;
        const QVariantMap in = value.toMap();
        for (auto it = in.cbegin(); it != in.cend(); ++it)
            out.insert(it.key(), evaluateArgument(it.value()));
        return out;
    }
    return value;
}

// The application is the root, so its specifier is the default one. An empty optional means the
// class has no way to name its objects; it is not raised as an error.
std::optional<CVScriptSpecifier> CVScriptEvaluator::objectSpecifier(const CVScriptObject &object)
{
    if (object.kind() == CVScriptObject::Kind::Application)
        return CVScriptSpecifier();
    const CVScriptClassDescription *desc = CVScriptClassDescription::forObject(object);
    if (!desc || !desc->objectSpecifier)
        return std::nullopt;
    return desc->objectSpecifier(object);
}

// Splits the location into its container and its last step, whose key names the element list to
// insert into. Nothing is changed here, so the index holds only until the container's elements
// change.
CVScriptEvaluator::InsertionPoint CVScriptEvaluator::resolveLocation(const CVScriptLocation &location)
{
    const CVScriptSpecifier &of = location.of();
    if (of.isApplication())
        CVScriptErrors::raise(CVScriptErrors::NoSuchObject, QStringLiteral("Can't make sense of the location %1.")
                                                                .arg(location.toString()));
    const CVScriptSpecifier::Step &last = of.lastStep();
    // For the end of orderedDocuments[1]/children, this evaluates orderedDocuments[1] and leaves
    // "children" as the key. With three children the index becomes 3.
    const QVariant containerValue = evaluate(of.container());
    const CVScriptObject container = CVScriptObject::fromVariant(containerValue);
    const CVScriptClassDescription *desc = CVScriptClassDescription::forObject(container);
    const CVScriptClassDescription::Element *element = desc ? desc->element(last.key) : nullptr;
    if (!element)
        CVScriptErrors::raise(CVScriptErrors::NoSuchObject,
                              QStringLiteral("Can't make sense of the location %1.").arg(location.toString()));
    InsertionPoint point{container, desc->resolvedKey(last.key), 0};
    const qsizetype count = desc->countOf(*element, container);
    // Beginning and End need only the list, so they return before a target is evaluated. In an
    // empty list both give 0.
    switch (location.position()) {
    case CVScriptLocation::Position::Beginning:
        point.index = 0;
        return point;
    case CVScriptLocation::Position::End:
        point.index = count;
        return point;
    case CVScriptLocation::Position::Before:
    case CVScriptLocation::Position::After:
        break;
    }
    // A plain step names the whole list, so there is no single element to stand before or after.
    if (last.form == CVScriptSpecifier::Form::Plain)
        CVScriptErrors::raise(CVScriptErrors::NoSuchObject,
                              QStringLiteral("Can't make sense of the location %1.").arg(location.toString()));
    const QVariant target = evaluate(of);
    const QVariantList all = element->list ? element->list(container) : QVariantList();
    const qsizetype at = all.indexOf(target);
    if (at < 0)
        cannotGet(of);
    // For the second of four elements at is 1: Before gives 1, which pushes the target back, and
    // After gives 2.
    point.index = location.position() == CVScriptLocation::Position::Before ? at : at + 1;
    return point;
}

// An object without a specifier, the application, or an object its container does not list gives
// an empty optional. Evaluating the container can still raise, so callers must allow for both
// outcomes.
std::optional<CVScriptEvaluator::InsertionPoint> CVScriptEvaluator::placeOfObject(const CVScriptObject &object)
{
    const std::optional<CVScriptSpecifier> specifier = objectSpecifier(object);
    if (!specifier || specifier->isApplication())
        return std::nullopt;
    const CVScriptObject container = CVScriptObject::fromVariant(evaluate(specifier->container()));
    const CVScriptClassDescription *desc = CVScriptClassDescription::forObject(container);
    const QString key = desc ? desc->resolvedKey(specifier->lastStep().key) : QString();
    const CVScriptClassDescription::Element *element = desc ? desc->element(key) : nullptr;
    if (!element || !element->list)
        return std::nullopt;
    const qsizetype at = element->list(container).indexOf(object.toVariant());
    if (at < 0)
        return std::nullopt;
    return InsertionPoint{container, key, at};
}

void CVScriptEvaluator::setBetweenObjects(BetweenObjects call)
{
    g_betweenObjects = call;
}

void CVScriptEvaluator::setStopAsked(bool (*asked)())
{
    g_stopAsked = asked;
}

// The pointer stays until it is replaced or betweenObjects() uses it up. Left over from a finished
// command, it could undo that command's changes at a later stop.
void CVScriptEvaluator::setTakeBack(void (*takeBack)())
{
    g_takeBack = takeBack;
}

// The order is fixed: the changes are put back, then the general hook runs, then the error is
// raised. The stop question is asked only while a take-back is set, so a command that changes
// nothing is not ended here.
void CVScriptEvaluator::betweenObjects()
{
    // Half a command, kept without its undo (a backup has none), is a state
    // the person never chose and cannot take back.
    const bool stopping = g_takeBack && g_stopAsked && g_stopAsked();
    // The pointer is cleared before the call. If the take-back itself reaches betweenObjects(), it
    // finds no take-back and is not started a second time.
    if (stopping)
        std::exchange(g_takeBack, nullptr)();
    if (g_betweenObjects)
        g_betweenObjects();
    // Raised last so that the hook above still runs. The answer was stored at the top because
    // g_takeBack is already null by now.
    if (stopping)
        CVScriptErrors::raise(CVScriptErrors::GenericError,
                              QStringLiteral("The command was taken back: Corvel is ending."));
}
