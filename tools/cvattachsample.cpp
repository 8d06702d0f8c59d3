// cvattachsample OUT.cv3 [--tags]: writes a small outline whose rows hold an embedded
// file, a linked file (written beside OUT), a web link and an embedded PDF
// picture, for looking at attachments in a real window; --tags saves it
// showing attachments as tags.
// A developer's tool; not installed.
#include "Application/CVDocument.h"
#include "Application/CVDocumentTypes.h"
#include "Attachments/CVAttachmentsSetUp.h"
#include "Model/Attachments/CVTextAttachment.h"
#include "Model/CVEditorState.h"
#include "Model/CVItem.h"
#include "Model/CVObjectValue.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"
#include "Platform/AppKit/DocumentController.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/UndoManager.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>

#include <cstdio>

using platform::Ref;

namespace {

// Builds an outline document of five rows in memory and saves it without showing a window. main
// first registers the native document type with a shared controller whose UI is turned off and
// installs the attachment support, then creates the document. Each row goes through addRow, which
// adds a new item under the root and gives it a text made of a lead, an optional attachment and an
// optional tail. The undo actions are removed just before saving, and the exit code reports
// whether the save succeeded.
void addRow(CVDocument *doc, const QString &text, const Ref<CVTextAttachment> &attachment, const QString &after = {})
{
    CVOutline *outline = doc->outline();
    Ref<CVItem> item = outline->newItem();
    outline->rootItem()->addChildItem(item.get());
    auto storage = platform::make<CVTextStorage>(text);
    // The attachment goes at the end of the lead text: "Read the " has 9 characters, so its index
    // is 9. A null attachment leaves plain text.
    if (attachment)
        storage->insertAttachmentCharacterIndex(attachment.get(), storage->length());
    // The length is read again, now after the attachment was inserted, so the tail follows it. The
    // range is empty, so nothing is replaced.
    if (!after.isEmpty())
        storage->replaceCharactersInRangeWithString(platform::Range(storage->length(), 0), after);
    item->setValueForColumn(CVObjectValue(storage), outline->outlineColumn());
}

// A small floor plan as a one-page PDF (vector drawing).
QByteArray floorPlan()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QSizeF(160, 90), QPageSize::Point));
    writer.setPageMargins(QMarginsF());
    // At 72 dots per inch one painter unit is one point, so the coordinates below span the 160 by
    // 90 page exactly. At the writer's default of 1200, the 160 units would cover only 9.6 points.
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.fillRect(QRectF(0, 0, 160, 90), QColor(250, 246, 235));
    painter.setPen(QPen(Qt::black, 2));
    painter.drawRect(QRectF(5, 5, 150, 80));
    painter.drawLine(QPointF(80, 5), QPointF(80, 60));
    painter.drawLine(QPointF(5, 50), QPointF(60, 50));
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    painter.drawText(QRectF(5, 5, 75, 45), Qt::AlignCenter, QStringLiteral("Kitchen"));
    painter.drawText(QRectF(80, 5, 75, 55), Qt::AlignCenter, QStringLiteral("Living"));
    // Ending the painter completes the PDF. It must happen before bytes is returned, since the
    // destructors run too late for that.
    painter.end();
    return bytes;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Any third argument other than --tags leaves this false and leads to the usage message.
    const bool tags = argc == 3 && QByteArray(argv[2]) == "--tags";
    if (argc != 2 && !tags) {
        std::fprintf(stderr, "usage: cvattachsample OUT.cv3 [--tags]\n");
        return 1;
    }
    // Made absolute so that the folder for the linked file can be derived from it.
    const QString out = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    auto *controller = new platform::DocumentController;
    controller->setShouldCreateUI(false);
    platform::DocumentType type;
    type.name = CVXMLDocumentType;
    type.extensions = {QStringLiteral("cv3")};
    type.isNative = true;
    type.isPackage = true;
    type.factory = [] { return Ref<platform::Document>(platform::make<CVDocument>()); };
    controller->registerDocumentType(type);
    platform::DocumentController::setShared(controller);
    CVAttachmentsSetUp::install();

    auto doc = platform::make<CVDocument>();
    doc->setFileType(CVXMLDocumentType);
    auto report = platform::FileWrapper::createRegularFileWithContents("Sales rose in every region.\n");
    report->setPreferredFilename(QStringLiteral("Quarterly report.txt"));
    addRow(doc.get(), QStringLiteral("Read the "), CVTextAttachment::createWithFileWrapperDocument(report, doc.get()),
           QStringLiteral(" before Monday"));
    const QString linkedPath = QFileInfo(out).absoluteDir().filePath(QStringLiteral("Budget.csv"));
    QFile linked(linkedPath);
    // Budget.csv beside the output is replaced if it exists. It is written before the attachment
    // is made from its path.
    if (linked.open(QIODevice::WriteOnly | QIODevice::Truncate))
        linked.write("region,amount\nnorth,12\n");
    linked.close();
    addRow(doc.get(), QStringLiteral("Numbers: "), CVTextAttachment::createWithURLDocument(QUrl::fromLocalFile(linkedPath), doc.get()));
    addRow(doc.get(), QStringLiteral("Project site "),
           CVTextAttachment::createWithURLDocument(QUrl(QStringLiteral("https://example.com/plans")), doc.get()));
    auto plan = platform::FileWrapper::createRegularFileWithContents(floorPlan());
    plan->setPreferredFilename(QStringLiteral("Floor plan.pdf"));
    addRow(doc.get(), QStringLiteral("Floor plan "), CVTextAttachment::createWithFileWrapperDocument(plan, doc.get()));
    addRow(doc.get(), QStringLiteral("A row without attachments"), {});
    // The setting is written either way, so without --tags it is explicitly off. With no editor
    // state the option has no effect.
    if (CVEditorState *state = doc->outline()->editorState())
        state->setShowsAttachmentTags(tags);
    doc->undoManager()->removeAllActions();

    // Starts as false and is tested as soon as saveToFile returns, so a callback that has not run
    // by then counts as a failure.
    bool ok = false;
    doc->saveToFile(out, platform::Document::SaveOperationPlain, [&](platform::Document *, bool success) { ok = success; });
    if (!ok) {
        std::fprintf(stderr, "cvattachsample: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
