// cvprintsample OUT.cv3 [OUT.pdf]: writes a sample outline to look at
// printing with (page headers and footers holding the document title, the
// page number and count and the print time; a few checked rows, a checkbox
// column and a note),
// and prints it to OUT.pdf when given. A developer's tool; not installed.
#include "Application/CVDocument.h"
#include "Application/CVDocumentTypes.h"
#include "Model/Attachments/CVVariableTextAttachment.h"
#include "Model/CVColumn.h"
#include "Model/CVColumnType.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVOutlineStyle.h"
#include "Model/CVPageAdornment.h"
#include "Model/CVTextStorage.h"
#include "Model/CVVariableIdentifiers.h"
#include "Platform/Foundation/UndoManager.h"

#include <QApplication>

#include <cstdio>

using platform::Ref;

namespace {
// Joins the parts in order into one styled text, appending each by replacing an empty range at the
// current end. A part that begins with "CV" is taken as a variable identifier and becomes that
// variable's attachment text; anything else is added as it stands, so plain text passed here must
// not begin with those two letters. In the page footer, "Page " and " of " go in as text and the
// identifier after each as a variable.
Ref<CVTextStorage> variables(CVDocument *doc, const QList<QVariant> &parts)
{
    VSStyle *base = doc->outline()->baseStyle();
    auto text = platform::make<CVTextStorage>(QString(), base, nullptr);
    for (const QVariant &part : parts) {
        const QString string = part.toString();
        if (string.startsWith(QStringLiteral("CV"))) {
            Ref<CVTextStorage> one = CVVariableTextAttachment::createTextStorageWithVariableIdentifierDocument(string, doc, base);
            text->replaceCharactersInRangeWithAttributedString({text->length(), 0}, one->attributedString());
        } else {
            text->replaceCharactersInRangeWithString({text->length(), 0}, string);
        }
    }
    return text;
}

// The returned pointer owns nothing: once the local reference is gone, the row lives only through
// the outline, so use it only while doc is alive.
CVItem *addRow(CVDocument *doc, CVItem *parent, const QString &title, bool checked = false)
{
    CVOutline *outline = doc->outline();
    Ref<CVItem> row = outline->newItem();
    parent->addChildItem(row.get());
    row->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(title)), outline->outlineColumn());
    if (checked)
        row->setStateInColumn(2, outline->statusColumn());
    return row.get();
}
} // namespace

int main(int argc, char **argv)
{
    // Qt takes the options it knows out of argc, so the count check below sees the tool's own
    // arguments.
    QApplication app(argc, argv);
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: cvprintsample OUT.cv3 [OUT.pdf]\n");
        return 1;
    }
    auto doc = platform::make<CVDocument>();
    doc->setFileType(CVXMLDocumentType);
    CVOutline *outline = doc->outline();
    // Declared after doc, so it is destroyed first, while the undo manager it refers to still
    // exists.
    platform::UndoManager::DisabledRegistration off(doc->undoManager());
    outline->setOutlineTitle(QStringLiteral("Summer holiday"));
    auto cost = platform::make<CVColumn>(CVNumberColumnType, outline, QString());
    cost->setTitle(QStringLiteral("Cost"));
    outline->addColumn(cost.get());
    auto booked = platform::make<CVColumn>(CVCheckboxColumnType, outline, QString());
    booked->setTitle(QStringLiteral("Booked"));
    outline->addColumn(booked.get());
    const char *sections[] = {"Travel", "Lodging", "Packing", "Things to see", "Budget"};
    for (const char *section : sections) {
        CVItem *row = addRow(doc.get(), outline->rootItem(), QString::fromLatin1(section));
        row->setIsExpanded(true);
        for (int i = 1; i <= 9; ++i) {
            // Items 3, 6 and 9 of each section get the status check; the odd items get a checked
            // Booked box, so items 3 and 9 show both.
            CVItem *item = addRow(doc.get(), row, QStringLiteral("%1 item %2").arg(QString::fromLatin1(section)).arg(i), i % 3 == 0);
            item->setStateInColumn(i % 2 ? 2 : 0, booked.get());
        }
    }
    // The headers and footers are set on this local object and reach the outline only through
    // setPageAdornment below.
    CVPageAdornment adornment = outline->pageAdornment();
    using A = CVPageAdornment;
    adornment.setValueOfTypeAtLocationPageIdentifier(variables(doc.get(), {CVDocumentTitleVariableIdentifier}).get(),
                                                     A::HeadersIdentifier, A::LeftHeaderFooterName, A::MasterPagePageIdentifier);
    adornment.setValueOfTypeAtLocationPageIdentifier(variables(doc.get(), {CVPrintJobTimestampVariableIdentifier}).get(),
                                                     A::HeadersIdentifier, A::RightHeaderFooterName, A::MasterPagePageIdentifier);
    adornment.setValueOfTypeAtLocationPageIdentifier(
        variables(doc.get(), {QStringLiteral("Page "), CVPageNumberVariableIdentifier, QStringLiteral(" of "),
                              CVPageCountVariableIdentifier})
            .get(),
        A::FootersIdentifier, A::CenterHeaderFooterName, A::MasterPagePageIdentifier);
    outline->setPageAdornment(adornment);

    const QString out = QString::fromLocal8Bit(argv[1]);
    bool saved = false;
    // The result comes through the callback, which must have run by the time saveToFile returns;
    // if it has not, saved is still false and the save counts as failed.
    doc->saveToFile(out, platform::Document::SaveOperationPlain, [&](platform::Document *, bool ok) { saved = ok; });
    if (!saved) {
        std::fprintf(stderr, "cvprintsample: cannot write %s\n", argv[1]);
        return 1;
    }
    // Printing follows the save, so a failed print still leaves OUT.cv3 written.
    if (argc == 3 && !doc->printShowingPrintPanel(false, QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "cvprintsample: cannot print to %s\n", argv[2]);
        return 1;
    }
    doc->close();
    return 0;
}
