/*
 * Carries out script commands on rows, documents, files and the application itself.
 * registerCommands enters a factory for each class under the name the class gives, and
 * performDefaultImplementation then reads the receivers and arguments, unwraps them into model
 * objects and passes the work to an outline, a document or the document controller. Objects from
 * several documents are first grouped by document where the work is done per outline or selection.
 * Some failures are set on the command as a number and a text, with an empty reply; others are
 * raised as exceptions. Objects go back to the script wrapped as variants again.
 */
#include "AppleScript/CVApplicationScriptCommands.h"

#include "AppleScript/CVDocumentScriptability.h"
#include "AppleScript/CVScriptErrors.h"
#include "AppleScript/CVScriptLocation.h"
#include "AppleScript/CVScriptValues.h"
#include "Application/CVDocument.h"
#include "Application/CVDocumentController.h"
#include "Application/CVController.h"
#include "Application/CVDocumentTypes.h"
#include "Extensions/UndoManagerExtensions.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Platform/AppKit/DocumentController.h"
#include "Platform/Foundation/CalendarDate.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Localization.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

namespace {

// Makes one throwaway T to ask for its name, so T needs a default constructor and a name that is
// known without receivers or arguments.
template <class T>
void add()
{
    CVScriptCommand::registerCommand(T().name(), [] { return std::make_unique<T>(); });
}

// The kind of the objects is not checked here, so the list must already be known to hold rows.
QList<CVItem *> rowsOf(const QVariantList &objects)
{
    QList<CVItem *> rows;
    for (const QVariant &v : objects)
        rows << CVScriptObject::fromVariant(v).as<CVItem>();
    return rows;
}

// The reverse of rowsOf. No rows give an empty list, not an invalid variant, so a script still
// gets a list to count.
QVariant rowList(const QList<CVItem *> &rows)
{
    QVariantList list;
    for (CVItem *row : rows)
        list << CVScriptObject(CVScriptObject::Kind::Row, row).toVariant();
    return list;
}

// A null result means a receiver of another kind, or a row that is in no outline; the caller has
// to check for it.
CVOutline *outlineOfReceiver(const QVariant &receiver)
{
    const CVScriptObject object = CVScriptObject::fromVariant(receiver);
    if (object.kind() == CVScriptObject::Kind::Document)
        return object.as<CVDocument>()->outline();
    if (object.kind() == CVScriptObject::Kind::Row)
        return object.as<CVItem>()->outline();
    return nullptr;
}

// Drops the tilde and keeps the rest, so "~/a.txt" becomes the home path followed by "/a.txt".
// Other paths come back unchanged.
QString expandTilde(const QString &path)
{
    return path.startsWith(u'~') ? QDir::homePath() + path.mid(1) : path;
}

// The receivers as a list of rows; nothing (with the error set) when they are not.
std::optional<QList<CVItem *>> receiverRows(CVScriptCommand &command, const QString &what)
{
    // Three shapes are accepted: a list, a single row, and nothing at all. The application as
    // receiver counts as nothing, so it gets the "No receivers" text and not the "Unknown type"
    // one.
    const QVariant receivers = command.evaluatedReceivers();
    QVariantList list;
    if (receivers.metaType() == QMetaType::fromType<QVariantList>())
        list = receivers.toList();
    else if (CVScriptObject::fromVariant(receivers).kind() == CVScriptObject::Kind::Row)
        list << receivers;
    else if (!receivers.isValid() || CVScriptObject::fromVariant(receivers).kind() == CVScriptObject::Kind::Application)
        list.clear();
    else {
        command.setScriptErrorNumber(100);
        command.setScriptErrorString(platform::tr(qPrintable(QStringLiteral("Unknown type of receiver for %1 command.").arg(what))));
        return std::nullopt;
    }
    // Past this point the list has at least one entry, which is why callers may use first() on the
    // result without asking.
    if (list.isEmpty()) {
        command.setScriptErrorNumber(100);
        command.setScriptErrorString(platform::tr(qPrintable(QStringLiteral("No receivers for %1 command.").arg(what))));
        return std::nullopt;
    }
    // Each entry is checked before rowsOf unwraps them, so a list that mixes rows with other
    // objects is refused as a whole.
    for (const QVariant &v : list) {
        if (CVScriptObject::fromVariant(v).kind() != CVScriptObject::Kind::Row) {
            command.setScriptErrorNumber(100);
            command.setScriptErrorString(platform::tr(qPrintable(QStringLiteral("Unknown type of receiver for %1 command.").arg(what))));
            return std::nullopt;
        }
    }
    return rowsOf(list);
}

} // namespace

void CVApplicationScriptCommands::registerCommands()
{
    add<CVTopRowsScriptCommand>();
    add<CVBottomRowsScriptCommand>();
    add<CVCollapseAllScriptCommand>();
    add<CVExpandAllScriptCommand>();
    add<CVGroupScriptCommand>();
    add<CVIndentScriptCommand>();
    add<CVOutdentScriptCommand>();
    add<CVUngroupScriptCommand>();
    add<CVHoistScriptCommand>();
    add<CVUnhoistScriptCommand>();
    add<CVSelectScriptCommand>();
    add<CVImportScriptCommand>();
    add<CVOpenWithResultsScriptCommand>();
    add<CVFormatTokensScriptCommand>();
    add<CVQuitScriptCommand>();
}

namespace {

// The locale's long date pattern without the weekday ("dddd, MMMM d, yyyy" -> "MMMM d, yyyy").
QString dateWithoutWeekday(const QString &pattern)
{
    // The first alternative takes a weekday with the separators after it, the second one with
    // those before it. "dddd, d MMMM" becomes "d MMMM", and "d MMMM, dddd" becomes "d MMMM" with
    // no comma left behind.
    static const QRegularExpression weekday(QStringLiteral("d{4}[,.\\s]*|[,\\s]*d{4}"));
    QString result = pattern;
    result.remove(weekday);
    return result.trimmed();
}

// The locale's long time pattern without its zone ("h:mm:ss AP t" -> "h:mm:ss AP").
QString timeWithoutZone(const QString &pattern)
{
    // Takes a run of t of any length and the spaces before it. A zone at the front would leave its
    // following space, which the trim removes.
    static const QRegularExpression zone(QStringLiteral("\\s*t+"));
    QString result = pattern;
    result.remove(zone);
    return result.trimmed();
}

} // namespace

// The named styles are compared first, then %-formats, and whatever remains is read as a Qt
// pattern. The order matters: a name such as "short-date-format" holds letters that Qt would read
// as day, minute or zone fields.
QString CVApplicationScriptCommands::formatToken(const QString &token, const QDateTime &when)
{
    const QLocale locale;
    // Four lengths each, as date and time styles go: short (numbers only),
    // medium (abbreviated month; seconds), long (month name; zone
    // abbreviation) and full (weekday; the zone's whole name).
    const QString longDate = locale.dateFormat(QLocale::LongFormat);
    const QString longTime = locale.timeFormat(QLocale::LongFormat);
    if (token == QLatin1String("short-date-format"))
        return locale.toString(when.date(), QLocale::ShortFormat);
    if (token == QLatin1String("medium-date-format")) {
        // "dddd, MMMM d, yyyy" loses its weekday and then has its month shortened to "MMM d,
        // yyyy", giving "Jul 4, 2024". A pattern without MMMM keeps its month as it is.
        QString pattern = dateWithoutWeekday(longDate);
        pattern.replace(QLatin1String("MMMM"), QLatin1String("MMM"));
        return locale.toString(when.date(), pattern);
    }
    if (token == QLatin1String("long-date-format"))
        return locale.toString(when.date(), dateWithoutWeekday(longDate));
    // A locale whose long pattern has no weekday gets one in front: "d MMMM yyyy" becomes "dddd, d
    // MMMM yyyy".
    if (token == QLatin1String("full-date-format"))
        return locale.toString(when.date(), longDate.contains(QLatin1String("dddd")) ? longDate
                                                                                       : QStringLiteral("dddd, ") + longDate);
    if (token == QLatin1String("short-time-format"))
        return locale.toString(when.time(), QLocale::ShortFormat);
    if (token == QLatin1String("medium-time-format"))
        return locale.toString(when.time(), timeWithoutZone(longTime));
    // Formats the whole QDateTime, unlike the shorter time styles, because a QTime has no zone for
    // the t to show. The locale's own zone field is removed first so that it does not appear
    // twice.
    if (token == QLatin1String("long-time-format"))
        return locale.toString(when, timeWithoutZone(longTime) + QStringLiteral(" t"));
    if (token == QLatin1String("full-time-format")) {
        // The zone's whole name where the system knows one, else its abbreviation and offset.
        const QTimeZone zone = when.timeZone();
        QString name = zone.displayName(when, QTimeZone::LongName, locale);
        const QString shortName = zone.displayName(when, QTimeZone::ShortName, locale);
        // An empty long name, or one that merely repeats the abbreviation, is replaced by a form
        // such as "CET (UTC+01:00)".
        if (name.isEmpty() || name == shortName)
            name = QStringLiteral("%1 (%2)").arg(shortName, zone.displayName(when, QTimeZone::OffsetName, locale));
        // The zone name is joined on after formatting. Inside the pattern its letters would be
        // read as date and time fields.
        return QStringLiteral("%1 %2").arg(locale.toString(when.time(), timeWithoutZone(longTime)), name);
    }
    // A %-format (the form the row-making action's menu offers) is a calendar
    // format; read as a pattern its letters would turn into stray fields.
    if (token.contains(u'%'))
        return platform::CalendarDate::fromDateTime(when).descriptionWithCalendarFormat(
            token, platform::CalendarLocale::fromLocale(locale));
    // Any other text is a Qt pattern: "yyyy-MM-dd" gives "2024-07-04".
    return locale.toString(when, token);
}

// ---- Rows

QVariant CVTopRowsScriptCommand::performDefaultImplementation()
{
    const std::optional<QVariantList> rows = collectFlattenedParametersRequiringClass(CVScriptObject::Kind::Row);
    QList<CVItem *> result;
    // Each outline is asked about its own rows alone, so the reply runs document by document and
    // need not follow the order in which the rows were given.
    for (const auto &[document, objects] : groupObjectsByDocument(rows.value_or(QVariantList())))
        result << document->outline()->topItemsFromArray(rowsOf(objects));
    return rowList(result);
}

QVariant CVBottomRowsScriptCommand::performDefaultImplementation()
{
    // When nothing could be collected, the loop has no groups and the reply is an empty list.
    const std::optional<QVariantList> rows = collectFlattenedParametersRequiringClass(CVScriptObject::Kind::Row);
    QList<CVItem *> result;
    for (const auto &[document, objects] : groupObjectsByDocument(rows.value_or(QVariantList())))
        result << document->outline()->bottomItemsFromArray(rowsOf(objects));
    return rowList(result);
}

QVariant CVCollapseAllScriptCommand::performDefaultImplementation()
{
    const CVScriptObject receiver = CVScriptObject::fromVariant(evaluatedReceivers());
    // Works on a single document as receiver. For anything else, a list included, it changes
    // nothing and sets no error here.
    if (receiver.kind() == CVScriptObject::Kind::Document)
        receiver.as<CVDocument>()->outline()->rootItem()->setIsExpandedUpdateRecursively(false, true);
    return QVariant();
}

QVariant CVExpandAllScriptCommand::performDefaultImplementation()
{
    const std::optional<QVariantList> documents = collectFlattenedParametersRequiringClass(CVScriptObject::Kind::Document);
    if (!documents)
        return QVariant();
    // Goes through the documents from the last to the first.
    for (auto it = documents->crbegin(); it != documents->crend(); ++it)
        CVScriptObject::fromVariant(*it).as<CVDocument>()->outline()->rootItem()->setIsExpandedUpdateRecursively(true, true);
    return QVariant();
}

// One body for three commands, told apart by name(): "indent" and "outdent" return early, and any
// other name groups the rows.
QVariant CVGroupScriptCommand::performDefaultImplementation()
{
    const std::optional<QList<CVItem *>> rows = receiverRows(*this, name());
    if (!rows)
        return QVariant();
    // first() is allowed because receiverRows refuses an empty list. This outline is used for the
    // whole list, so the rows have to belong to one document.
    CVOutline *outline = rows->first()->outline();
    if (!outline || !outline->isEditable()) {
        setScriptErrorNumber(100);
        setScriptErrorString(platform::tr("This document is not editable."));
        return QVariant();
    }
    if (name() == QLatin1String("indent")) {
        outline->indentItems(*rows);
        ext::setActionName2(outline->undoManager(), platform::tr("Indent"));
        return QVariant();
    }
    if (name() == QLatin1String("outdent")) {
        outline->outdentItems(*rows);
        ext::setActionName2(outline->undoManager(), platform::tr("Outdent"));
        return QVariant();
    }
    CVItem *group = outline->groupItems(*rows);
    ext::setActionName2(outline->undoManager(), platform::tr("Group"));
    // groupItems may give no group, in which case the reply is empty and not a wrapped null row.
    return group ? CVScriptObject(CVScriptObject::Kind::Row, group).toVariant() : QVariant();
}

QVariant CVUngroupScriptCommand::performDefaultImplementation()
{
    const QVariant receivers = evaluatedReceivers();
    // A single receiver is put into a list of one. A missing receiver becomes a list with one
    // invalid entry, which the kind check below refuses.
    const QVariantList list =
        receivers.metaType() == QMetaType::fromType<QVariantList>() ? receivers.toList() : QVariantList{receivers};
    if (list.isEmpty() || CVScriptObject::fromVariant(list.first()).kind() != CVScriptObject::Kind::Row)
        platform::Exception::raise(platform::Exception::InvalidArgumentException, QStringLiteral("No rows to ungroup."));
    const QList<CVItem *> rows = rowsOf(list);
    CVOutline *outline = rows.first()->outline();
    if (!outline || !outline->isEditable()) {
        setScriptErrorNumber(8);
        setScriptErrorString(platform::tr("This document is not editable."));
        return QVariant();
    }
    outline->ungroupItems(rows);
    ext::setActionName2(outline->undoManager(), platform::tr("Ungroup"));
    return QVariant();
}

QVariant CVHoistScriptCommand::performDefaultImplementation()
{
    const CVScriptObject receiver = CVScriptObject::fromVariant(evaluatedReceivers());
    // The lines below count on raise leaving the method: they use the receiver as a row without
    // asking again.
    if (receiver.kind() != CVScriptObject::Kind::Row)
        CVScriptErrors::raise(CVScriptErrors::GenericError, QStringLiteral("Only a row can be hoisted."));
    CVItem *row = receiver.as<CVItem>();
    row->outline()->hoistItem(row);
    ext::setActionName2(row->undoManager(), platform::tr("Hoist"));
    return QVariant();
}

QVariant CVUnhoistScriptCommand::performDefaultImplementation()
{
    CVOutline *outline = outlineOfReceiver(evaluatedReceivers());
    if (!outline)
        CVScriptErrors::raise(CVScriptErrors::GenericError, QStringLiteral("Only a document or a row can be unhoisted."));
    // Set to false beforehand, so the plain unhoist is used unless the argument turns it to true.
    bool all = false;
    CVScriptValues::coerceToBool(evaluatedArguments().value(QStringLiteral("UnhoistingAll")), &all);
    if (all)
        outline->unhoistAll();
    else
        outline->unhoist();
    return QVariant();
}

QVariant CVSelectScriptCommand::performDefaultImplementation()
{
    bool extending = false;
    CVScriptValues::coerceToBool(arguments().value(QStringLiteral("Extending")), &extending);
    // No class is required here, so objects of different kinds can be selected together.
    const std::optional<QVariantList> objects = collectFlattenedParametersRequiringClass(std::nullopt);
    // Nothing to select, told to a document: its selection is cleared (unless extending).
    const CVScriptObject receiver = CVScriptObject::fromVariant(evaluatedReceivers());
    if (objects.value_or(QVariantList()).isEmpty() && receiver.kind() == CVScriptObject::Kind::Document) {
        CVDocumentScriptability::selectObjectsExtending(receiver.as<CVDocument>(), {}, extending);
        return QVariant();
    }
    // A selection belongs to one document, so each gets its own call with its own objects. With
    // nothing collected and a receiver that is not a document, there are no groups and no
    // selection changes.
    for (const auto &[document, list] : groupObjectsByDocument(objects.value_or(QVariantList())))
        CVDocumentScriptability::selectObjectsExtending(document, list, extending);
    return QVariant();
}

// ---- Files

QVariant CVImportScriptCommand::performDefaultImplementation()
{
    // Checked before any file is opened, so a command without a destination leaves no documents
    // behind.
    const QVariant location = evaluatedArguments().value(QStringLiteral("Location"));
    if (!location.isValid()) {
        setScriptErrorNumber(100);
        setScriptErrorString(QStringLiteral("No destination specified for '%1' command").arg(name()));
        return QVariant();
    }
    const std::optional<QVariantList> paths = collectFlattenedStrings();
    QList<CVDocument *> opened;
    platform::DocumentController *controller = platform::DocumentController::shared();
    // Opening and copying are separate passes. If the third of three paths fails, the command
    // stops before the first copy and the destination has not been touched.
    for (const QVariant &p : paths.value_or(QVariantList())) {
        const QString path = expandTilde(p.toString());
        auto *document = dynamic_cast<CVDocument *>(controller->openDocumentWithContentsOfFileDisplayReportingErrors(path, false, false));
        if (!document) {
            setScriptErrorNumber(100);
            setScriptErrorString(QStringLiteral("Unable to open the file '%1'").arg(path));
            return QVariant();
        }
        opened << document;
    }
    for (CVDocument *document : opened) {
        // Copying is left to the scripted duplicate command, told to the children of the opened
        // document. The location was evaluated once above, and the same value serves for each
        // file.
        std::unique_ptr<CVScriptCommand> duplicate = CVScriptCommand::create(QStringLiteral("duplicate"));
        duplicate->setReceiversSpecifier(
            CVDocumentScriptability::objectSpecifier(document).appending(CVScriptSpecifier::plainStep(QStringLiteral("children"))));
        duplicate->setArguments({{QStringLiteral("ToLocation"), location}});
        duplicate->executeCommand();
    }
    return QVariant();
}

QVariant CVOpenWithResultsScriptCommand::performDefaultImplementation()
{
    bool skipErrors = false;
    CVScriptValues::coerceToBool(evaluatedArguments().value(QStringLiteral("SkipErrors")), &skipErrors);
    // Documents are shown unless the properties carry a "visible" value that turns this off.
    bool display = true;
    const QVariantMap properties = evaluatedArguments().value(QStringLiteral("Properties")).toMap();
    if (properties.contains(QStringLiteral("visible")))
        CVScriptValues::coerceToBool(properties.value(QStringLiteral("visible")), &display);
    platform::DocumentController *controller = platform::DocumentController::shared();
    QVariantList result;
    const std::optional<QVariantList> paths = collectFlattenedStrings();
    for (const QVariant &p : paths.value_or(QVariantList())) {
        platform::Document *document = nullptr;
        const QString extension = QFileInfo(p.toString()).suffix();
        // A path without an extension has no type to look up, so it is not opened and counts as a
        // failure below.
        if (!extension.isEmpty()) {
            const QString path = expandTilde(p.toString());
            const QString type = controller->typeFromFileExtension(extension);
            auto *ours = dynamic_cast<CVDocumentController *>(controller);
            // A template is opened as a new untitled document with the file's contents, and not as
            // the template file itself. This needs our own controller class; with another one the
            // file is opened in the ordinary way.
            if (type == CVXMLTemplateDocumentType && ours)
                document = ours->openUntitledDocumentWithContentsOfFileDisplay(path, display);
            else
                document = controller->openDocumentWithContentsOfFileDisplayReportingErrors(path, display, false);
        }
        // The null keeps the reply in step with the paths: for a good, a bad and a good path the
        // list is document, null, document. With SkipErrors it is just the two documents, and
        // positions no longer match.
        if (auto *ours = dynamic_cast<CVDocument *>(document))
            result << CVScriptObject(CVScriptObject::Kind::Document, ours).toVariant();
        else if (!skipErrors)
            result << CVScriptObject::null();
    }
    return result;
}

QVariant CVFormatTokensScriptCommand::performDefaultImplementation()
{
    const std::optional<QVariantList> parts = collectFlattenedParametersRequiringClass(std::nullopt);
    // The time is read once, so the tokens of one reply agree with each other even if a second
    // passes while they are formatted.
    const QDateTime now = platform::Clock::shared().now().toLocalTime();
    QString result;
    // Strings are taken as they are, and records with a textual dateFormat are formatted: "Notes "
    // followed by {"dateFormat": "yyyy"} gives "Notes 2024". Parts of other kinds add nothing.
    for (const QVariant &part : parts.value_or(QVariantList())) {
        if (part.metaType() == QMetaType::fromType<QString>()) {
            result += part.toString();
        } else if (part.metaType() == QMetaType::fromType<QVariantMap>()) {
            const QVariant token = part.toMap().value(QStringLiteral("dateFormat"));
            if (token.metaType() == QMetaType::fromType<QString>())
                result += CVApplicationScriptCommands::formatToken(token.toString(), now);
        }
    }
    return result;
}

// ---- Quitting

namespace {

// Holds the one function shared by setTerminator and the quit timer. It is empty until set, and an
// empty function means the ordinary way of quitting.
std::function<void()> &terminator()
{
    static std::function<void()> end;
    return end;
}

} // namespace

// Stays in force for the whole process until replaced; an empty function brings the ordinary
// quitting back. It is looked up when the timer fires, so it must still be set after the command
// has returned.
void CVQuitScriptCommand::setTerminator(std::function<void()> end)
{
    terminator() = std::move(end);
}

QVariant CVQuitScriptCommand::performDefaultImplementation()
{
    const QString saving = evaluatedArguments().value(QStringLiteral("Saving")).toString();
    // A copy of the list that holds a reference to each document, so closing one neither disturbs
    // the loop nor destroys the document while close() is running.
    std::vector<platform::Ref<platform::Document>> documents = platform::DocumentController::shared()->documents();
    // Every question is settled before anything closes, so a refusal leaves all open.
    for (const auto &document : documents) {
        // Documents of another class are not asked here, but they are closed with the rest below.
        auto *ours = dynamic_cast<CVDocument *>(document.get());
        if (!ours)
            continue;
        int number = 0;
        // A returned text is a refusal, and number is filled in alongside it. The first refusal
        // ends the command, so later documents are not asked.
        if (const std::optional<QString> error =
                CVDocumentScriptability::prepareToCloseScripted(ours, saving, QString(), &number)) {
            setScriptErrorNumber(number);
            setScriptErrorString(*error);
            return QVariant();
        }
    }
    for (const auto &document : documents)
        document->close();
    // Waits for the event loop to come round again, so the command can return before the
    // application goes down. A set terminator takes precedence, then the controller, and plain
    // quit() serves when there is neither.
    QTimer::singleShot(0, qApp, [] {
        if (terminator())
            terminator()();
        else if (CVController *controller = CVController::shared())
            controller->terminate(nullptr);
        else
            QCoreApplication::quit();
    });
    return QVariant();
}
