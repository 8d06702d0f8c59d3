#include "Attachments/CVAttachmentCell.h"
#include "Attachments/CVAttachmentCellLayoutManager.h"
#include "Attachments/CVAttachmentCellStyle.h"
#include "Attachments/CVAttachmentCellViewServices.h"
#include "Attachments/CVProxyAttachmentCell.h"
#include "Model/AttachmentTestDocument.h"
#include "Model/Attachments/CVTextAttachment.h"
#include "Platform/AppKit/Alert.h"
#include "Platform/AppKit/Beep.h"
#include "Platform/AppKit/DragOperation.h"
#include "Platform/AppKit/Event.h"
#include "Platform/AppKit/MouseTracking.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextContainer.h"
#include "Platform/Text/TextStorage.h"
#include "Platform/TextView/TextView.h"
#include "support/ReferenceImage.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>

using platform::Range;
using platform::Ref;

namespace {

// A layout manager that answers the cells' questions as the system's does, with a style of our choosing.
class StyledLayoutManager : public platform::LayoutManager, public CVAttachmentCellLayoutManager {
public:
    int style = CVAttachmentCellStyleTag;
    bool highlighted = false;
    QString cellClass;
    QStringList commands;
    int stoppedEditing = 0;
    int changes = 0;

    QString attachmentCellClassForAttachment(platform::TextAttachment *) override { return cellClass; }
    int attachmentCellStyleForCell(platform::TextAttachmentCell *) override { return style; }
    bool attachmentCellDoCommand(platform::TextAttachmentCell *, const QString &command) override
    {
        commands << command;
        return command == QLatin1String("cut:");
    }
    void attachmentCellStoppedEditing(platform::TextAttachmentCell *) override { ++stoppedEditing; }
    bool shouldDrawAttachmentHighlightedInView(platform::TextAttachmentCell *, QWidget *) override { return highlighted; }
    void attachmentCellChangedCharacterIndex(platform::TextAttachmentCell *, qsizetype) override { ++changes; }
};

// An attachment of the base kind with a name of the test's choosing.
class NamedAttachment : public CVTextAttachment {
public:
    NamedAttachment(const QString &name, CVDocumentInterface *document, const QUrl &url = QUrl())
        : CVTextAttachment({}, url, document)
    {
        setName(name);
    }
};

// A cell that neither expands nor activates.
class PlainTagCell : public CVAttachmentCell {
public:
    using CVAttachmentCell::CVAttachmentCell;
    bool canExpand() const override { return false; }
    bool canActivate() const override { return false; }
};

// Records drags instead of running them.
class RecordingServices : public CVAttachmentCellViewServices {
public:
    int drags = 0;
    unsigned answer = 0;
    unsigned dragAttachmentCell(QWidget *, CVAttachmentCell *, const QImage &image, QRectF, QPointF) override
    {
        ++drags;
        lastImage = image;
        return answer;
    }
    QImage lastImage;
};

platform::AttributeDictionary textAttributes()
{
    return platform::AttributeDictionary()
        .withValue(platform::FontFamilyAttributeName, QStringLiteral("DejaVu Sans"))
        .withValue(platform::FontSizeAttributeName, 12.0);
}

class AttachmentCellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CVProxyAttachmentCell::install();
        platform::MouseTrackingSource::setCurrent(&tracking);
        CVAttachmentCellViewServices::setShared(&services);
    }
    void TearDown() override
    {
        CVAttachmentCellViewServices::setShared(nullptr);
        platform::MouseTrackingSource::setCurrent(nullptr);
        for (const Ref<StyledLayoutManager> &lm : managers)
            lm->setTextStorage(nullptr);
    }

    // A text holding "a " then the attachment then " b", laid out by a new styled layout manager.
    Ref<platform::TextStorage> textWith(CVTextAttachment *attachment)
    {
        platform::MutableAttributedString string(platform::AttributedString(QStringLiteral("a "), textAttributes()));
        string.appendAttributedString(CVTextAttachment::attributedStringWithAttachmentAttributes(
            Ref<platform::TextAttachment>(attachment), textAttributes()));
        string.appendAttributedString(platform::AttributedString(QStringLiteral(" b"), textAttributes()));
        return platform::make<platform::TextStorage>(platform::AttributedString(string));
    }
    StyledLayoutManager *layOut(platform::TextStorage *storage, int style = CVAttachmentCellStyleTag)
    {
        auto lm = platform::make<StyledLayoutManager>();
        lm->style = style;
        lm->addTextContainer(platform::make<platform::TextContainer>(QSizeF(400, 1e6)));
        lm->setTextStorage(storage);
        lm->ensureLayoutForCharacterRange(Range(0, storage->length()));
        lm->notifyCellsOfLayoutInRectView(QRectF(0, 0, 400, 100), nullptr);
        managers.push_back(lm);
        return lm.get();
    }
    CVProxyAttachmentCell *proxyOf(CVTextAttachment *attachment)
    {
        return dynamic_cast<CVProxyAttachmentCell *>(attachment->attachmentCell());
    }
    CVAttachmentCell *cellOf(CVTextAttachment *attachment, platform::LayoutManager *lm)
    {
        return proxyOf(attachment)->realCellForLayoutManager(lm, false);
    }
    // The attachment's frame in the container (points, y down).
    static QRectF frameOf(platform::LayoutManager *lm)
    {
        const QRectF fragment = lm->lineFragmentRectForGlyphAtIndexEffectiveRange(2, nullptr);
        const QPointF location = lm->locationForGlyphAtIndex(2);
        const QSizeF size = lm->attachmentSizeForGlyphAtIndex(2);
        return QRectF(fragment.x() + location.x(), fragment.y() + location.y() - size.height(), size.width(),
                      size.height());
    }

    AttachmentTestDocument document;
    platform::ScriptedMouseTracking tracking;
    RecordingServices services;
    std::vector<Ref<StyledLayoutManager>> managers;
};

platform::Event click(QPointF at, int count = 1)
{
    platform::Event event;
    event.location = at;
    event.clickCount = count;
    return event;
}

} // namespace

TEST_F(AttachmentCellTest, OneRealCellPerLayoutManagerWithItsOwnState)
{
    auto attachment = platform::make<NamedAttachment>(QStringLiteral("Plans"), &document);
    auto text = textWith(attachment.get());
    StyledLayoutManager *first = layOut(text.get());
    StyledLayoutManager *second = layOut(text.get(), CVAttachmentCellStyleLink);
    CVProxyAttachmentCell *proxy = proxyOf(attachment.get());
    ASSERT_TRUE(proxy);
    EXPECT_EQ(proxy->numberOfRealCells(), 2);
    CVAttachmentCell *a = cellOf(attachment.get(), first);
    CVAttachmentCell *b = cellOf(attachment.get(), second);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_EQ(proxy->characterIndexInLayoutManager(first), 2);
    EXPECT_EQ(proxy->attachmentCellStyleForLayoutManager(second), CVAttachmentCellStyleLink);

    // Hovering in one text system leaves the other alone.
    Ref<CVHover> hover = proxy->createHoverForPointInRectOfViewLayoutManager(QPointF(), frameOf(first), nullptr, first);
    ASSERT_TRUE(hover);
    EXPECT_TRUE(a->isHovering());
    EXPECT_FALSE(b->isHovering());
    EXPECT_FALSE(hover->cursor().has_value()) << "no link cursor over a tag";
    hover->invalidate();
    EXPECT_FALSE(a->isHovering());
    Ref<CVHover> linkHover =
        proxy->createHoverForPointInRectOfViewLayoutManager(QPointF(), frameOf(second), nullptr, second);
    EXPECT_EQ(linkHover->cursor(), std::optional<Qt::CursorShape>(Qt::PointingHandCursor));

    // A layout manager without a real cell gets nothing made for it by questions.
    auto stranger = platform::make<StyledLayoutManager>();
    EXPECT_EQ(proxy->characterIndexInLayoutManager(stranger.get()), 0);
    EXPECT_EQ(proxy->createHoverForPointInRectOfViewLayoutManager(QPointF(), QRectF(), nullptr, stranger.get()), nullptr);
    EXPECT_EQ(proxy->numberOfRealCells(), 2);

    // Stopping the display drops the real cell.
    second->notifyCellsOfRemoval();
    EXPECT_EQ(proxy->numberOfRealCells(), 1);
}

TEST_F(AttachmentCellTest, CellsFollowTheLayoutManagersDelegateClassAndDropWithTheAttachment)
{
    CVAttachmentCell::registerCellClass(QStringLiteral("PlainTagCell"), [](CVTextAttachment *attachment) {
        return Ref<CVAttachmentCell>(platform::make<PlainTagCell>(attachment));
    });
    auto attachment = platform::make<NamedAttachment>(QStringLiteral("Plans"), &document);
    auto text = textWith(attachment.get());
    auto lm = platform::make<StyledLayoutManager>();
    lm->cellClass = QStringLiteral("PlainTagCell");
    managers.push_back(lm);
    lm->addTextContainer(platform::make<platform::TextContainer>(QSizeF(400, 1e6)));
    lm->setTextStorage(text.get());
    lm->notifyCellsOfLayoutInRectView(QRectF(), nullptr);
    EXPECT_TRUE(dynamic_cast<PlainTagCell *>(cellOf(attachment.get(), lm.get())));
    EXPECT_TRUE(proxyOf(attachment.get())->anyAttachmentCellOfClass<PlainTagCell>());
    CVAttachmentCell::registerCellClass(QStringLiteral("PlainTagCell"), nullptr);

    // Discarding tells displayed cells they stop, and leaves the proxy empty.
    Ref<CVAttachmentCell> kept(cellOf(attachment.get(), lm.get()));
    attachment->discardCellsAndInvalidateLayout(true);
    EXPECT_EQ(proxyOf(attachment.get())->numberOfRealCells(), 0);
    EXPECT_EQ(kept->layoutManager(), nullptr);
    EXPECT_EQ(kept->characterIndexInLayoutManager(nullptr), Range::NotFound);
}

TEST_F(AttachmentCellTest, CellSizeNeedsTheDefaultLookupLayoutManager)
{
    auto attachment = platform::make<NamedAttachment>(QStringLiteral("Plans"), &document);
    CVProxyAttachmentCell::setDefaultLookupLayoutManager(nullptr);
    try {
        (void)attachment->attachmentCell()->cellSize();
        FAIL() << "no exception";
    } catch (const platform::Exception &e) {
        EXPECT_EQ(e.name(), QStringLiteral("NSInternalInconsistencyException"));
        EXPECT_EQ(e.reason(), QStringLiteral("+setDefaultLookupLayoutManager: should have been called before calling -cellSize"));
    }
}

TEST_F(AttachmentCellTest, GeometryOfNamesTagsAndIcons)
{
    auto attachment = platform::make<NamedAttachment>(QStringLiteral("Plans"), &document);
    auto text = textWith(attachment.get());
    StyledLayoutManager *lm = layOut(text.get());
    auto plain = platform::make<PlainTagCell>(attachment.get());
    // The cell measures with the attributes of the character it stands for.
    const QRectF tag = plain->cellFrameForTextContainerProposedLineFragmentGlyphPositionCharacterIndex(
        lm->textContainers().front().get(), QRectF(), QPointF(), 2);
    const QSizeF name = plain->_sizeForString(QStringLiteral("Plans"));
    EXPECT_DOUBLE_EQ(tag.width(), name.width() + 13);
    EXPECT_DOUBLE_EQ(tag.height(), name.height() + 4);

    // An empty name is a space, at least 8 wide, with no baseline adjustment.
    attachment->setName(QString());
    EXPECT_GE(plain->_sizeForString(QString()).width(), 8);
    EXPECT_EQ(plain->_sizeForString(QString()), plain->_sizeForString(QStringLiteral(" ")).expandedTo(QSizeF(8, 0)));
    auto unnamed = platform::make<NamedAttachment>(QString(), &document);
    auto bare = platform::make<PlainTagCell>(unnamed.get());
    EXPECT_EQ(bare->_baselineAdjustmentWithLayoutManager(lm), 0);

    // Icons are scaled to the interior height, at most twice as wide, never enlarged.
    struct Case {
        QSize image;
        QSizeF thumbnail;
    };
    ASSERT_EQ(CVAttachmentCell::minimumInteriorHeight(), 16);
    for (const Case &c : {Case{{100, 50}, {32, 16}}, Case{{200, 50}, {32, 8}}, Case{{10, 10}, {10, 10}}}) {
        QImage image(c.image, QImage::Format_ARGB32);
        image.fill(Qt::red);
        bare->setThumbnailFromOriginalImage(image);
        EXPECT_EQ(bare->thumbnailSize(), c.thumbnail) << c.image.width() << "x" << c.image.height();
    }
    bare->setThumbnailFromOriginalImage(QImage());
    EXPECT_TRUE(bare->thumbnail().isNull());
}

TEST_F(AttachmentCellTest, DrawsTagsLinksAndNames)
{
    // Each row: one way of showing the attachment, with the surrounding text.
    struct Row {
        int style;
        bool hover;
        bool expanded;
        bool highlighted;
    };
    const Row rows[] = {
        {CVAttachmentCellStyleTag, false, false, false}, {CVAttachmentCellStyleTag, true, false, false},
        {CVAttachmentCellStyleTag, true, true, false},   {CVAttachmentCellStyleLink, false, false, false},
        {CVAttachmentCellStyleLink, true, false, false}, {CVAttachmentCellStylePlainName, false, false, true},
        {CVAttachmentCellStylePlainNameOffScreen, false, false, false},
    };
    QImage image(260, 36 * int(std::size(rows)), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    int y = 4;
    for (const Row &row : rows) {
        auto attachment = platform::make<NamedAttachment>(QStringLiteral("Quarterly plans"), &document);
        attachment->setIsExpanded(row.expanded);
        auto text = textWith(attachment.get());
        StyledLayoutManager *lm = layOut(text.get(), row.style);
        lm->highlighted = row.highlighted;
        if (row.highlighted) // the selection a highlighted name stands on
            painter.fillRect(QRectF(0, y - 2, image.width(), 24), QColor(56, 117, 215));
        if (row.hover)
            (void)cellOf(attachment.get(), lm)->createHoverForPointInRectOfViewLayoutManager(QPointF(), frameOf(lm),
                                                                                             nullptr, lm);
        lm->drawGlyphsForGlyphRangeAtPoint(Range(0, lm->numberOfGlyphs()), QPointF(6, y), &painter);
        y += 36;
    }
    painter.end();
    QString why;
    EXPECT_TRUE(corvel::test::matchesReferenceImage(image, QStringLiteral("tests/Attachments/references/attachment-cells.png"), &why))
        << why.toStdString();
}

TEST_F(AttachmentCellTest, TriangleClicksExpandAndCollapseUndoably)
{
    auto attachment = platform::make<NamedAttachment>(QStringLiteral("Plans"), &document);
    auto text = textWith(attachment.get());
    StyledLayoutManager *lm = layOut(text.get());
    CVAttachmentCell *cell = cellOf(attachment.get(), lm);
    const QRectF frame = frameOf(lm);
    const QPointF triangle = cell->_trianglePointForCellFrame(frame) + QPointF(3, 3);
    QWidget view;

    // An attachment without a file or link has nothing to expand into.
    tracking.release(triangle);
    EXPECT_TRUE(cell->trackMouseInRectOfViewAtCharacterIndexUntilMouseUpLayoutManager(click(triangle), frame, &view, 2,
                                                                                      true, lm));
    EXPECT_FALSE(attachment->isExpanded());

    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    auto linked = platform::make<NamedAttachment>(QStringLiteral("Notes"), &document,
                                                  QUrl::fromLocalFile(file.fileName()));
    auto linkedText = textWith(linked.get());
    StyledLayoutManager *linkedLM = layOut(linkedText.get());
    CVAttachmentCell *linkedCell = cellOf(linked.get(), linkedLM);
    const QRectF linkedFrame = frameOf(linkedLM);
    const QPointF linkedTriangle = linkedCell->_trianglePointForCellFrame(linkedFrame) + QPointF(3, 3);
    document.clearUndo();
    platform::UndoManager *um = document.undoManager();
    for (bool expanded : {true, false}) {
        // Expansion records nothing itself; it names the step the click makes.
        um->beginUndoGrouping();
        um->registerUndo(linked.get(), [] {});
        tracking.release(linkedTriangle);
        EXPECT_TRUE(linkedCell->trackMouseInRectOfViewAtCharacterIndexUntilMouseUpLayoutManager(
            click(linkedTriangle), linkedFrame, &view, 2, true, linkedLM));
        um->endUndoGrouping();
        EXPECT_EQ(linked->isExpanded(), expanded);
        EXPECT_EQ(um->undoActionName(), expanded ? QStringLiteral("Expand Attachment") : QStringLiteral("Collapse Attachment"));
    }
    // A release outside the triangle does nothing and reports nothing done.
    tracking.drag(linkedTriangle + QPointF(0, 1));
    tracking.release(linkedTriangle + QPointF(100, 0));
    EXPECT_FALSE(linkedCell->trackMouseInRectOfViewAtCharacterIndexUntilMouseUpLayoutManager(
        click(linkedTriangle), linkedFrame, &view, 2, true, linkedLM));
    EXPECT_FALSE(linked->isExpanded());
}

TEST_F(AttachmentCellTest, ClicksOnTheNameSelectThenRenameKeepingWhatWasTyped)
{
    auto attachment = platform::make<NamedAttachment>(QStringLiteral("Plans"), &document);
    platform::TextView view;
    view.textStorage()->setAttributedString(textWith(attachment.get())->attributedString());
    view.resize(400, 100);
    auto *lm = dynamic_cast<platform::LayoutManager *>(view.layoutManager());
    ASSERT_TRUE(lm);
    lm->ensureLayoutForCharacterRange(Range(0, view.textStorage()->length()));
    lm->notifyCellsOfLayoutInRectView(QRectF(0, 0, 400, 100), &view);
    // A plain layout manager answers no style: the tag form.
    CVAttachmentCell *cell = cellOf(attachment.get(), lm);
    ASSERT_TRUE(cell);
    const QRectF frame = frameOf(lm);
    const QPointF name = cell->_textRectForCellFrame(frame).center();

    // The first click selects the attachment character.
    tracking.release(name);
    EXPECT_TRUE(cell->trackMouseInRectOfViewAtCharacterIndexUntilMouseUpLayoutManager(click(name), frame, &view, 2,
                                                                                      true, lm));
    EXPECT_EQ(view.selectedRange(), Range(2, 1));
    EXPECT_FALSE(cell->isEditing());
    // A click on the selected attachment's name renames it.
    tracking.release(name);
    EXPECT_TRUE(cell->trackMouseInRectOfViewAtCharacterIndexUntilMouseUpLayoutManager(click(name), frame, &view, 2,
                                                                                      true, lm));
    ASSERT_TRUE(cell->isEditing());
    CVAttachmentFieldEditor *editor = cell->fieldEditor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->string(), QStringLiteral("Plans"));
    editor->setString(QStringLiteral("Budget"));
    document.clearUndo();
    platform::UndoManager *um = document.undoManager();
    um->beginUndoGrouping();
    editor->doCommandBySelector(QStringLiteral("cancelOperation:")); // Escape keeps the typed name
    um->endUndoGrouping();
    EXPECT_EQ(attachment->name(), QStringLiteral("Budget"));
    EXPECT_FALSE(cell->isEditing());
    EXPECT_EQ(cell->fieldEditor(), nullptr);
    EXPECT_EQ(um->undoActionName(), QStringLiteral("Change Attachment Name"));
    um->undo();
    EXPECT_EQ(attachment->name(), QStringLiteral("Plans"));
}

TEST_F(AttachmentCellTest, RenamingOnlyInTheTagForm)
{
    auto attachment = platform::make<NamedAttachment>(QStringLiteral("Plans"), &document);
    auto text = textWith(attachment.get());
    StyledLayoutManager *lm = layOut(text.get(), CVAttachmentCellStyleLink);
    CVAttachmentCell *cell = cellOf(attachment.get(), lm);
    QWidget view;
    const int beeps = platform::beepCount();
    cell->startEditingInViewCellFrameLayoutManager(&view, frameOf(lm), lm);
    EXPECT_EQ(platform::beepCount(), beeps + 1);
    EXPECT_FALSE(cell->isEditing());
    // A double click on the name is not handled: the view takes it.
    const QPointF name = frameOf(lm).center();
    tracking.release(name);
    EXPECT_FALSE(cell->trackMouseInRectOfViewAtCharacterIndexUntilMouseUpLayoutManager(click(name, 2), frameOf(lm),
                                                                                       &view, 2, true, lm));
    EXPECT_FALSE(cell->isEditing());
}

TEST_F(AttachmentCellTest, DragsStartOnlyAfterTheMouseMovesFourPointsAndMovesRemoveTheCharacter)
{
    auto attachment = platform::make<NamedAttachment>(QStringLiteral("Plans"), &document);
    Ref<CVTextStorage> text = document.text(QStringLiteral("a  b"));
    text->insertAttachmentCharacterIndex(attachment.get(), 2);
    StyledLayoutManager *lm = layOut(text.get());
    CVAttachmentCell *cell = cellOf(attachment.get(), lm);
    ASSERT_TRUE(cell);
    const QRectF frame = frameOf(lm);
    const QPointF start = cell->_textRectForCellFrame(frame).center();
    QWidget view;

    tracking.drag(start + QPointF(3, 0));
    tracking.release(start + QPointF(3, 0));
    EXPECT_FALSE(cell->checkForDragWithEventInRectOfView(click(start), frame, &view));
    EXPECT_EQ(services.drags, 0);

    services.answer = platform::DragOperationCopy;
    tracking.drag(start + QPointF(5, 0));
    EXPECT_TRUE(cell->checkForDragWithEventInRectOfView(click(start), frame, &view));
    EXPECT_EQ(services.drags, 1);
    EXPECT_EQ(services.lastImage.deviceIndependentSize(), frame.size());
    EXPECT_EQ(text->length(), 5) << "a copy leaves the attachment";

    services.answer = platform::DragOperationMove;
    tracking.drag(start + QPointF(0, 6));
    document.clearUndo();
    document.undoManager()->beginUndoGrouping();
    EXPECT_TRUE(cell->checkForDragWithEventInRectOfView(click(start), frame, &view));
    document.undoManager()->endUndoGrouping();
    EXPECT_EQ(text->string(), QStringLiteral("a  b"));
    document.undoManager()->undo();
    EXPECT_EQ(text->attributedString().attachmentAtIndex(2).get(), attachment.get());
}

TEST_F(AttachmentCellTest, ContextMenuAndActivation)
{
    QWidget view;
    // An embedded file never saved: no Open; activating says why.
    auto wrapper = platform::FileWrapper::createRegularFileWithContents(QByteArray("hello"));
    wrapper->setPreferredFilename(QStringLiteral("hello.txt"));
    Ref<CVTextAttachment> embedded = CVTextAttachment::createWithFileWrapperDocument(wrapper, &document);
    ASSERT_TRUE(embedded);
    auto text = textWith(embedded.get());
    StyledLayoutManager *lm = layOut(text.get());
    CVAttachmentCell *cell = cellOf(embedded.get(), lm);
    std::unique_ptr<QMenu> menu(cell->menuForEventInRectOfViewLayoutManager(click(QPointF()), frameOf(lm), &view, lm));
    QStringList titles;
    for (QAction *action : menu->actions())
        titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Cut"), QStringLiteral("Copy")}));
    QStringList alerts;
    auto previous = platform::Alert::setDriver([&](const platform::Alert &alert) -> std::optional<int> {
        alerts << alert.title() + QStringLiteral(" / ") + alert.message();
        return platform::Alert::DefaultReturn;
    });
    cell->activateInViewLayoutManager(&view, lm);
    platform::Alert::setDriver(previous);
    EXPECT_EQ(alerts, QStringList{QStringLiteral("Unable to open attachment / The document containing the attachment "
                                                 "needs to be saved before you can open the attachment.")});

    // Cut goes to the layout manager's delegate.
    menu->actions().at(0)->trigger();
    EXPECT_EQ(lm->commands, QStringList{QStringLiteral("cut:")});

    // A linked file that exists: Open and the file manager come first.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.pdf"));
    QFile(path).open(QIODevice::WriteOnly);
    auto linked = platform::make<NamedAttachment>(QStringLiteral("x"), &document, QUrl::fromLocalFile(path));
    auto linkedText = textWith(linked.get());
    StyledLayoutManager *linkedLM = layOut(linkedText.get());
    std::unique_ptr<QMenu> linkedMenu(cellOf(linked.get(), linkedLM)
                                          ->menuForEventInRectOfViewLayoutManager(click(QPointF()), QRectF(), &view,
                                                                                  linkedLM));
    titles.clear();
    for (QAction *action : linkedMenu->actions())
        titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Open"), QStringLiteral("Show in File Manager"), QStringLiteral("-"),
                                   QStringLiteral("Cut"), QStringLiteral("Copy")}));
}
