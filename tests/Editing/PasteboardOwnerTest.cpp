// The owner of what copied rows promise: rich text and the previous
// version's rows are made only when a reader asks, from the row XML.
#include "Compatibility/CV2OutlineArchive.h"
#include "Editing/CVOutlinePasteboard.h"
#include "Editing/CVPasteboardOwner.h"
#include "Model/CVDocumentInterface.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/TestDocument.h"
#include "Platform/AppKit/Document.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/Pasteboard.h"
#include "Platform/Text/AttributedString.h"
#include "Platform/Text/RTFDocument.h"
#include "XML/CVXMLFormat.h"
#include "XML/CVXMLImporter.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using platform::Pasteboard;
using platform::Ref;

namespace {

// Builds Alpha with child Beta, then Gamma, and copies them. The document is declared before the
// outline, so it is destroyed after it, and the destructor invalidates the outline while the
// document still exists.
struct Rows {
    TestDocument document;
    Ref<CVOutline> outline = platform::make<CVOutline>(&document);
    // Holds plain pointers that the outline's tree keeps alive, and only rows directly under the
    // root. Beta is not listed; it is copied as part of Alpha.
    QList<CVItem *> top;
    Rows()
    {
        CVItem *a = add(outline->rootItem(), QStringLiteral("Alpha"));
        add(a, QStringLiteral("Beta"));
        add(outline->rootItem(), QStringLiteral("Gamma"));
        a->setIsExpanded(true); // copies hold the rows shown
    }
    ~Rows() { outline->invalidate(); }
    // The local reference ends on return, so the pointer handed back stays valid only because the
    // row was added to its parent first.
    CVItem *add(CVItem *parent, const QString &text)
    {
        Ref<CVItem> row = outline->newItem();
        row->setStringForColumn(text, outline->outlineColumn());
        parent->addChildItem(row.get());
        if (parent == outline->rootItem())
            top.append(row.get());
        return row.get();
    }
    // A uniquely named pasteboard keeps tests from seeing each other's contents. The types are
    // declared before writing, and the tests then check which of them were filled at once and
    // which wait for a reader.
    Ref<Pasteboard> copy()
    {
        Ref<Pasteboard> pasteboard = Pasteboard::pasteboardWithUniqueName();
        pasteboard->declareTypesOwner(CVOutlinePasteboard::writablePasteboardTypes(), nullptr);
        CVOutlinePasteboard::writeItemsToPasteboardTypes(outline.get(), top, pasteboard.get(),
                                                         CVOutlinePasteboard::writablePasteboardTypes());
        return pasteboard;
    }
};

// A temporary document as the application makes one: loaded, then closed.
class LoadedDocument : public platform::Document, public CVDocumentInterface {
public:
    // The counter belongs to the test and not to the document, because it is read after the
    // temporary document may be gone. It has to outlive every document that points to it.
    explicit LoadedDocument(int *closes) : m_closes(closes) { m_outline = platform::make<CVOutline>(this); }
    // Its undo steps hold the columns, whose styles hold the context that holds the undo manager.
    ~LoadedDocument() override
    {
        m_outline->invalidate();
        undoManager()->removeAllActions();
    }
    // Reads the rows into this document's own outline. Notifications queued by the import are
    // dropped whether or not it succeeded, so none are delivered later for a document that is
    // about to be closed.
    bool load(platform::FileWrapper *wrapper)
    {
        CVXMLImporter importer(m_outline.get(), nullptr, false, false);
        const bool loaded = importer.loadXMLDocumentFromFileWrapper(wrapper);
        m_outline->cancelQueuedNotifications();
        return loaded;
    }
    // Only counts the call. Taking the outline apart is left to the destructor, so closing and
    // destroying can happen separately.
    void close() override { ++*m_closes; }
    // Names the base class explicitly: an unqualified call would call this function again without
    // end. Both base classes thereby give the same undo manager.
    platform::UndoManager *undoManager() const override { return platform::Document::undoManager(); }
    CVDocumentDelegate *delegate() const override { return nullptr; }
    CVOutline *outline() const override { return m_outline.get(); }
    QString fileName() const override { return QString(); }

private:
    int *m_closes;
    Ref<CVOutline> m_outline;
};

} // namespace

TEST(PasteboardOwner, RichTextIsMadeOnlyWhenAskedAndHoldsTheRowsText)
{
    int conversions = 0;
    // The maker is shared by the whole class and captures a local counter by reference, so it has
    // to be removed before this test returns.
    CVOutlinePasteboard::setRichTextMaker([&](const QList<CVItem *> &items, bool multiColumn) {
        ++conversions;
        platform::AttributedString made(QStringLiteral("Alpha\n\tBeta\nGamma\n"));
        Q_UNUSED(items);
        Q_UNUSED(multiColumn);
        return made;
    });
    Rows rows;
    Ref<Pasteboard> pasteboard = rows.copy();
    for (const QString &type : CVPasteboardOwner::writableTypes())
        EXPECT_TRUE(pasteboard->types().contains(type)) << type.toStdString();
    // The plain text is there at once; the rich text waits for a reader.
    EXPECT_EQ(pasteboard->stringForType(platform::StringPboardType), QStringLiteral("Alpha\n\tBeta\nGamma\n"));
    // Copying and reading the plain text must not have run the conversion. The first read of the
    // rich text type, just below, is what raises the count to 1.
    EXPECT_EQ(conversions, 0);
    const std::optional<platform::AttributedString> rtf =
        platform::attributedStringWithRTFDocumentAttributes(pasteboard->dataForType(platform::RTFPboardType));
    EXPECT_EQ(conversions, 1);
    ASSERT_TRUE(rtf);
    EXPECT_EQ(rtf->string(), QStringLiteral("Alpha\n\tBeta\nGamma\n"));
    // The first read leaves its result on the pasteboard, so a second read is answered from there
    // and the count stays at 1.
    pasteboard->dataForType(platform::RTFPboardType); // asked once
    EXPECT_EQ(conversions, 1);
    // Putting back null restores the built-in conversion. The other rich text type has not been
    // read yet, so its promise is still open and is now kept by the real code.
    CVOutlinePasteboard::setRichTextMaker(nullptr);
    // The real conversion gives the rows' text too.
    const std::optional<platform::AttributedString> rtfd =
        platform::attributedStringWithRTFDDocumentAttributes(pasteboard->dataForType(platform::RTFDPboardType));
    ASSERT_TRUE(rtfd);
    EXPECT_TRUE(rtfd->string().contains(QStringLiteral("Beta")));
}

TEST(PasteboardOwner, ThePreviousVersionsRowsComeFromATemporaryDocumentClosedAgain)
{
    int closes = 0;
    int loads = 0;
    // The returned reference keeps the document alive after the local one ends. A failed load
    // gives an empty reference, which tells the owner there is no document to use.
    CVPasteboardOwner::setDocumentLoader([&](platform::FileWrapper *wrapper) -> Ref<platform::Document> {
        ++loads;
        auto document = platform::make<LoadedDocument>(&closes);
        return document->load(wrapper) ? Ref<platform::Document>(document.get()) : Ref<platform::Document>();
    });
    Rows rows;
    Ref<Pasteboard> pasteboard = rows.copy();
    EXPECT_EQ(loads, 0);
    // This read is what makes the owner load a temporary document. The counts below show one load
    // matched by one close.
    const QVariant outline = pasteboard->propertyListForType(CV2OutlinePboardType);
    // The loader captures local counters by reference, so it is removed as soon as the read is
    // done.
    CVPasteboardOwner::setDocumentLoader(nullptr);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(outline.isValid());
    // Two entries stand for Alpha and Gamma. Beta is held inside Alpha's entry and is not counted
    // here.
    EXPECT_EQ(pasteboard->propertyListForType(CV2ItemPboardType).toList().size(), 2);

    // The same rows read back from the previous version's type.
    Rows destination;
    // This pasteboard offers only the two older types, so the paste cannot fall back on the newer
    // row data and has to read the older form.
    Ref<Pasteboard> legacy = Pasteboard::pasteboardWithUniqueName();
    legacy->declareTypesOwner({CV2ItemPboardType, CV2OutlinePboardType}, nullptr);
    legacy->setPropertyListForType(pasteboard->propertyListForType(CV2ItemPboardType), CV2ItemPboardType);
    legacy->setPropertyListForType(outline, CV2OutlinePboardType);
    const QList<CVItem *> pasted = CVOutlinePasteboard::pasteItemsFromPasteboard(
        legacy.get(), std::nullopt, CV2ItemPboardType, destination.outline->rootItem(), 0, false);
    // Stops the test on a wrong count, since the next lines index into the list.
    ASSERT_EQ(pasted.size(), 2);
    EXPECT_EQ(pasted[0]->stringValueForColumn(destination.outline->outlineColumn()), QStringLiteral("Alpha"));
    // Beta has to come back as Alpha's child, which shows that nesting survives the trip through
    // the older form and not just the top rows.
    EXPECT_EQ(pasted[0]->children().size(), 1u);
}

TEST(PasteboardOwner, TypesItCannotMakeAreLoggedAndGiveNothing)
{
    struct Case {
        const char *what;
        QString type;
        bool withRows;
        QString message;
    };
    const QList<Case> cases = {
        {"unknown type", QStringLiteral("com.example.unknown"), true,
         QStringLiteral("Don't know how to provide pasteboard type com.example.unknown")},
        {"no row data", platform::RTFPboardType, false,
         QStringLiteral("Can't provide pasteboard type ") + platform::RTFPboardType},
    };
    // The two cases fail for different reasons. The first has row data but asks for a type the
    // owner does not know; the second asks for a type it can make but has no rows to make it from.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Ref<Pasteboard> pasteboard = Pasteboard::pasteboardWithUniqueName();
        if (c.withRows) {
            pasteboard->declareTypesOwner({CVXMLItemPboardType}, nullptr);
            pasteboard->setDataForType(QByteArray("x"), CVXMLItemPboardType);
        }
        // Adds to the types already there instead of declaring afresh, so the row data set above
        // stays available to the owner.
        pasteboard->addTypesOwner({c.type}, CVPasteboardOwner::sharedPasteboardOwner());
        // Asked directly the owner raises; through the pasteboard the reader just gets nothing.
        EXPECT_THROW(CVPasteboardOwner::sharedPasteboardOwner()->pasteboardProvideDataForType(*pasteboard, c.type),
                     platform::Exception);
        // Capturing starts after the direct call, so the message checked below comes from the read
        // through the pasteboard.
        LogCapture log;
        EXPECT_TRUE(pasteboard->dataForType(c.type).isEmpty());
        EXPECT_TRUE(log.contains(c.message)) << log.joined().toStdString();
    }
}

TEST(PasteboardOwner, RowDataThatDoesNotLoadGivesTheReaderNothing)
{
    Ref<Pasteboard> pasteboard = Pasteboard::pasteboardWithUniqueName();
    pasteboard->declareTypesOwner({CVXMLItemPboardType}, nullptr);
    // Row data is present here, unlike in the case without rows above, but it cannot be decoded.
    // The failure therefore comes while loading, after the owner has found its source.
    pasteboard->setDataForType(QByteArray("not a serialised file wrapper"), CVXMLItemPboardType);
    pasteboard->addTypesOwner(CVPasteboardOwner::writableTypes(), CVPasteboardOwner::sharedPasteboardOwner());
    // Each promised type is read in turn, so one failed load must neither throw at the reader nor
    // leave partial data under another type.
    for (const QString &type : CVPasteboardOwner::writableTypes())
        EXPECT_TRUE(pasteboard->dataForType(type).isEmpty()) << type.toStdString();
}
