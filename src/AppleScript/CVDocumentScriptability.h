#pragma once

#include <optional>

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>

class CVDocument;
class CVScriptCommand;
class CVScriptSpecifier;
class CVTextStorageScriptProxy;
class CVWindowController;
class VSStyle;

// The document as scripts see it: its identity, its rows, columns and styles
// as elements, its settings as properties, its selection, and the undo,
// redo, replace and export commands. Per-document script state (identifier,
// specifier, title proxy) is kept beside the document, never in its file.
class CVDocumentScriptability {
public:
    static void registerClass();

    // Made on first request; a clash with another open document makes a new one.
    static QString scriptIdentifier(CVDocument *document);
    static QString identifierIfSet(const CVDocument *document);
    static CVScriptSpecifier objectSpecifier(CVDocument *document);
    static CVTextStorageScriptProxy *_documentTitleScriptProxy(CVDocument *document);
    static std::shared_ptr<CVTextStorageScriptProxy> titleProxy(CVDocument *document);

    static void addObjectsToPropertyWithKey(CVDocument *document, const QVariantList &objects, const QString &key);
    static void removeObjectsFromPropertyWithKey(CVDocument *document, const QVariantList &objects, const QString &key);
    static void selectObjectsExtending(CVDocument *document, const QVariantList &objects, bool extending);

    static QVariant handleUndoCommand(CVDocument *document);
    static QVariant handleRedoCommand(CVDocument *document);
    static QVariant handleExportScriptCommand(CVDocument *document, CVScriptCommand &command);
    static QVariant handleSaveScriptCommand(CVDocument *document, CVScriptCommand &command);
    // close: "Saving" is "yes" (save first, "SavingIn" a path for it),
    // "no" (changes are lost) or "ask" (the default): a script cannot answer
    // a question, so an edited document then stays open with an error.
    static QVariant handleCloseScriptCommand(CVDocument *document, CVScriptCommand &command);
    // print: to the default printer, with "Printer" to the printer of that
    // name (an error when there is none), or with "ToFile" to a PDF file at
    // that path (its folder must exist); no panel is shown.
    static QVariant handlePrintScriptCommand(CVDocument *document, CVScriptCommand &command);
    // Saves or refuses as close does, without closing; nothing on success,
    // else the error text (number in *number).
    static std::optional<QString> prepareToCloseScripted(CVDocument *document, const QString &saving,
                                                         const QString &savingIn, int *number);

    // The style rule every style property follows: nothing clears the
    // style's own values, a style is copied in, anything else is refused.
    static void _CVScriptSetStyle(VSStyle *style, const QVariant &value, const QString &description);

    static CVWindowController *windowController(CVDocument *document);
};
