/*
 * Makes an outline document answer scripts. registerClass() fills the class description for the
 * Document kind with elements, properties and commands. Their handlers unwrap the script object,
 * work on the document or its outline, and wrap what they find as script objects again. Requests
 * for rows are passed on to the outline's root row, while columns and named styles are handled
 * here. Wrong argument types mostly raise an exception, but save, close and print put their
 * refusals on the command. Identifiers and title proxies are kept between calls in a table keyed
 * by document address.
 */
#include "AppleScript/CVDocumentScriptability.h"

#include "AppleScript/CVApplicationScriptability.h"
#include "AppleScript/CVCell.h"
#include "AppleScript/CVColumnScriptability.h"
#include "AppleScript/CVItemScriptability.h"
#include "AppleScript/CVScriptClassDescription.h"
#include "AppleScript/CVScriptCodes.h"
#include "AppleScript/CVScriptCommand.h"
#include "AppleScript/CVScriptErrors.h"
#include "AppleScript/CVScriptText.h"
#include "AppleScript/CVScriptValues.h"
#include "AppleScript/CVTextStorageScriptProxy.h"
#include "AppleScript/CVDocumentTypeDescription.h"
#include "Application/CVDocument.h"
#include "Application/CVDocumentTypes.h"
#include "Extensions/UndoManagerExtensions.h"
#include "Interface/CVWindowController.h"
#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Model/CVColumn.h"
#include "Model/CVEditorState.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVOutlineStyle.h"
#include "Model/CVTextStorage.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Localization.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UndoManager.h"
#include "Varn/Foundation/VFXMLIdentifier.h"
#include "Varn/Style/VSNamedStyle.h"
#include "Varn/Style/VSNamedStyleList.h"
#include "Varn/Style/VSStyleContext.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <memory>

using CVScriptCodes::code;

namespace {

// What scripting remembers about one document outside the document itself. The table key is a bare
// address, so the weak reference is what tells whether an entry still belongs to a living
// document.
struct ScriptState {
    // Reads as null once the document is gone, which is the mark stateFor() sweeps by.
    platform::WeakRef<platform::Document> document;
    // Empty until scriptIdentifier() first needs it; identifierIfSet() hands out that empty string
    // as it is.
    QString identifier;
    // Made by titleProxy() on first use and then shared, so later requests for the title work
    // through the same proxy.
    std::shared_ptr<CVTextStorageScriptProxy> titleProxy;
};

// Keys are compared as addresses and not followed, so a lookup with an address whose old document
// is gone does no harm by itself.
QHash<const CVDocument *, ScriptState> &states()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static QHash<const CVDocument *, ScriptState> &table = *new QHash<const CVDocument *, ScriptState>;
    // The reference is bound to a heap object that is never deleted, so it stays valid during
    // static destruction too.
    return table;
}

// The state of a live document; a stale entry (a freed document whose
// address came back) is dropped first.
ScriptState &stateFor(const CVDocument *document)
{
    // The whole table is swept on each call, not just the asked entry, so entries of closed
    // documents don't pile up. The returned reference points into the hash: don't hold it across
    // code that could add or erase entries.
    auto &table = states();
    for (auto it = table.begin(); it != table.end();) {
        // erase() returns the next valid iterator, so the loop advances by hand only when the
        // entry stays.
        if (!it->document.get())
            it = table.erase(it);
        else
            ++it;
    }
    // operator[] adds an empty entry for a document not seen before. Its weak reference is still
    // null, which is how the next test knows to bind it.
    ScriptState &state = table[document];
    if (!state.document.get())
        state.document = platform::WeakRef<platform::Document>(const_cast<CVDocument *>(document));
    return state;
}

// The handlers below are registered for the Document kind, so they take the object to hold a
// document and use the result without a null check.
CVDocument *doc(const CVScriptObject &o)
{
    return o.as<CVDocument>();
}

CVOutline *outlineOf(const CVScriptObject &o)
{
    return doc(o)->outline();
}

// A document has no rows of its own; the outline's root item holds them. Wrapping that item as a
// row lets the document reuse the row class for its elements.
CVScriptObject rootRow(const CVScriptObject &o)
{
    return CVScriptObject(CVScriptObject::Kind::Row, outlineOf(o)->rootItem());
}

// A null row becomes an invalid QVariant, meaning nothing was found. That differs from
// CVScriptObject::null(), which styleObject() and colorValue() give for a property that has no
// value.
QVariant rowObject(CVItem *row)
{
    return row ? CVScriptObject(CVScriptObject::Kind::Row, row).toVariant() : QVariant();
}

QVariant columnObject(CVColumn *column)
{
    return column ? CVScriptObject(CVScriptObject::Kind::Column, column).toVariant() : QVariant();
}

// A named style is a VSStyle as well, so the cast has to be tried first; otherwise a named style
// would go out as a plain one and namedValue() would later turn it down.
QVariant styleObject(VSStyle *style)
{
    if (!style)
        return CVScriptObject::null();
    if (auto *named = dynamic_cast<VSNamedStyle *>(style))
        return CVScriptObject(CVScriptObject::Kind::NamedStyle, named).toVariant();
    return CVScriptObject(CVScriptObject::Kind::Style, style).toVariant();
}

// The name goes through translation and then to the document's undo manager. Callers use it after
// the change has been made, so a change that raises leaves no action name behind.
void nameAction(CVDocument *document, const char *name)
{
    ext::setActionName2(document->undoManager(), platform::tr(name));
}

// Raises when the value can't be read as a boolean. Setters call it before they touch the outline,
// so a bad value changes nothing.
bool boolValue(const QVariant &v)
{
    bool flag = false;
    if (!CVScriptValues::coerceToBool(v, &flag))
        platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                   QStringLiteral("A boolean is needed, but got %1").arg(CVScriptValues::describe(v)));
    return flag;
}

// Forwards one of the root row's element lists.
CVScriptClassDescription::Element forwardToRoot(const QString &key)
{
    // The row class is looked up when a handler runs and not when this function does, so the
    // document class can be registered before the row class. The key is captured by value because
    // the lambdas outlive this call.
    CVScriptClassDescription::Element e;
    auto rowElement = [key]() { return CVScriptClassDescription::forKind(CVScriptObject::Kind::Row)->element(key); };
    e.elementClass = QStringLiteral("row");
    e.list = [rowElement](const CVScriptObject &o) { return rowElement()->list(rootRow(o)); };
    e.count = [rowElement](const CVScriptObject &o) {
        // Counting and indexing go through the class description and not straight to the element's
        // own functions, unlike list above, so the row class decides how to answer them.
        return CVScriptClassDescription::forKind(CVScriptObject::Kind::Row)->countOf(*rowElement(), rootRow(o));
    };
    e.atIndex = [rowElement](const CVScriptObject &o, qsizetype i) {
        return CVScriptClassDescription::forKind(CVScriptObject::Kind::Row)->elementAtIndex(*rowElement(), rootRow(o), i);
    };
    // The row class may leave out the functions that change a list. The forwarders are set in any
    // case, so each one tests first, and a request the row class has no function for does nothing.
    e.insertAtIndex = [rowElement](const CVScriptObject &o, const QVariant &v, qsizetype i) {
        if (rowElement()->insertAtIndex)
            rowElement()->insertAtIndex(rootRow(o), v, i);
    };
    e.append = [rowElement](const CVScriptObject &o, const QVariant &v) {
        if (rowElement()->append)
            rowElement()->append(rootRow(o), v);
    };
    e.removeAtIndex = [rowElement](const CVScriptObject &o, qsizetype i) {
        if (rowElement()->removeAtIndex)
            rowElement()->removeAtIndex(rootRow(o), i);
    };
    e.replaceAtIndex = [rowElement](const CVScriptObject &o, const QVariant &v, qsizetype i) {
        if (rowElement()->replaceAtIndex)
            rowElement()->replaceAtIndex(rootRow(o), v, i);
    };
    return e;
}

// One body for the four colour properties: the member pointer picks the outline's setter, and
// message must hold a %1 for the description of the rejected value. The colour is converted first,
// so a value that isn't a colour raises before the outline changes.
void setColor(CVDocument *document, const QVariant &value, const char *message, const char *undoName,
              void (CVOutline::*setter)(const QVariant &))
{
    const std::optional<QColor> color = CVScriptValues::coerceToColor(value);
    if (!color)
        platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                   QString::fromLatin1(message).arg(CVScriptValues::describe(value)));
    (document->outline()->*setter)(QVariant(*color));
    nameAction(document, undoName);
}

// An invalid QColor means no colour is set, and scripts see that as null instead of as some
// default colour.
QVariant colorValue(const QColor &color)
{
    return color.isValid() ? QVariant(color) : CVScriptObject::null();
}

// Refuses to remove the topic, note and status columns, which the outline refers to directly. The
// test compares pointers, so a user's column with the same title can still be removed. Call it
// before any change, since it leaves by raising.
void checkColumnRemoval(CVOutline *outline, CVColumn *column)
{
    if (column == outline->outlineColumn() || column == outline->noteColumn() || column == outline->statusColumn()) {
        const QString reason = QStringLiteral("Can't remove column %1").arg(column->title());
        // The exception carries two texts: the reason, worded with "remove", and under
        // ErrorMessageKey the message for the script, worded with "delete", next to error number
        // 4001.
        platform::Exception::raise(platform::Exception::InvalidArgumentException, reason,
                                   {{CVScriptErrors::ErrorNumberKey, 4001},
                                    {CVScriptErrors::ErrorMessageKey, QStringLiteral("Can't delete column %1").arg(column->title())}});
    }
}

} // namespace

// ---- Identity

QString CVDocumentScriptability::scriptIdentifier(CVDocument *document)
{
    // Gives the document's identifier, making one when there is none or when another ordered
    // document has the same. A clash therefore changes this document's identifier, so a caller
    // shouldn't take an earlier answer as final.
    ScriptState &state = stateFor(document);
    // A new identifier is tested like an old one before it is returned. For a document without
    // one, the first round creates it and the second finds it unused and returns it; a clash costs
    // one more round.
    for (;;) {
        if (!state.identifier.isEmpty()
            && !CVApplicationScriptability::valueInOrderedDocumentsWithUniqueIDIgnoringDocument(state.identifier, document))
            return state.identifier;
        state.identifier = VFXMLCreateID();
    }
}

QString CVDocumentScriptability::identifierIfSet(const CVDocument *document)
{
    // Purely a lookup: it creates neither an entry nor an identifier, unlike scriptIdentifier().
    // The second test covers an entry left by a freed document whose address is now in use again,
    // which would otherwise lend its identifier to the new document.
    auto it = states().constFind(document);
    if (it == states().constEnd() || it->document.get() != document)
        return QString();
    return it->identifier;
}

CVScriptSpecifier CVDocumentScriptability::objectSpecifier(CVDocument *document)
{
    // A single step, by identifier, in the application's ordered documents. Windows can change
    // order and documents can change name without breaking the reference. Building a specifier
    // gives the document an identifier if it had none.
    return CVScriptSpecifier({CVScriptSpecifier::uniqueIDStep(QStringLiteral("orderedDocuments"), scriptIdentifier(document))});
}

CVTextStorageScriptProxy *CVDocumentScriptability::_documentTitleScriptProxy(CVDocument *document)
{
    // The table's entry still owns the proxy, so the bare pointer is good only while that entry
    // exists. Callers that keep the proxy should take the shared pointer from titleProxy().
    return titleProxy(document).get();
}

std::shared_ptr<CVTextStorageScriptProxy> CVDocumentScriptability::titleProxy(CVDocument *document)
{
    ScriptState &state = stateFor(document);
    if (!state.titleProxy) {
        // The proxy is stored in the table, and its entry is dropped only once the document is
        // gone. A strong reference here would keep the document alive through its own entry, so
        // the binding holds a weak one.
        platform::WeakRef<platform::Document> weak(document);
        // Asks for the outline anew at each use, so a proxy that a script still holds after the
        // document is gone reads null instead of following a dead pointer.
        auto outline = [weak]() -> CVOutline * {
            auto *d = static_cast<CVDocument *>(weak.get());
            return d ? d->outline() : nullptr;
        };
        CVTextStorageScriptProxy::Binding binding;
        binding.read = [outline]() -> platform::Ref<VSStyledTextStorage> {
            return outline() ? outline()->outlineTitle() : nullptr;
        };
        // Text written after the document is gone is dropped without an error, just as reading
        // then gives null.
        binding.write = [outline](CVTextStorage *text) {
            if (outline())
                outline()->setOutlineTitle(text);
        };
        binding.undoManager = [outline]() { return outline() ? outline()->undoManager() : nullptr; };
        state.titleProxy = std::make_shared<CVTextStorageScriptProxy>(QStringLiteral("outlineTitle"), binding);
    }
    return state.titleProxy;
}

CVWindowController *CVDocumentScriptability::windowController(CVDocument *document)
{
    // Takes the first controller of the outline's own window type and passes over others. The
    // result is null for a document without such a window, and callers have to allow for that.
    for (const auto &controller : document->windowControllers())
        if (auto *ours = dynamic_cast<CVWindowController *>(controller.get()))
            return ours;
    return nullptr;
}

// ---- Style rule

void CVDocumentScriptability::_CVScriptSetStyle(VSStyle *style, const QVariant &value, const QString &description)
{
    // Both a missing value and an explicit null mean "no style": the local values are cleared and
    // the style object itself stays in place.
    if (!value.isValid() || CVScriptObject::isNull(value)) {
        style->removeLocalValues();
        return;
    }
    // The description fills the gap in the error text: "the document's" gives "Attempt to set the
    // document's style to something that isn't a style".
    const CVScriptObject object = CVScriptObject::fromVariant(value);
    if (object.kind() != CVScriptObject::Kind::Style && object.kind() != CVScriptObject::Kind::NamedStyle)
        platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                   platform::tr("Attempt to set %1 style to something that isn't a style").arg(description));
    style->setStyle(object.as<VSStyle>());
}

// ---- Selection

void CVDocumentScriptability::addObjectsToPropertyWithKey(CVDocument *document, const QVariantList &objects,
                                                          const QString &key)
{
    // Adds to the selection by taking what is selected now, appending the new entries and handing
    // the view the whole list. With no outline view a known key does nothing, but an unknown key
    // still raises, because the view is tested inside the branches.
    CVWindowController *controller = windowController(document);
    CVOutlineView *view = controller ? controller->outlineView() : nullptr;
    if (key == QLatin1String("selectedRows")) {
        if (!view)
            return;
        // An open text edit is ended and queued notifications are flushed before the selection is
        // read, so the rows collected here reflect the changes made just before.
        view->endEditing();
        controller->outlineViewFlushQueuedNotifications(view);
        std::vector<CVOutlineRow *> rows = view->sortedSelectedRows();
        // Goes through the objects backwards: with nothing selected, the list A, B, C is appended
        // as C, B, A, which leaves the first object last in the list.
        for (auto it = objects.crbegin(); it != objects.crend(); ++it) {
            const CVScriptObject o = CVScriptObject::fromVariant(*it);
            // Objects of another kind and rows that aren't visible are skipped without an error,
            // so one unsuitable object doesn't stop the rest from being selected.
            if (o.kind() != CVScriptObject::Kind::Row || !o.as<CVItem>()->isVisible())
                continue;
            // Passing true has the view make a row for an item that has none yet. The search keeps
            // a row from entering the list twice when it is already selected or is named twice.
            if (CVOutlineRow *row = view->rowForItemCreateIfNecessary(o.as<CVItem>(), true))
                if (std::find(rows.begin(), rows.end(), row) == rows.end())
                    rows.push_back(row);
        }
        view->selectRows(rows);
    } else if (key == QLatin1String("selectedColumns")) {
        if (!view)
            return;
        view->endEditing();
        std::vector<CVTableColumn *> columns;
        for (const auto &c : view->selectedColumns())
            columns.push_back(c.get());
        // Unlike rows, columns are appended in the order given. A column for which the view has no
        // table column is skipped.
        for (const QVariant &v : objects) {
            const CVScriptObject o = CVScriptObject::fromVariant(v);
            if (o.kind() != CVScriptObject::Kind::Column)
                continue;
            if (CVTableColumn *column = view->tableColumnWithIdentifier(o.as<CVColumn>()))
                if (std::find(columns.begin(), columns.end(), column) == columns.end())
                    columns.push_back(column);
        }
        view->selectColumns(columns);
    } else {
        platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                   QStringLiteral("Unrecognized container property '%1'").arg(key));
    }
}

void CVDocumentScriptability::removeObjectsFromPropertyWithKey(CVDocument *document, const QVariantList &objects,
                                                               const QString &key)
{
    // The counterpart of addObjectsToPropertyWithKey(): it removes the given objects from the
    // current selection and hands back what is left. Objects that aren't selected make no
    // difference.
    CVWindowController *controller = windowController(document);
    CVOutlineView *view = controller ? controller->outlineView() : nullptr;
    if (key == QLatin1String("selectedRows")) {
        if (!view)
            return;
        view->endEditing();
        std::vector<CVOutlineRow *> rows = view->sortedSelectedRows();
        for (const QVariant &v : objects) {
            const CVScriptObject o = CVScriptObject::fromVariant(v);
            if (o.kind() != CVScriptObject::Kind::Row)
                continue;
            // Passing false asks for an existing row only. An item without a row can't be in the
            // selection, so making one just to leave it out would be wasted work.
            if (CVOutlineRow *row = view->rowForItemCreateIfNecessary(o.as<CVItem>(), false))
                rows.erase(std::remove(rows.begin(), rows.end(), row), rows.end());
        }
        view->selectRows(rows);
    } else if (key == QLatin1String("selectedColumns")) {
        if (!view)
            return;
        view->endEditing();
        std::vector<CVTableColumn *> columns;
        for (const auto &c : view->selectedColumns())
            columns.push_back(c.get());
        for (const QVariant &v : objects) {
            const CVScriptObject o = CVScriptObject::fromVariant(v);
            if (o.kind() == CVScriptObject::Kind::Column)
                columns.erase(std::remove(columns.begin(), columns.end(), view->tableColumnWithIdentifier(o.as<CVColumn>())),
                              columns.end());
        }
        view->selectColumns(columns);
    } else {
        platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                   QStringLiteral("Unrecognized container property '%1'").arg(key));
    }
}

void CVDocumentScriptability::selectObjectsExtending(CVDocument *document, const QVariantList &objects, bool extending)
{
    // Replaces the selection, or adds to it when extending. The old selection is dropped before
    // the objects are looked at, so an empty list without extending simply deselects, and an
    // object that can't be selected still leaves the old selection cleared.
    CVWindowController *controller = windowController(document);
    CVOutlineView *view = controller ? controller->outlineView() : nullptr;
    if (view) {
        view->endEditing();
        if (!extending)
            view->deselectAll();
    }
    // Pending outline changes are delivered before rows or columns are looked up, and this happens
    // even when there is no window.
    document->outline()->flushQueuedNotifications();
    if (objects.isEmpty())
        return;
    // The kind of the first object decides for the whole list. With a row followed by a column,
    // the row branch runs and the column is skipped; with a cell first, the remaining objects are
    // ignored.
    const CVScriptObject first = CVScriptObject::fromVariant(objects.first());
    switch (first.kind()) {
    case CVScriptObject::Kind::Row:
        addObjectsToPropertyWithKey(document, objects, QStringLiteral("selectedRows"));
        return;
    case CVScriptObject::Kind::Column:
        addObjectsToPropertyWithKey(document, objects, QStringLiteral("selectedColumns"));
        return;
    case CVScriptObject::Kind::Cell: {
        CVCell *cell = first.as<CVCell>();
        // The order matters: the item is revealed and the hoisting adjusted to it, those changes
        // are flushed, and the cells are laid out, all before the view is asked for the row. Asked
        // earlier, the view might have no row for an item inside a collapsed parent.
        cell->item()->reveal();
        if (controller)
            controller->rehoistForItem(cell->item());
        document->outline()->flushQueuedNotifications();
        CVOutlineRow *row = nullptr;
        CVTableColumn *column = nullptr;
        if (view) {
            view->layoutCellsIfNecessary();
            row = view->rowForItemCreateIfNecessary(cell->item(), true);
            column = view->tableColumnWithIdentifier(cell->column());
        }
        // Without an outline view both are still null, so selecting a cell then raises, while
        // selecting rows or columns without a view does nothing.
        if (!row || !column) {
            platform::log(QStringLiteral("Unable to select cell %1, row:%2 tableColumn:%3")
                              .arg(CVScriptValues::describe(first.toVariant()),
                                   row ? QStringLiteral("row") : QStringLiteral("(null)"),
                                   column ? QStringLiteral("column") : QStringLiteral("(null)")));
            platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                       QStringLiteral("Don't know how to select the given object."));
        }
        // A cell is selected by starting to edit it; the null event says that no key press or
        // click began the edit.
        view->editRowColumnWithEvent(row, column, nullptr);
        return;
    }
    default:
        platform::log(QStringLiteral("Unable to select object %1").arg(CVScriptValues::describe(first.toVariant())));
        platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                   QStringLiteral("Don't know how to select the given object."));
    }
}

// ---- Commands

QVariant CVDocumentScriptability::handleUndoCommand(CVDocument *document)
{
    // Having nothing to undo is not an error for the script: the command then does nothing and
    // returns an empty result.
    platform::UndoManager *um = document->outline()->undoManager();
    if (um && um->canUndo())
        um->undo();
    return QVariant();
}

QVariant CVDocumentScriptability::handleRedoCommand(CVDocument *document)
{
    platform::UndoManager *um = document->outline()->undoManager();
    if (um && um->canRedo())
        um->redo();
    // Runs whether or not there was anything to redo, so that commands which follow start with no
    // undo group left open.
    ext::endAnyOpenUndoGroups();
    return QVariant();
}

QVariant CVDocumentScriptability::handleExportScriptCommand(CVDocument *document, CVScriptCommand &command)
{
    const QVariant to = command.evaluatedArguments().value(QStringLiteral("To"));
    // The exact type is tested because QVariant would convert a number or a date to text, and the
    // export would then go to a file with that name.
    if (to.metaType() != QMetaType::fromType<QString>())
        platform::Exception::raise(platform::Exception::InvalidArgumentException, QStringLiteral("Must supply a 'to' string parameter."));
    QString path = to.toString();
    // No shell expands the path here, so a leading tilde is replaced by hand: "~/notes" becomes
    // the home directory followed by "/notes".
    if (path.startsWith(u'~'))
        path = QDir::homePath() + path.mid(1);
    // The type used when the script gives no "As"; it passes the same test for writable types as
    // one that the script names.
    QString type = CVXMLDocumentType;
    const QVariant as = command.evaluatedArguments().value(QStringLiteral("As"));
    if (as.isValid()) {
        if (as.metaType() != QMetaType::fromType<QString>())
            platform::Exception::raise(platform::Exception::InvalidArgumentException, QStringLiteral("'as' parameter must be a string."));
        type = as.toString();
    }
    // All checks on the arguments come before the document's type is touched, so a refused export
    // leaves the document as it was.
    if (!CVDocumentTypeDescription::writableTypes().contains(type))
        platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                   QStringLiteral("'%1' is not a writable file type.").arg(type));
    // A script cannot be asked, and an export onto the document's own file would replace what another program put there.
    if (const QString reason = document->reasonNotToWriteOverFileOnDisk(QFileInfo(path).absoluteFilePath()); !reason.isEmpty())
        platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                   QStringLiteral("The 'export' did not write to '%1': %2").arg(path, reason));
    // Starts as false, so a save that returns without calling back counts as failed.
    bool ok = false;
    // The copy is written in the asked type; the document keeps its own, also when the write raises.
    struct TypeRestorer {
        CVDocument *document;
        QString type;
        ~TypeRestorer()
        {
            document->setFileType(type);
            document->clearFileWrapperToWrite();
        }
    } restorer{document, document->fileType()};
    // Has to follow the restorer, which has just read the document's own type. In the other order
    // the export type would be put back as if it were the document's.
    document->setFileType(type);
    // SaveToOperation writes a copy and leaves the document attached to its own file. The callback
    // sets a local variable that is read right after the call, so it has to run before
    // saveToFile() returns.
    document->saveToFile(path, platform::Document::SaveToOperation, [&ok](platform::Document *, bool success) { ok = success; });
    if (!ok) {
        platform::log(QStringLiteral("Export command failed to write to %1 -- error %2").arg(path, QStringLiteral("(save failed)")));
        platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                   QStringLiteral("The 'export' failed to write to '%1'.").arg(path));
    }
    return QVariant();
}

QVariant CVDocumentScriptability::handleSaveScriptCommand(CVDocument *document, CVScriptCommand &command)
{
    // Missing arguments turn into empty strings, and it is left to the document's own save
    // handling to decide what an empty file or type means.
    CVDocument::SaveRequest request;
    request.file = command.evaluatedArguments().value(QStringLiteral("In")).toString();
    request.fileType = command.evaluatedArguments().value(QStringLiteral("As")).toString();
    if (const std::optional<QString> error = document->handleSaveScriptCommand(request)) {
        // The refusal goes onto the command instead of being raised, so the script gets the
        // document's own message.
        command.setScriptErrorNumber(6);
        command.setScriptErrorString(*error);
    }
    return QVariant();
}

std::optional<QString> CVDocumentScriptability::prepareToCloseScripted(CVDocument *document, const QString &saving,
                                                                       const QString &savingIn, int *number)
{
    // Returns nothing when the document may be closed, else the reason it may not, with number
    // set; number is untouched on success. It doesn't close anything itself. Case doesn't matter
    // and an empty answer counts as "ask", so "YES" is read as "yes".
    const QString answer = saving.isEmpty() ? QStringLiteral("ask") : saving.toLower();
    if (answer != QLatin1String("yes") && answer != QLatin1String("no") && answer != QLatin1String("ask")) {
        *number = CVScriptErrors::WrongType;
        return QStringLiteral("Saving must be \"yes\", \"no\" or \"ask\", not \"%1\".").arg(saving);
    }
    // Comes before the undo groups are ended and before the edited state is read, since unsaved
    // changes are to be given up anyway.
    if (answer == QLatin1String("no"))
        return std::nullopt;
    // The commands just before (one burst, one undo group still open) count as edits.
    ext::endAnyOpenUndoGroups();
    // Nobody can be asked on behalf of a script, so "ask" works only for a document without
    // changes; otherwise the script is told to decide.
    if (answer == QLatin1String("ask")) {
        if (!document->isDocumentEdited())
            return std::nullopt;
        *number = CVScriptErrors::GenericError;
        return QStringLiteral("The document \"%1\" has unsaved changes. A script cannot answer whether to save them: "
                              "close it with saving \"yes\" or \"no\".")
            .arg(document->displayName());
    }
    // For "yes" an unchanged document needs no save, unless the script names a file: then the copy
    // it asked for is written even without edits.
    if (!document->isDocumentEdited() && savingIn.isEmpty())
        return std::nullopt;
    CVDocument::SaveRequest request;
    request.file = savingIn;
    if (std::optional<QString> error = document->handleSaveScriptCommand(request)) {
        *number = 6;
        return error;
    }
    return std::nullopt;
}

QVariant CVDocumentScriptability::handleCloseScriptCommand(CVDocument *document, CVScriptCommand &command)
{
    const QVariantMap &arguments = command.evaluatedArguments();
    int number = 0;
    // Saving is settled first, and a refusal returns before close(), so a failed save leaves the
    // document open with its changes.
    if (const std::optional<QString> error = prepareToCloseScripted(
            document, arguments.value(QStringLiteral("Saving")).toString(), arguments.value(QStringLiteral("SavingIn")).toString(),
            &number)) {
        command.setScriptErrorNumber(number);
        command.setScriptErrorString(*error);
        return QVariant();
    }
    // Closing may let go of the last other reference to the document. This one keeps the object
    // alive until close() has returned.
    const platform::Ref<CVDocument> keep(document);
    document->close();
    return QVariant();
}

QVariant CVDocumentScriptability::handlePrintScriptCommand(CVDocument *document, CVScriptCommand &command)
{
    const QVariantMap &arguments = command.evaluatedArguments();
    // Returning refuse(...) puts the reason on the command and ends the handler with an empty
    // result in a single statement.
    const auto refuse = [&command](const QString &reason) {
        command.setScriptErrorNumber(CVScriptErrors::GenericError);
        command.setScriptErrorString(reason);
        return QVariant();
    };
    const QVariant printer = arguments.value(QStringLiteral("Printer"));
    // An argument left out is an invalid QVariant and is allowed. One that is given but empty or
    // not a string is refused, so it can't pass unnoticed as a request for the default printer.
    if (printer.isValid() && (printer.metaType() != QMetaType::fromType<QString>() || printer.toString().isEmpty()))
        return refuse(QStringLiteral("The printer must be given by its name."));
    QString file = arguments.value(QStringLiteral("ToFile")).toString();
    if (printer.isValid() && !file.isEmpty())
        return refuse(QStringLiteral("Print to a printer or to a file, not both."));
    if (file.startsWith(u'~'))
        file = QDir::homePath() + file.mid(1);
    // The folder is checked and not the file, which may not exist yet: "/out/a.pdf" needs "/out"
    // to be a directory. Relative paths are refused, since they would depend on the working
    // directory of the application and not of the script.
    if (!file.isEmpty() && (!QDir::isAbsolutePath(file) || !QFileInfo(QFileInfo(file).absolutePath()).isDir()))
        return refuse(QStringLiteral("Can't print to \"%1\": give a full path in an existing folder.").arg(file));
    QString failure;
    // False keeps the print panel from opening, as a script couldn't answer it. If the document
    // gives no reason for a failure, a general message with its name takes the place.
    if (!document->printShowingPrintPanel(false, file, printer.toString(), &failure))
        return refuse(!failure.isEmpty() ? failure
                                         : QStringLiteral("The document \"%1\" could not be printed.").arg(document->displayName()));
    return QVariant();
}

// ---- The class

void CVDocumentScriptability::registerClass()
{
    // Fills the description that registerClass() returns by reference. The handlers take the
    // document from the object passed to them and capture none, so one description serves all
    // documents.
    CVScriptClassDescription &c = CVScriptClassDescription::registerClass(CVScriptObject::Kind::Document);
    c.objectSpecifier = [](const CVScriptObject &o) { return std::optional<CVScriptSpecifier>(objectSpecifier(doc(o))); };

    c.elements.insert(QStringLiteral("children"), forwardToRoot(QStringLiteral("children")));
    CVScriptClassDescription::Element descendents = forwardToRoot(QStringLiteral("descendents"));
    // Finds a row by identifier through the outline instead of walking the list. The root item's
    // identifier gives the document itself, because scripts see the root as the document and not
    // as a row.
    descendents.withUniqueID = [](const CVScriptObject &o, const QString &identifier) -> QVariant {
        CVOutline *outline = outlineOf(o);
        if (identifier == outline->rootItem()->identifier())
            return o.toVariant();
        return rowObject(outline->itemForIdentifier(identifier));
    };
    c.elements.insert(QStringLiteral("descendents"), descendents);
    c.elements.insert(QStringLiteral("leaves"), forwardToRoot(QStringLiteral("leaves")));
    c.elements.insert(QStringLiteral("sections"), forwardToRoot(QStringLiteral("sections")));
    // Aliases give a second key for the same element: "rows" means the top-level rows, "allRows"
    // the rows at every depth.
    c.aliases.insert(QStringLiteral("rows"), QStringLiteral("children"));
    c.aliases.insert(QStringLiteral("allRows"), QStringLiteral("descendents"));

    CVScriptClassDescription::Element columns;
    columns.elementClass = QStringLiteral("column");
    columns.list = [](const CVScriptObject &o) {
        QVariantList list;
        for (CVColumn *column : outlineOf(o)->columns())
            list << columnObject(column);
        return list;
    };
    // The status column isn't given out by identifier; scripts reach its sort order through
    // scriptStatusSortOrder instead. An unknown identifier gives the same invalid result.
    columns.withUniqueID = [](const CVScriptObject &o, const QString &identifier) -> QVariant {
        CVColumn *column = outlineOf(o)->columnForIdentifier(identifier);
        return column == outlineOf(o)->statusColumn() ? QVariant() : columnObject(column);
    };
    // Titles needn't be unique: the first column in outline order wins, and the comparison is
    // case-sensitive.
    columns.withName = [](const CVScriptObject &o, const QString &name) -> QVariant {
        for (CVColumn *column : outlineOf(o)->columns())
            if (column->title() == name)
                return columnObject(column);
        return QVariant();
    };
    columns.insertAtIndex = [](const CVScriptObject &o, const QVariant &v, qsizetype i) {
        // The local reference keeps a newly made column alive until the outline has taken it in.
        platform::Ref<CVColumn> column = CVColumnScriptability::_CVColumnForPlaceholder(v, outlineOf(o));
        outlineOf(o)->insertColumnAtIndex(column.get(), i);
    };
    columns.append = [](const CVScriptObject &o, const QVariant &v) {
        platform::Ref<CVColumn> column = CVColumnScriptability::_CVColumnForPlaceholder(v, outlineOf(o));
        // The column count is one past the last index, so the new column lands at the end: with 3
        // columns, at index 3.
        outlineOf(o)->insertColumnAtIndex(column.get(), outlineOf(o)->columnCount());
        nameAction(doc(o), "Insert Column");
    };
    columns.removeAtIndex = [](const CVScriptObject &o, qsizetype i) {
        CVOutline *outline = outlineOf(o);
        CVColumn *column = outline->columnAtIndex(i);
        // Checked before the removal, so a refused request leaves the outline as it was and sets
        // no action name.
        checkColumnRemoval(outline, column);
        outline->removeColumn(column);
        nameAction(doc(o), "Remove Column");
    };
    columns.replaceAtIndex = [](const CVScriptObject &o, const QVariant &v, qsizetype i) {
        CVOutline *outline = outlineOf(o);
        CVColumn *old = outline->columnAtIndex(i);
        checkColumnRemoval(outline, old);
        // The new column is made before the old one is removed, so if that raises, the old column
        // is still there. Afterwards the index can be used again: in A, B, C at index 1, removing
        // B leaves A, C, and inserting at 1 gives A, X, C.
        platform::Ref<CVColumn> column = CVColumnScriptability::_CVColumnForPlaceholder(v, outline);
        outline->removeColumn(old);
        outline->insertColumnAtIndex(column.get(), i);
        nameAction(doc(o), "Replace Column");
    };
    c.elements.insert(QStringLiteral("columns"), columns);

    // Asks the outline for its style list on each call, so the handlers hold no pointer to the
    // list of any one document.
    auto namedList = [](const CVScriptObject &o) { return outlineOf(o)->styleContext()->namedStyleList(); };
    CVScriptClassDescription::Element named;
    named.elementClass = QStringLiteral("named style");
    named.list = [namedList](const CVScriptObject &o) {
        QVariantList list;
        for (const auto &style : namedList(o)->namedStyles())
            list << styleObject(style.get());
        return list;
    };
    named.withUniqueID = [namedList](const CVScriptObject &o, const QString &identifier) -> QVariant {
        VSNamedStyle *style = namedList(o)->namedStyleWithIdentifier(identifier);
        return style ? styleObject(style) : QVariant();
    };
    named.withName = [namedList](const CVScriptObject &o, const QString &name) -> QVariant {
        VSNamedStyle *style = namedList(o)->namedStyleWithName(name);
        return style ? styleObject(style) : QVariant();
    };
    // Lets only named styles into the list. The test of the kind is what makes the static_cast
    // below it valid, so the two belong together.
    auto namedValue = [](const QVariant &v) {
        const CVScriptObject object = CVScriptObject::fromVariant(v);
        if (object.kind() != CVScriptObject::Kind::NamedStyle)
            platform::Exception::raise(platform::Exception::InvalidArgumentException, QStringLiteral("A named style is needed"));
        return static_cast<VSNamedStyle *>(object.as<VSStyle>());
    };
    named.insertAtIndex = [namedList, namedValue](const CVScriptObject &o, const QVariant &v, qsizetype i) {
        namedList(o)->insertNamedStyleAtIndex(namedValue(v), int(i));
        nameAction(doc(o), "Insert Named Style");
    };
    named.append = [namedList, namedValue](const CVScriptObject &o, const QVariant &v) {
        // Inserting at the current count appends, as for columns.
        namedList(o)->insertNamedStyleAtIndex(namedValue(v), namedList(o)->count());
        nameAction(doc(o), "Insert Named Style");
    };
    named.removeAtIndex = [namedList](const CVScriptObject &o, qsizetype i) {
        namedList(o)->removeNamedStyle(namedList(o)->namedStyleAtIndex(int(i)));
        nameAction(doc(o), "Remove Named Style");
    };
    named.replaceAtIndex = [namedList, namedValue](const CVScriptObject &o, const QVariant &v, qsizetype i) {
        VSNamedStyleList *list = namedList(o);
        list->removeNamedStyle(list->namedStyleAtIndex(int(i)));
        list->insertNamedStyleAtIndex(namedValue(v), int(i));
        nameAction(doc(o), "Replace Named Style");
    };
    c.elements.insert(QStringLiteral("namedStyles"), named);

    CVScriptClassDescription::Element levelStyles;
    levelStyles.list = [](const CVScriptObject &o) {
        QVariantList list;
        for (VSStyle *style : outlineOf(o)->rootItem()->childStyles())
            list << styleObject(style);
        return list;
    };
    levelStyles.atIndex = [](const CVScriptObject &o, qsizetype i) {
        // Script positions count from 0, but the root's styles count depth from 1, so index 0 asks
        // for the style of depth 1 and index 2 for that of depth 3.
        return styleObject(outlineOf(o)->rootItem()->styleForDepth(int(i) + 1));
    };
    c.elements.insert(QStringLiteral("scriptLevelStyles"), levelStyles);
    c.aliases.insert(QStringLiteral("levelStyles"), QStringLiteral("scriptLevelStyles"));

    CVScriptClassDescription::Element hoisted;
    // Has a list function but none for changes, so scripts can read the hoisted rows here and not
    // set them.
    hoisted.list = [](const CVScriptObject &o) {
        QVariantList list;
        for (CVItem *row : outlineOf(o)->hoistedItems())
            list << rowObject(row);
        return list;
    };
    c.elements.insert(QStringLiteral("scriptHoistedItems"), hoisted);

    CVScriptClassDescription::Element selectedRows;
    // The selection belongs to the window and not to the outline, so a document without an outline
    // view has an empty list instead of an error.
    selectedRows.list = [](const CVScriptObject &o) {
        QVariantList list;
        CVWindowController *controller = windowController(doc(o));
        if (CVOutlineView *view = controller ? controller->outlineView() : nullptr)
            for (CVOutlineRow *row : view->sortedSelectedRows())
                list << rowObject(static_cast<CVItem *>(row->item()));
        return list;
    };
    c.elements.insert(QStringLiteral("selectedRows"), selectedRows);
    CVScriptClassDescription::Element selectedColumns;
    selectedColumns.list = [](const CVScriptObject &o) {
        QVariantList list;
        CVWindowController *controller = windowController(doc(o));
        if (CVOutlineView *view = controller ? controller->outlineView() : nullptr)
            for (const auto &column : view->selectedColumns())
                list << columnObject(static_cast<CVColumn *>(column->identifier()));
        return list;
    };
    c.elements.insert(QStringLiteral("selectedColumns"), selectedColumns);

    // Leaves the setter empty, which makes the property read-only. Both helpers hold the
    // description by reference and are meant for use inside this function.
    auto ro = [&c](const char *key, CVScriptClassDescription::Getter get) {
        c.properties.insert(QLatin1String(key), {std::move(get), {}});
    };
    auto rw = [&c](const char *key, CVScriptClassDescription::Getter get, CVScriptClassDescription::Setter set) {
        c.properties.insert(QLatin1String(key), {std::move(get), std::move(set)});
    };
    ro("scriptIdentifier", [](const CVScriptObject &o) { return QVariant(scriptIdentifier(doc(o))); });
    c.aliases.insert(QStringLiteral("id"), QStringLiteral("scriptIdentifier"));
    ro("name", [](const CVScriptObject &o) { return QVariant(doc(o)->displayName()); });
    ro("topicColumn", [](const CVScriptObject &o) { return columnObject(outlineOf(o)->outlineColumn()); });
    ro("noteColumn", [](const CVScriptObject &o) { return columnObject(outlineOf(o)->noteColumn()); });
    rw("scriptStatusSortOrder",
       [](const CVScriptObject &o) { return QVariant(CVColumnScriptability::scriptSortOrder(outlineOf(o)->statusColumn())); },
       [](const CVScriptObject &o, const QVariant &v) { CVColumnScriptability::setScriptSortOrder(outlineOf(o)->statusColumn(), v); });
    // The setter changes the outline's existing style object and doesn't swap in another; a null
    // value clears what was set on it.
    rw("baseStyle", [](const CVScriptObject &o) { return styleObject(outlineOf(o)->baseStyle()); },
       [](const CVScriptObject &o, const QVariant &v) { _CVScriptSetStyle(outlineOf(o)->baseStyle(), v, QStringLiteral("the document's")); });
    rw("columnTitleStyle", [](const CVScriptObject &o) { return styleObject(outlineOf(o)->columnTitleStyle()); },
       [](const CVScriptObject &o, const QVariant &v) {
           _CVScriptSetStyle(outlineOf(o)->columnTitleStyle(), v, QStringLiteral("the column header"));
       });
    rw("backgroundColor", [](const CVScriptObject &o) { return colorValue(outlineOf(o)->backgroundColor()); },
       [](const CVScriptObject &o, const QVariant &v) {
           setColor(doc(o), v, "Background color must be a color, but got %1", "Set Background Color", &CVOutline::setBackgroundColor);
       });
    rw("alternateColor", [](const CVScriptObject &o) { return colorValue(outlineOf(o)->alternateColor()); },
       [](const CVScriptObject &o, const QVariant &v) {
           setColor(doc(o), v, "Alternate row color must be a color, but got %1", "Set Alternate Row Color",
                    &CVOutline::setAlternateColor);
       });
    rw("horizontalGridColor", [](const CVScriptObject &o) { return colorValue(outlineOf(o)->horizontalGridColor()); },
       [](const CVScriptObject &o, const QVariant &v) {
           setColor(doc(o), v, "Grid color must be a color, but got %1", "Set Horizontal Grid Color",
                    &CVOutline::setHorizontalGridColor);
       });
    rw("verticalGridColor", [](const CVScriptObject &o) { return colorValue(outlineOf(o)->verticalGridColor()); },
       [](const CVScriptObject &o, const QVariant &v) {
           setColor(doc(o), v, "Grid color must be a color, but got %1", "Set Vertical Grid Color",
                    &CVOutline::setVerticalGridColor);
       });
    rw("isStatusVisible", [](const CVScriptObject &o) { return QVariant(outlineOf(o)->editorState()->isStatusVisible()); },
       [](const CVScriptObject &o, const QVariant &v) { outlineOf(o)->editorState()->setIsStatusVisible(boolValue(v)); });
    rw("notesDisplayedInline",
       [](const CVScriptObject &o) {
           return QVariant(CVScriptCodes::toString(outlineOf(o)->editorState()->notesDisplayedInline() ? code("Ond1") : code("Ond2")));
       },
       [](const CVScriptObject &o, const QVariant &v) {
           // Checked against both known codes before anything is set. Without this, an unknown
           // code would count as "not inline" and quietly move the notes to a pane.
           const quint32 value = CVScriptCodes::fromVariant(v);
           if (value != code("Ond1") && value != code("Ond2"))
               platform::Exception::raise(CVScriptErrors::OperationNotSupportedForKeyException,
                                          platform::tr("Invalid note display type: '%1'. It is one of Ond1 (inline), "
                                                       "Ond2 (in a pane of their own).")
                                              .arg(CVScriptValues::describe(v)));
           outlineOf(o)->editorState()->setNotesDisplayedInline(value == code("Ond1"));
       });
    rw("foldedEditingEnabled", [](const CVScriptObject &o) { return QVariant(outlineOf(o)->editorState()->foldedEditingEnabled()); },
       [](const CVScriptObject &o, const QVariant &v) { outlineOf(o)->editorState()->setFoldedEditingEnabled(boolValue(v)); });
    rw("userPostponedSorting", [](const CVScriptObject &o) { return QVariant(outlineOf(o)->userPostponedSorting()); },
       [](const CVScriptObject &o, const QVariant &v) {
           // Converted once, before the change, because the value also picks the action name: undo
           // then says whether sorting was postponed or enabled.
           const bool flag = boolValue(v);
           outlineOf(o)->setUserPostponedSorting(flag);
           nameAction(doc(o), flag ? "Postpone Sorting" : "Enable Sorting");
       });
    rw("storeCompressed", [](const CVScriptObject &o) { return QVariant(outlineOf(o)->storeCompressed()); },
       [](const CVScriptObject &o, const QVariant &v) {
           const bool flag = boolValue(v);
           outlineOf(o)->setStoreCompressed(flag);
           nameAction(doc(o), flag ? "Store Compressed" : "Store Uncompressed");
       });
    rw("scriptSaveIdentifierEnabled", [](const CVScriptObject &o) { return QVariant(outlineOf(o)->saveIdentifierEnabled()); },
       [](const CVScriptObject &o, const QVariant &v) { outlineOf(o)->setSaveIdentifierEnabled(boolValue(v)); });
    ro("scriptSaveIdentifier", [](const CVScriptObject &o) {
        const QString identifier = outlineOf(o)->previousSaveIdentifier();
        // A document that has no identifier from an earlier save gives null, so scripts needn't
        // compare with an empty string.
        return identifier.isEmpty() ? CVScriptObject::null() : QVariant(identifier);
    });
    rw("scriptTitle",
       [](const CVScriptObject &o) {
           // Hands out the live title text and not a copied string: the proxy reads and writes the
           // outline's title, and the specifier tells scripts where that text belongs.
           return CVScriptText::wholeObject(titleProxy(doc(o)),
                                            objectSpecifier(doc(o)).appending(CVScriptSpecifier::plainStep(QStringLiteral("scriptTitle"))));
       },
       [](const CVScriptObject &o, const QVariant &v) { _documentTitleScriptProxy(doc(o))->setText(v); });
    c.aliases.insert(QStringLiteral("title"), QStringLiteral("scriptTitle"));
    ro("canUndo", [](const CVScriptObject &o) { return QVariant(doc(o)->undoManager()->canUndo()); });
    ro("canRedo", [](const CVScriptObject &o) { return QVariant(doc(o)->undoManager()->canRedo()); });
    rw("autosaveInterval", [](const CVScriptObject &o) { return QVariant(double(outlineOf(o)->autosaveInterval())); },
       [](const CVScriptObject &o, const QVariant &v) {
           if (!CVScriptValues::isNumber(v))
               platform::Exception::raise(platform::Exception::InvalidArgumentException, QStringLiteral("A number is needed"));
           const double seconds = v.toDouble();
           // Limited to the range from 0 to 31536000 seconds: -5 becomes 0 and 1e12 becomes
           // 31536000. A NaN fails the comparison with 0 and so also ends up as 0.
           outlineOf(o)->setAutosaveInterval(float(seconds > 0 ? std::min(seconds, 31536000.0) : 0.0));
       });
    // A window controller of any type counts here, whereas windowController() looks for the
    // outline's own type.
    ro("scriptIsVisible", [](const CVScriptObject &o) { return QVariant(!doc(o)->windowControllers().empty()); });
    ro("scriptIsEditable", [](const CVScriptObject &o) { return QVariant(outlineOf(o)->isEditable()); });
    ro("childrenAreSections", [](const CVScriptObject &) { return QVariant(true); });
    ro("hasChildren", [](const CVScriptObject &o) { return QVariant(outlineOf(o)->rootItem()->hasChildren()); });

    // Undo and redo take no arguments, so their handlers leave the command unused; the others read
    // their arguments from it, and save, print and close also report errors on it.
    c.commands.insert(QStringLiteral("undo"), [](const CVScriptObject &o, CVScriptCommand &) { return handleUndoCommand(doc(o)); });
    c.commands.insert(QStringLiteral("redo"), [](const CVScriptObject &o, CVScriptCommand &) { return handleRedoCommand(doc(o)); });
    c.commands.insert(QStringLiteral("export"),
                      [](const CVScriptObject &o, CVScriptCommand &command) { return handleExportScriptCommand(doc(o), command); });
    c.commands.insert(QStringLiteral("save"),
                      [](const CVScriptObject &o, CVScriptCommand &command) { return handleSaveScriptCommand(doc(o), command); });
    c.commands.insert(QStringLiteral("print"),
                      [](const CVScriptObject &o, CVScriptCommand &command) { return handlePrintScriptCommand(doc(o), command); });
    c.commands.insert(QStringLiteral("close"),
                      [](const CVScriptObject &o, CVScriptCommand &command) { return handleCloseScriptCommand(doc(o), command); });
}
