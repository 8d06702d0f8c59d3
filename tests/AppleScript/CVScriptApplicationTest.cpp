/*
 * Runs the application's script commands and checks replies, script errors and the model behind
 * them. The helper run sends a command with a specifier, named arguments and a direct value, while
 * get and set work on properties; specifiers come from docSpec or an identifier. lastCommand holds
 * the latest command with its error and results, and so can keep a document alive: tests that
 * expect documents to be gone reset it first. Printer selector, preview runner, quit terminator,
 * default locale and the controller's window switch are shared settings, which the tests put back
 * after use.
 */
#include "ScriptTestSupport.h"

#include "AppleScript/CVApplicationScriptCommands.h"
#include "AppleScript/CVScriptService.h"
#include "Application/CVController.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Platform/AppKit/WindowController.h"
#include "XML/CVXSLPlugin.h"
#include "support/LogCapture.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QProgressDialog>
#include <QTimer>
#include <QTimeZone>
#include <QWidget>

#include <optional>

namespace {

using namespace scripttest;

class CVScriptApplication : public ScriptFixture {};

TEST_F(CVScriptApplication, DocumentsByNameAndTypes)
{
    Ref<CVDocument> a = openDocument();
    Ref<CVDocument> b = openDocument();
    // The two paths differ only in their folder, so the name "Plans.cv3" fits both documents.
    a->setFileName(path(QStringLiteral("x/Plans.cv3")));
    b->setFileName(path(QStringLiteral("y/Plans.cv3")));
    // With two documents of the same name, the specifier resolves to the one opened first.
    EXPECT_EQ(CVScriptObject::fromVariant(get(QStringLiteral("documents[name \"Plans.cv3\"]"))).as<CVDocument>(), a.get());
    EXPECT_EQ(run(QStringLiteral("count"), QStringLiteral("documents")).toLongLong(), 2);
    // An index past the end is an answer of false, not an error. Negative indexes count from the
    // end, so with two documents [-1] is the second.
    EXPECT_FALSE(run(QStringLiteral("exists"), QStringLiteral("documents[3]")).toBool());
    EXPECT_TRUE(run(QStringLiteral("exists"), QStringLiteral("documents[-1]")).toBool());

    bool nativeWritable = false;
    for (const QVariant &record : get(QStringLiteral("scriptWritableDocumentTypes")).toList()) {
        const QVariantMap map = record.toMap();
        EXPECT_FALSE(map.value(QStringLiteral("fileExtensions")).toStringList().isEmpty());
        // Other types may be writable too; this picks out the native one and requires "cv3" among
        // its extensions.
        if (map.value(QStringLiteral("documentType")).toString() == CVXMLDocumentType)
            nativeWritable = map.value(QStringLiteral("fileExtensions")).toStringList().contains(QStringLiteral("cv3"));
    }
    EXPECT_TRUE(nativeWritable);
}

TEST_F(CVScriptApplication, ScriptMadePluginsAreMutableAndBuiltInOnesAreNot)
{
    // Only a name is given. The checks below fix what the plug-in gets by itself: last place in
    // the list, export but not import, and the result format "xml".
    const QVariant made = run(QStringLiteral("make"), QString(),
                              {{QStringLiteral("new"), QStringLiteral("xsl transform")},
                               {QStringLiteral("withProperties"), QVariantMap{{QStringLiteral("name"), QStringLiteral("Mine")}}}});
    CVXSLPlugin *plugin = CVScriptObject::fromVariant(made).as<CVXSLPlugin>();
    ASSERT_TRUE(plugin);
    EXPECT_EQ(CVXSLPlugin::allPlugins().last(), plugin);
    EXPECT_TRUE(plugin->isUserPlugin());
    EXPECT_TRUE(plugin->isExportPlugin());
    EXPECT_FALSE(plugin->isImportPlugin());
    EXPECT_EQ(plugin->resultFormat(), QStringLiteral("xml"));
    // Addressed by identifier, so the specifier does not depend on the name that the script can
    // change.
    const QString p = QStringLiteral("xslTransforms[id \"%1\"]").arg(plugin->identifier());
    EXPECT_EQ(get(p + "/name").toString(), QStringLiteral("Mine"));

    run(QStringLiteral("setParameter"), p,
        {{QStringLiteral("ParameterName"), QStringLiteral("depth")}, {QStringLiteral("ParameterExpression"), QStringLiteral("3")}});
    EXPECT_EQ(run(QStringLiteral("getParameter"), p, {{QStringLiteral("ParameterName"), QStringLiteral("depth")}}).toString(),
              QStringLiteral("3"));
    // An empty expression takes the parameter away instead of storing an empty value, so no names
    // are left afterwards.
    run(QStringLiteral("setParameter"), p,
        {{QStringLiteral("ParameterName"), QStringLiteral("depth")}, {QStringLiteral("ParameterExpression"), QString()}});
    EXPECT_TRUE(plugin->parameterNames().isEmpty());
    EXPECT_EQ(failure([&] { set(p + "/name", 5); }), QStringLiteral("name must be a string"));

    // The default plug-in refuses changes first; its copy is editable and passes XML through.
    const QString builtin = QStringLiteral("xslTransforms[id \"%1\"]").arg(CVXSLPlugin::defaultExportPlugin()->identifier());
    // The value 5 is also of the wrong type, which gave "name must be a string" for the
    // script-made plug-in above. The other message here shows that the check for built-in plug-ins
    // comes before the check of the value.
    EXPECT_EQ(failure([&] { set(builtin + "/name", 5); }), QStringLiteral("Builtin plugins are immutable"));
    const QVariant copy = run(QStringLiteral("duplicate"), builtin);
    CVXSLPlugin *copied = CVScriptObject::fromVariant(copy).as<CVXSLPlugin>();
    ASSERT_TRUE(copied);
    EXPECT_TRUE(copied->isUserPlugin());
    // The copy needs an identifier of its own; with a shared one, the id specifier used below
    // could not tell it from the built-in plug-in.
    EXPECT_NE(copied->identifier(), CVXSLPlugin::defaultExportPlugin()->identifier());
    EXPECT_EQ(copied->processXML(QByteArray("<a/>")), QByteArray("<a/>"));
    set(QStringLiteral("xslTransforms[id \"%1\"]/name").arg(copied->identifier()), QStringLiteral("Copy"));
    EXPECT_EQ(copied->name(), QStringLiteral("Copy"));

    // Removing a plug-in by script only logs.
    LogCapture log;
    // Counted before the delete, since the plug-in is expected to stay in the list.
    const qsizetype count = CVXSLPlugin::allPlugins().size();
    run(QStringLiteral("delete"), p);
    EXPECT_EQ(CVXSLPlugin::allPlugins().size(), count);
    EXPECT_TRUE(log.contains(QStringLiteral("removeFromXslTransformsAtIndex:] not implemented")));
    // The delete command left the plug-in registered, so both plug-ins made here are taken out
    // directly; otherwise later tests would find them.
    CVXSLPlugin::unregisterPlugin(plugin);
    CVXSLPlugin::unregisterPlugin(copied);
}

TEST_F(CVScriptApplication, FormatTokensAndOptions)
{
    // Strings pass through and a map with dateFormat is replaced by the formatted current time. A
    // map without that key and the number 7 add nothing, so the reply is "Due " and the year.
    const QVariant text = run(QStringLiteral("formatTokens"), QString(), {},
                              QVariantList{QStringLiteral("Due "), QVariantMap{{QStringLiteral("dateFormat"), QStringLiteral("yyyy")}},
                                           QVariantMap{{QStringLiteral("other"), 1}}, 7});
    EXPECT_EQ(text.toString(), QStringLiteral("Due %1").arg(QDate::currentDate().year()));

    // Both forms of a format: a pattern, and the %-format of the action's menu.
    const QDateTime when(QDate(2026, 3, 7), QTime(9, 5));
    // A percent sign selects the second form. There "%%" is used up as one literal percent sign,
    // so "%%Y" gives "%Y" and not a percent sign followed by the year.
    const struct {
        const char *token;
        const char *expected;
    } formats[] = {{"yyyy-MM-dd", "2026-03-07"}, {"%Y-%m-%d", "2026-03-07"}, {"%d.%m. %H:%M", "07.03. 09:05"}, {"%%Y", "%Y"}};
    for (const auto &f : formats)
        EXPECT_EQ(CVApplicationScriptCommands::formatToken(QLatin1String(f.token), when), QLatin1String(f.expected)) << f.token;

    // The four date and time lengths each have a form of their own.
    const QLocale previousLocale;
    // The lengths follow the default locale, so it is fixed for these comparisons. The copy taken
    // just before holds the previous one, which is set again after the last comparison.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The values tell the fields apart: day 13 cannot be a month, 15 hours must turn into 3 PM,
    // and the 5 seconds show which forms include them.
    const QDateTime moment(QDate(2026, 12, 13), QTime(15, 4, 5), QTimeZone("UTC"));
    const struct {
        const char *token;
        const char *expected;
    } lengths[] = {{"short-date-format", "12/13/26"},      {"medium-date-format", "Dec 13, 2026"},
                   {"long-date-format", "December 13, 2026"}, {"full-date-format", "Sunday, December 13, 2026"},
                   {"short-time-format", "3:04 PM"},        {"medium-time-format", "3:04:05 PM"},
                   {"long-time-format", "3:04:05 PM UTC"}};
    for (const auto &f : lengths)
        EXPECT_EQ(CVApplicationScriptCommands::formatToken(QLatin1String(f.token), moment), QLatin1String(f.expected)) << f.token;
    // Long and full time differ in how they write the zone. Its name depends on the system's time
    // zone data, so the test compares the common beginning and requires the full form to be
    // longer, without fixing the text.
    const QDateTime inBerlin(QDate(2026, 12, 13), QTime(15, 4, 5), QTimeZone("Europe/Berlin"));
    const QString longTime = CVApplicationScriptCommands::formatToken(QStringLiteral("long-time-format"), inBerlin);
    const QString fullTime = CVApplicationScriptCommands::formatToken(QStringLiteral("full-time-format"), inBerlin);
    EXPECT_TRUE(fullTime.startsWith(QStringLiteral("3:04:05 PM ")) && fullTime.size() > longTime.size())
        << fullTime.toStdString() << " / " << longTime.toStdString();
    QLocale::setDefault(previousLocale);

    set(QStringLiteral("importedFilesShouldStoreCompressed"), false);
    // The switch belongs to the class and not to one document, so it is set to true again below
    // for the tests that follow.
    EXPECT_FALSE(CVDocument::importedFilesShouldStoreCompressed());
    set(QStringLiteral("importedFilesShouldStoreCompressed"), true);
}

TEST_F(CVScriptApplication, OpenWithResultsKeepsNullsUnlessSkipping)
{
    Ref<CVDocument> source = newDocument({QStringLiteral("saved")});
    ASSERT_TRUE(save(source.get(), path(QStringLiteral("a.cv3"))));
    ASSERT_TRUE(save(source.get(), path(QStringLiteral("b.cv3"))));
    // The middle path was never written, so opening it fails between two that succeed.
    const QVariantList paths{path(QStringLiteral("a.cv3")), path(QStringLiteral("noextension")), path(QStringLiteral("b.cv3"))};
    const QVariantMap hidden{{QStringLiteral("Properties"), QVariantMap{{QStringLiteral("visible"), false}}}};
    const QVariantList result = run(QStringLiteral("open"), QString(), hidden, paths).toList();
    // The replies keep the order and number of the paths: document, null, document. A script can
    // therefore match each reply to its path.
    ASSERT_EQ(result.size(), 3);
    EXPECT_TRUE(CVScriptObject::isObject(result[0]));
    EXPECT_TRUE(CVScriptObject::isNull(result[1]));
    QVariantMap skipping = hidden;
    skipping.insert(QStringLiteral("SkipErrors"), true);
    // With SkipErrors the failed path leaves no null behind and the list shrinks from three to
    // two, so positions no longer match the paths.
    EXPECT_EQ(run(QStringLiteral("open"), QString(), skipping, paths).toList().size(), 2);
}

// Scripts close what they open, with saving "yes", "no" or "ask"; they make
// new documents, and quit closes the rest before the application ends.
TEST_F(CVScriptApplication, CloseMakeAndQuit)
{
    platform::DocumentController *controller = platform::DocumentController::shared();
    const QVariantMap hidden{{QStringLiteral("Properties"), QVariantMap{{QStringLiteral("visible"), false}}}};
    // Looks at lastCommand when it is called, so it reports on the latest run. It must not be
    // called between lastCommand.reset() and the next run.
    const auto scriptError = [&] { return lastCommand->scriptErrorNumber(); };

    // A new, invisible untitled document.
    QVariant made = run(QStringLiteral("make"), QString(),
                              {{QStringLiteral("new"), QStringLiteral("document")},
                               {QStringLiteral("withProperties"), QVariantMap{{QStringLiteral("visible"), false}}}});
    // A weak reference watches the document without keeping it alive, so it can show later whether
    // closing really freed it.
    platform::WeakRef<CVDocument> untitled(CVScriptObject::fromVariant(made).as<CVDocument>());
    ASSERT_TRUE(untitled.get());
    EXPECT_TRUE(untitled.get()->windowControllers().empty());

    // A saved one, opened invisibly and changed.
    Ref<CVDocument> source = newDocument({QStringLiteral("saved")});
    ASSERT_TRUE(save(source.get(), path(QStringLiteral("a.cv3"))));
    source = nullptr;
    QVariantList opened = run(QStringLiteral("open"), QString(), hidden, QVariantList{path(QStringLiteral("a.cv3"))}).toList();
    ASSERT_EQ(opened.size(), 1);
    platform::WeakRef<CVDocument> document(CVScriptObject::fromVariant(opened[0]).as<CVDocument>());
    ASSERT_TRUE(document.get());
    const QString d = docSpec(document.get());
    set(d + "/rows[1]/topic", QStringLiteral("changed"));
    // These are the untitled document and the one opened from a.cv3.
    EXPECT_EQ(controller->documents().size(), 2u);

    // "ask" (the default) cannot ask a script: the edited document stays open and says why.
    run(QStringLiteral("close"), d);
    EXPECT_NE(scriptError(), 0);
    EXPECT_TRUE(lastCommand->scriptErrorString().contains(QStringLiteral("unsaved changes")));
    // An unknown word for saving is refused as a wrong type before anything is closed, so both
    // documents remain and d can be used again.
    run(QStringLiteral("close"), d, {{QStringLiteral("Saving"), QStringLiteral("maybe")}});
    EXPECT_EQ(scriptError(), CVScriptErrors::WrongType);
    EXPECT_EQ(controller->documents().size(), 2u);

    // "yes" saves first; "no" drops the changes. Both documents are gone afterwards.
    run(QStringLiteral("close"), d, {{QStringLiteral("Saving"), QStringLiteral("yes")}});
    EXPECT_EQ(scriptError(), 0) << qPrintable(lastCommand->scriptErrorString());
    run(QStringLiteral("close"), docSpec(untitled.get()), {{QStringLiteral("Saving"), QStringLiteral("no")}});
    EXPECT_EQ(scriptError(), 0) << qPrintable(lastCommand->scriptErrorString());
    // What the script still holds (its last results) goes, as a request's values do.
    lastCommand.reset();
    made = QVariant();
    opened.clear();
    // An empty list shows only that the controller has let go. The weak references below also
    // catch a document that something else still owns.
    EXPECT_TRUE(controller->documents().empty());
    EXPECT_FALSE(document.get()) << "a closed document is still held";
    EXPECT_FALSE(untitled.get()) << "a closed document is still held";
    // The earlier document is gone, so "changed" can come only from the file, which proves that
    // closing with "yes" wrote the edit.
    const QVariantList again = run(QStringLiteral("open"), QString(), hidden, QVariantList{path(QStringLiteral("a.cv3"))}).toList();
    ASSERT_EQ(again.size(), 1);
    EXPECT_EQ(get(docSpec(CVScriptObject::fromVariant(again[0]).as<CVDocument>()) + "/rows[1]/topic").toString(),
              QStringLiteral("changed"));

    // print: to a PDF file the script names; nothing else is printed or shown.
    const QString printed = docSpec(CVScriptObject::fromVariant(again[0]).as<CVDocument>());
    run(QStringLiteral("print"), printed, {{QStringLiteral("ToFile"), path(QStringLiteral("Plan.pdf"))}});
    EXPECT_EQ(scriptError(), 0) << qPrintable(lastCommand->scriptErrorString());
    QFile pdf(path(QStringLiteral("Plan.pdf")));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    // A PDF file starts with these five bytes, so this tells real output from an empty or
    // unrelated file.
    EXPECT_TRUE(pdf.read(5) == "%PDF-");
    // A relative path, a folder that does not exist and a printer name that matches nothing are
    // refused with the same general error.
    for (const QVariantMap &bad : {QVariantMap{{QStringLiteral("ToFile"), QStringLiteral("relative.pdf")}},
                                   QVariantMap{{QStringLiteral("ToFile"), path(QStringLiteral("no/such/folder/x.pdf"))}},
                                   QVariantMap{{QStringLiteral("Printer"), QStringLiteral("Office")}}}) {
        run(QStringLiteral("print"), printed, bad);
        EXPECT_EQ(scriptError(), CVScriptErrors::GenericError);
    }

    // quit: an edited document stops "ask"; "no" closes everything, then the application ends.
    int ended = 0;
    // Stands in for ending the process, which would take the test run with it, and counts how
    // often that is asked for.
    CVQuitScriptCommand::setTerminator([&] { ++ended; });
    set(docSpec(CVScriptObject::fromVariant(again[0]).as<CVDocument>()) + "/rows[1]/topic", QStringLiteral("again"));
    run(QStringLiteral("quit"), QString());
    // No Saving argument means "ask", and the row edited just before makes the document unsaved.
    // The quit fails and the document stays open.
    EXPECT_NE(scriptError(), 0);
    EXPECT_EQ(controller->documents().size(), 1u);
    run(QStringLiteral("quit"), QString(), {{QStringLiteral("Saving"), QStringLiteral("no")}});
    EXPECT_EQ(scriptError(), 0);
    EXPECT_TRUE(controller->documents().empty());
    EXPECT_EQ(ended, 0) << "the reply goes before the application ends";
    // Ending is left to the event loop: the counter is still 0 when the command returns and
    // becomes 1 once the pending events are handled.
    QCoreApplication::processEvents();
    EXPECT_EQ(ended, 1);
    // The hook refers to the local counter, so it is removed before the counter goes out of scope.
    CVQuitScriptCommand::setTerminator(nullptr);
}

// print with "Printer": the printer of that name, or an error that names it
// when there is none; nothing is printed then.
TEST_F(CVScriptApplication, PrintGoesToTheNamedPrinterOrSaysThereIsNone)
{
    Ref<CVDocument> doc = openDocument({QStringLiteral("first row")});
    const QString d = docSpec(doc.get());
    const auto scriptError = [&] { return lastCommand->scriptErrorNumber(); };

    // The system's own printers.
    const QString missing = QStringLiteral("No Such Printer 7f3a");
    // The test rests on this name being unknown to the system, so that is made certain before
    // anything is printed to it.
    ASSERT_FALSE(QPrinterInfo::availablePrinterNames().contains(missing));
    run(QStringLiteral("print"), d, {{QStringLiteral("Printer"), missing}});
    EXPECT_EQ(scriptError(), CVScriptErrors::GenericError);
    EXPECT_EQ(lastCommand->scriptErrorString(), QStringLiteral("There is no printer named \u201cNo Such Printer 7f3a\u201d."));
    QPrinter unchosen;
    EXPECT_FALSE(CVDocument::selectSystemPrinter(unchosen, missing));
    // Goes over whatever printers the machine has; where there are none, the loop checks nothing
    // and the test still passes.
    for (const QString &name : QPrinterInfo::availablePrinterNames()) {
        QPrinter printer;
        EXPECT_TRUE(CVDocument::selectSystemPrinter(printer, name)) << qPrintable(name);
        EXPECT_EQ(printer.printerName(), name);
    }

    // Printers as a selector sees them: "Office" takes the job (into a PDF
    // file standing in for its queue); "Home" does not exist.
    QStringList asked;
    const QString office = path(QStringLiteral("office.pdf"));
    // Takes the place of the system lookup. Returning false means that no such printer exists;
    // returning true means that the QPrinter is set up, here to write a PDF file instead of
    // reaching a queue.
    CVDocument::setPrinterSelector([&](QPrinter &printer, const QString &name) {
        asked << name;
        if (name != QLatin1String("Office"))
            return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(office);
        return true;
    });
    run(QStringLiteral("print"), d, {{QStringLiteral("Printer"), QStringLiteral("Office")}});
    EXPECT_EQ(scriptError(), 0) << qPrintable(lastCommand->scriptErrorString());
    QFile printed(office);
    ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
    EXPECT_TRUE(printed.read(5) == "%PDF-");
    run(QStringLiteral("print"), d, {{QStringLiteral("Printer"), QStringLiteral("Home")}});
    EXPECT_EQ(scriptError(), CVScriptErrors::GenericError);
    EXPECT_EQ(lastCommand->scriptErrorString(), QStringLiteral("There is no printer named \u201cHome\u201d."));
    // The selector was asked once per command and in order, so a name it turns down is not tried a
    // second time.
    EXPECT_EQ(asked, QStringList({QStringLiteral("Office"), QStringLiteral("Home")}));
    EXPECT_TRUE(doc->windowControllers().empty()) << "the window made to print stays behind";

    // A name that is not a name, or a printer and a file at once: refused before any printer is asked.
    for (const QVariantMap &bad : {QVariantMap{{QStringLiteral("Printer"), 5}}, QVariantMap{{QStringLiteral("Printer"), QString()}},
                                   QVariantMap{{QStringLiteral("Printer"), QStringLiteral("Office")},
                                               {QStringLiteral("ToFile"), path(QStringLiteral("both.pdf"))}}}) {
        // The number, the empty name and the printer given together with a file are errors in the
        // arguments themselves.
        run(QStringLiteral("print"), d, bad);
        EXPECT_EQ(scriptError(), CVScriptErrors::GenericError);
    }
    // Still the two names from before: the selector was not called for the refused commands, not
    // even for "Office", which it would have accepted.
    EXPECT_EQ(asked.size(), 2);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("both.pdf"))));
    // The selector refers to locals of this test, so it must not stay installed after they are
    // gone.
    CVDocument::setPrinterSelector(nullptr);
}

// A print from the print dialog lets the windows answer between its pages.
// A script command that comes then must not change the outline under the
// pages being drawn: it is told Corvel is busy, and runs once the print is done.
TEST_F(CVScriptApplication, ACommandWhilePagesArePrintedIsToldCorvelIsBusy)
{
    // The 420 rows fill enough pages for the progress panel to reach 2 while pages are still being
    // drawn.
    QStringList rows;
    for (int i = 1; i <= 420; ++i)
        rows << QStringLiteral("Row %1").arg(i);
    Ref<CVDocument> doc = openDocument(rows);
    const QString d = docSpec(doc.get());
    const QString pdf = path(QStringLiteral("printed.pdf"));
    std::optional<CVScriptService::Reply> during;
    // Runs in place of showing the preview dialog. A failed assertion in here leaves only this
    // function and not the test; during then stays empty, and the check after the print fails as
    // well.
    CVDocument::setPrintPreviewRunner([&](QDialog *shown) {
        auto *dialog = qobject_cast<QPrintPreviewDialog *>(shown);
        ASSERT_NE(dialog, nullptr);
        auto *preview = dialog->findChild<QPrintPreviewWidget *>();
        ASSERT_NE(preview, nullptr);
        dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
        dialog->printer()->setOutputFileName(pdf);
        // With an interval of 0 the timer fires whenever events are handled. It is started before
        // the print, so it fires when the print lets events through between pages.
        QTimer watching;
        watching.setInterval(0);
        QObject::connect(&watching, &QTimer::timeout, &watching, [&] {
            // Waits until the print's own progress panel is the active modal window and has
            // reached 2, which places the command in the middle of the drawing and not before it.
            auto *panel = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget());
            if (!panel || panel->objectName() != QLatin1String("PrintProgressPanel") || panel->value() < 2)
                return;
            // Stopped before the command is sent, so that a further timeout cannot send it a
            // second time and replace the reply under test.
            watching.stop();
            during = CVScriptService::evaluate(QStringLiteral("delete"), d + QStringLiteral("/rows"), QByteArray());
        });
        watching.start();
        preview->print();
        dialog->accept();
    });
    // Returns after the runner has finished, so during already holds the reply when it is checked.
    const bool printed = doc->printShowingPrintPanel(true);
    CVDocument::setPrintPreviewRunner(nullptr);
    ASSERT_TRUE(during.has_value()) << "no command came while the pages were drawn";
    EXPECT_FALSE(during->ok);
    EXPECT_EQ(during->errorNumber, CVScriptErrors::Busy);
    EXPECT_EQ(during->errorMessage, QStringLiteral("Corvel is busy printing. Try again when it has finished."));
    EXPECT_TRUE(printed);
    // The refused delete is dropped, not put off: after the print has ended the 420 rows are still
    // there.
    EXPECT_EQ(doc->outline()->rootItem()->children().size(), 420u);
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // This marker closes a PDF file, so its presence shows that the print went on to its end after
    // the refused command.
    EXPECT_TRUE(file.readAll().contains("%%EOF"));

    // The same command now succeeds and empties the outline, so the busy state ended with the
    // print.
    const CVScriptService::Reply after = CVScriptService::evaluate(QStringLiteral("delete"), d + QStringLiteral("/rows"), QByteArray());
    EXPECT_TRUE(after.ok) << qPrintable(after.errorMessage);
    EXPECT_EQ(doc->outline()->rootItem()->children().size(), 0u);
}

// With windows made as in the application, a document made or opened with
// "visible": false has none at all; a script edits, saves and closes it all
// the same, and opening it to be seen gives it its window.
TEST_F(CVScriptApplication, InvisibleDocumentsHaveNoWindowUntilShown)
{
    platform::DocumentController *controller = platform::DocumentController::shared();
    controller->setShouldCreateUI(true);
    // Switches windows off again from a destructor, so that this also happens when a fatal
    // assertion leaves the test early.
    struct NoWindowsAfter {
        platform::DocumentController *controller;
        ~NoWindowsAfter() { controller->setShouldCreateUI(false); }
    } restore{controller};
    const auto scriptError = [&] { return lastCommand->scriptErrorNumber(); };
    const QVariantMap hidden{{QStringLiteral("Properties"), QVariantMap{{QStringLiteral("visible"), false}}}};

    QVariant made = run(QStringLiteral("make"), QString(),
                        {{QStringLiteral("new"), QStringLiteral("document")},
                         {QStringLiteral("withProperties"), QVariantMap{{QStringLiteral("visible"), false}}}});
    platform::WeakRef<CVDocument> document(CVScriptObject::fromVariant(made).as<CVDocument>());
    ASSERT_TRUE(document.get());
    EXPECT_TRUE(document.get()->windowControllers().empty());
    const QString d = docSpec(document.get());
    EXPECT_EQ(get(d + "/scriptIsVisible"), QVariant(false));

    run(QStringLiteral("make"), QString(),
        {{QStringLiteral("new"), QStringLiteral("row")},
         {QStringLiteral("at"), location(CVScriptLocation::Position::End, d + "/children")},
         {QStringLiteral("withProperties"), QVariantMap{{QStringLiteral("scriptTopic"), QStringLiteral("unseen work")}}}});
    EXPECT_EQ(scriptError(), 0) << qPrintable(lastCommand->scriptErrorString());
    set(d + "/storeCompressed", false);
    const QString file = path(QStringLiteral("Unseen.cv3"));
    run(QStringLiteral("save"), d, {{QStringLiteral("In"), file}});
    EXPECT_EQ(scriptError(), 0) << qPrintable(lastCommand->scriptErrorString());
    // Neither the edit nor the save may bring up a window for a document that was made invisible.
    EXPECT_TRUE(document.get()->windowControllers().empty());
    // What was written: the file, or every file of the package it became.
    const auto written = [&file] {
        QByteArray all;
        QStringList files{file};
        if (QFileInfo(file).isDir()) {
            files.clear();
            for (QDirIterator it(file, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
                files << it.next();
        }
        // Reads from disk on every call, so the same function can check the later save too. The
        // order of a package's files does not matter for finding a phrase that lies within one of
        // them.
        for (const QString &one : files) {
            QFile f(one);
            if (f.open(QIODevice::ReadOnly))
                all += f.readAll();
        }
        return all;
    };
    // The phrase can be found as plain bytes because storeCompressed was set to false before
    // saving.
    EXPECT_TRUE(written().contains("unseen work"));

    // Asked for again without display it stays windowless; to be seen, it gets its window.
    QVariantList again = run(QStringLiteral("open"), QString(), hidden, QVariantList{file}).toList();
    ASSERT_EQ(again.size(), 1);
    // Opening a file that is already open returns the document in memory and does not load a
    // second one.
    EXPECT_EQ(CVScriptObject::fromVariant(again[0]).as<CVDocument>(), document.get());
    EXPECT_TRUE(document.get()->windowControllers().empty());
    // Without the Properties argument the document is to be seen, so this request adds the window
    // that the hidden one left out.
    again = run(QStringLiteral("open"), QString(), {}, QVariantList{file}).toList();
    ASSERT_EQ(again.size(), 1);
    EXPECT_EQ(CVScriptObject::fromVariant(again[0]).as<CVDocument>(), document.get());
    // Fatal, because the next line takes the first window controller, which an empty list does not
    // have.
    ASSERT_EQ(document.get()->windowControllers().size(), 1u);
    EXPECT_TRUE(document.get()->windowControllers().front()->window()->isVisible());
    EXPECT_EQ(get(d + "/scriptIsVisible"), QVariant(true));
    run(QStringLiteral("close"), d, {{QStringLiteral("Saving"), QStringLiteral("no")}});
    EXPECT_EQ(scriptError(), 0) << qPrintable(lastCommand->scriptErrorString());

    // A file opened invisibly: no window either, and it closes with saving.
    QVariantList opened = run(QStringLiteral("open"), QString(), hidden, QVariantList{file}).toList();
    ASSERT_EQ(opened.size(), 1);
    // A second weak reference is needed: the first document was closed above, and this open loads
    // a new one from the file.
    platform::WeakRef<CVDocument> reopened(CVScriptObject::fromVariant(opened[0]).as<CVDocument>());
    ASSERT_TRUE(reopened.get());
    EXPECT_TRUE(reopened.get()->windowControllers().empty());
    const QString r = docSpec(reopened.get());
    set(r + "/rows[1]/topic", QStringLiteral("seen by a script"));
    // The change is looked for on disk at the end of the test, once the document itself is gone.
    run(QStringLiteral("close"), r, {{QStringLiteral("Saving"), QStringLiteral("yes")}});
    EXPECT_EQ(scriptError(), 0) << qPrintable(lastCommand->scriptErrorString());

    // Made to be seen (the default), a document has its window from the start.
    const QVariant shown = run(QStringLiteral("make"), QString(), {{QStringLiteral("new"), QStringLiteral("document")}});
    CVDocument *visible = CVScriptObject::fromVariant(shown).as<CVDocument>();
    ASSERT_TRUE(visible);
    EXPECT_EQ(visible->windowControllers().size(), 1u);
    EXPECT_EQ(get(docSpec(visible) + "/scriptIsVisible"), QVariant(true));
    run(QStringLiteral("close"), docSpec(visible), {{QStringLiteral("Saving"), QStringLiteral("no")}});

    // The last command and these variants can still own documents, so they are emptied before the
    // test asks whether any are left.
    lastCommand.reset();
    made = QVariant();
    again.clear();
    opened.clear();
    EXPECT_TRUE(controller->documents().empty());
    EXPECT_FALSE(document.get()) << "a closed document is still held";
    EXPECT_FALSE(reopened.get()) << "a closed document is still held";
    // Proves that closing with "yes" also saves a document that never had a window.
    EXPECT_TRUE(written().contains("seen by a script"));
}

} // namespace

namespace {

// Toggle AppleScript Debugging takes effect at the next start: the scripting
// service made then logs every request and how it ended.
TEST_F(CVScriptApplication, ScriptingDebuggingLogsEveryRequestOfTheNextService)
{
    Ref<CVDocument> doc = openDocument();
    CVController controller;
    LogCapture log;
    {
        // Lives only in this block. It is made before the switch is changed, so it keeps the old
        // setting for its whole life.
        CVScriptService running;
        CVScriptService::evaluate(QStringLiteral("get"), QStringLiteral("documents/name"), QByteArray());
        controller.toggleAppleScriptDebugging(nullptr);
        // Sent after the switch, yet still not logged: the service takes its level when it is
        // made, not at every request.
        CVScriptService::evaluate(QStringLiteral("get"), QStringLiteral("documents/name"), QByteArray());
    }
    EXPECT_TRUE(log.contains(QStringLiteral("NSScriptingDebugLogLevel set to 1 (restart to take effect)")));
    // Covers both requests above, the one before the switch and the one after it.
    EXPECT_FALSE(log.contains(QStringLiteral("Script command \"get\""))) << qPrintable(log.joined());

    // The next start.
    CVScriptService next;
    // Made after the switch, this service has picked up the stored level 1.
    EXPECT_EQ(CVScriptService::debugLogLevel(), 1);
    CVScriptService::evaluate(QStringLiteral("get"), QStringLiteral("documents/name"), QByteArray());
    // Only one document is open, so index 99 fails. That gives the log a failed request next to
    // the successful one.
    CVScriptService::evaluate(QStringLiteral("get"), QStringLiteral("documents[99]/name"), QByteArray());
    EXPECT_TRUE(log.contains(QStringLiteral("Script command \"get\" to \"documents/name\""))) << qPrintable(log.joined());
    EXPECT_TRUE(log.contains(QStringLiteral("Script command \"get\" done")));
    EXPECT_TRUE(log.contains(QStringLiteral("Script command \"get\" failed: "))) << qPrintable(log.joined());

    // The second switch stores 0 again, and a new service has to be made for it to count. This
    // leaves logging off for the tests that follow.
    controller.toggleAppleScriptDebugging(nullptr);
    CVScriptService quiet;
    EXPECT_EQ(CVScriptService::debugLogLevel(), 0);
}

} // namespace
