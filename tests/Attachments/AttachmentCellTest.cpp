/*
 * Exercises attachment cells inside laid-out text: how they are made, measured, drawn, clicked,
 * renamed, dragged, opened and printed. An attachment's proxy cell hands out one real cell for
 * each layout manager, so tests build a text, lay it out with a StyledLayoutManager and then ask
 * the proxy for the cell belonging to that manager. Mouse input, drags, alerts, panels, program
 * starts and movie frames are scripted through replaceable hooks. Many of these hooks are static,
 * so each one set has to be put back by the fixture's TearDown, a local Restore object or the test
 * itself.
 */
#include "AttachmentKindFixtures.h"
#include "Attachments/CVAddressBook.h"
#include "Attachments/CVAddressBookAttachmentCell.h"
#include "Attachments/CVAddressBookPerson.h"
#include "Attachments/CVAddressBookTextAttachment.h"
#include "Attachments/CVAttachmentCell.h"
#include "Attachments/CVAttachmentIcons.h"
#include "Attachments/CVAttachmentKinds.h"
#include "Attachments/CVImageTextAttachment.h"
#include "Attachments/CVMovieAttachmentCell.h"
#include "Attachments/CVMovieStillAttachmentCell.h"
#include "Attachments/CVMovieTextAttachment.h"
#include "Extensions/Views/CVPDFDocument.h"
#include "Model/Attachments/CVURLTextAttachment.h"
#include "Attachments/CVAttachmentCellLayoutManager.h"
#include "Attachments/CVAttachmentCellStyle.h"
#include "Attachments/CVAttachmentCellViewServices.h"
#include "Attachments/CVLaunchServices.h"
#include "Attachments/CVProxyAttachmentCell.h"
#include "Model/AttachmentTestDocument.h"
#include "Model/Attachments/CVTextAttachment.h"
#include "Platform/AppKit/Alert.h"
#include "Platform/AppKit/Beep.h"
#include "Platform/AppKit/DragOperation.h"
#include "Platform/AppKit/Event.h"
#include "Platform/AppKit/MouseTracking.h"
#include "Platform/AppKit/OpenPanel.h"
#include "Platform/AppKit/Workspace.h"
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

#include <cmath>

#include <QAction>
#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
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
    // Answers handed to the cells. The style has to be set before layout if the first layout is to
    // use it, which is why layOut takes it as a parameter.
    int style = CVAttachmentCellStyleTag;
    bool highlighted = false;
    QString cellClass;
    // Every command a cell sends is recorded here in order, whether or not it is reported as
    // handled.
    QStringList commands;
    int stoppedEditing = 0;
    int changes = 0;

    QString attachmentCellClassForAttachment(platform::TextAttachment *) override { return cellClass; }
    int attachmentCellStyleForCell(platform::TextAttachmentCell *) override { return style; }
    bool attachmentCellDoCommand(platform::TextAttachmentCell *, const QString &command) override
    {
        commands << command;
        // Cut alone counts as handled; any other command is recorded and answered with false.
        return command == QLatin1String("cut:");
    }
    void attachmentCellStoppedEditing(platform::TextAttachmentCell *) override { ++stoppedEditing; }
    bool shouldDrawAttachmentHighlightedInView(platform::TextAttachmentCell *, QWidget *) override { return highlighted; }
    void attachmentCellChangedCharacterIndex(platform::TextAttachmentCell *, qsizetype) override { ++changes; }
};

// An attachment of the base kind with a name of the test's choosing.
class NamedAttachment : public CVTextAttachment {
public:
    // No file wrapper is passed, so without a URL the attachment has neither file nor link behind
    // it. Tests give a URL when they need something to open or expand.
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
    // The drag operation reported for the next drag. A test sets copy or move here before it
    // starts tracking, and the cell acts on the answer as if a real drop had taken place.
    unsigned answer = 0;
    unsigned dragAttachmentCell(QWidget *, CVAttachmentCell *, const QImage &image, QRectF, QPointF) override
    {
        ++drags;
        lastImage = image;
        return answer;
    }
    QImage lastImage;
};

// A fixed font family and size keep the measurements and the reference images from following the
// desktop's default font.
platform::AttributeDictionary textAttributes()
{
    return platform::AttributeDictionary()
        .withValue(platform::FontFamilyAttributeName, QStringLiteral("DejaVu Sans"))
        .withValue(platform::FontSizeAttributeName, 12.0);
}

// Holds what the cells reach through static hooks, together with the layout managers a test
// creates. SetUp points the hooks at the fixture's own members and TearDown takes them away again
// before those members are destroyed.
class AttachmentCellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CVProxyAttachmentCell::install();
        platform::MouseTrackingSource::setCurrent(&tracking);
        CVAttachmentCellViewServices::setShared(&services);
        // The desktop's applications are the test's own: none unless it writes some.
        PXSetLaunchServicesFoldersForTesting({applications.path()}, applications.path());
    }
    void TearDown() override
    {
        // The hooks refer to members of this fixture, so they are cleared here, while the members
        // still exist, and the next test starts from the defaults.
        PXSetLaunchServicesFoldersForTesting({}, QString());
        CVAttachmentCellViewServices::setShared(nullptr);
        platform::MouseTrackingSource::setCurrent(nullptr);
        // The managers outlive the texts held in a test's local variables; each is detached from
        // its storage before the fixture's document goes away.
        for (const Ref<StyledLayoutManager> &lm : managers)
            lm->setTextStorage(nullptr);
    }

    // A text holding "a " then the attachment then " b", laid out by a new styled layout manager.
    Ref<platform::TextStorage> textWith(CVTextAttachment *attachment)
    {
        // The two characters of "a " put the attachment at index 2, and the whole text is five
        // characters long. The literal 2 passed as a character or glyph index throughout these
        // tests comes from here.
        platform::MutableAttributedString string(platform::AttributedString(QStringLiteral("a "), textAttributes()));
        string.appendAttributedString(CVTextAttachment::attributedStringWithAttachmentAttributes(
            Ref<platform::TextAttachment>(attachment), textAttributes()));
        string.appendAttributedString(platform::AttributedString(QStringLiteral(" b"), textAttributes()));
        return platform::make<platform::TextStorage>(platform::AttributedString(string));
    }
    // Lays the storage out in a new manager and tells the cells where they are, which is what
    // gives the proxy its real cell for this manager. The pointer returned stays valid until the
    // fixture is destroyed, because `managers` keeps a reference. Calling it twice on one storage
    // gives two independent displays of the same attachment.
    StyledLayoutManager *layOut(platform::TextStorage *storage, int style = CVAttachmentCellStyleTag)
    {
        auto lm = platform::make<StyledLayoutManager>();
        lm->style = style;
        // 400 points wide and practically endless in height, so short test texts stay on one line
        // and no line is cut off.
        lm->addTextContainer(platform::make<platform::TextContainer>(QSizeF(400, 1e6)));
        lm->setTextStorage(storage);
        lm->ensureLayoutForCharacterRange(Range(0, storage->length()));
        lm->notifyCellsOfLayoutInRectView(QRectF(0, 0, 400, 100), nullptr);
        managers.push_back(lm);
        return lm.get();
    }
    // A text view holding the attachment, laid out and its cells told where they are.
    static platform::LayoutManager *layOutInView(platform::TextView &view, platform::TextStorage *text)
    {
        // The view gets the attributed string in its own storage, so the text passed in may be a
        // temporary. The attachment object itself is shared, and a rename through the view shows
        // on the caller's attachment.
        view.textStorage()->setAttributedString(text->attributedString());
        view.resize(400, 100);
        auto *lm = dynamic_cast<platform::LayoutManager *>(view.layoutManager());
        // Null tells the caller that the view's manager is of another kind; callers assert on it
        // before using any cell.
        if (!lm)
            return nullptr;
        lm->ensureLayoutForCharacterRange(Range(0, view.textStorage()->length()));
        lm->notifyCellsOfLayoutInRectView(QRectF(0, 0, 400, 100), &view);
        return lm;
    }
    CVProxyAttachmentCell *proxyOf(CVTextAttachment *attachment)
    {
        // Null when the attachment's cell is not a proxy, which would mean that the proxy
        // installed in SetUp was not used for this attachment.
        return dynamic_cast<CVProxyAttachmentCell *>(attachment->attachmentCell());
    }
    CVAttachmentCell *cellOf(CVTextAttachment *attachment, platform::LayoutManager *lm)
    {
        // Goes straight through the proxy, so the attachment must have one; the manager should
        // already have been laid out for its real cell to exist.
        return proxyOf(attachment)->realCellForLayoutManager(lm, false);
    }
    // The attachment's frame in the container (points, y down).
    static QRectF frameOf(platform::LayoutManager *lm)
    {
        // The glyph's location is relative to its line fragment and marks the bottom of the
        // attachment, so the height is taken off to reach the top. With a fragment at y 0, a
        // location at y 14 and a height of 10, the frame starts at y 4.
        const QRectF fragment = lm->lineFragmentRectForGlyphAtIndexEffectiveRange(2, nullptr);
        const QPointF location = lm->locationForGlyphAtIndex(2);
        const QSizeF size = lm->attachmentSizeForGlyphAtIndex(2);
        return QRectF(fragment.x() + location.x(), fragment.y() + location.y() - size.height(), size.width(),
                      size.height());
    }

    QTemporaryDir applications;
    AttachmentTestDocument document;
    platform::ScriptedMouseTracking tracking;
    RecordingServices services;
    // Declared last and so destroyed first, ahead of the services, the tracking source and the
    // document above it.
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

// Lays one text out twice, as a tag and as a link, and checks that the proxy keeps a cell, a
// character index and a hover state for each manager. It then checks that questions from an
// unknown manager create nothing, and that ending one display removes just that cell.
TEST_F(AttachmentCellTest, OneRealCellPerLayoutManagerWithItsOwnState)
{
    auto attachment = platform::make<NamedAttachment>(QStringLiteral("Plans"), &document);
    auto text = textWith(attachment.get());
    StyledLayoutManager *first = layOut(text.get());
    StyledLayoutManager *second = layOut(text.get(), CVAttachmentCellStyleLink);
    CVProxyAttachmentCell *proxy = proxyOf(attachment.get());
    ASSERT_TRUE(proxy);
    // One real cell for each of the two layOut calls above; asking for them below must not add
    // more.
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
    // An empty optional means that the hover asks for no cursor of its own, as opposed to the
    // pointing hand that the link form asks for further down.
    EXPECT_FALSE(hover->cursor().has_value()) << "no link cursor over a tag";
    // Hovering lasts until the hover is invalidated, and the cell's state is expected to follow at
    // once.
    hover->invalidate();
    EXPECT_FALSE(a->isHovering());
    Ref<CVHover> linkHover =
        proxy->createHoverForPointInRectOfViewLayoutManager(QPointF(), frameOf(second), nullptr, second);
    EXPECT_EQ(linkHover->cursor(), std::optional<Qt::CursorShape>(Qt::PointingHandCursor));

    // A layout manager without a real cell gets nothing made for it by questions.
    auto stranger = platform::make<StyledLayoutManager>();
    // An unknown manager gets index 0 from the proxy, not NotFound, so the number alone does not
    // tell whether the attachment is shown there.
    EXPECT_EQ(proxy->characterIndexInLayoutManager(stranger.get()), 0);
    EXPECT_EQ(proxy->createHoverForPointInRectOfViewLayoutManager(QPointF(), QRectF(), nullptr, stranger.get()), nullptr);
    EXPECT_EQ(proxy->numberOfRealCells(), 2);

    // Stopping the display drops the real cell.
    second->notifyCellsOfRemoval();
    EXPECT_EQ(proxy->numberOfRealCells(), 1);
}

// The manager names a cell class, and the cell made for it must come from the factory registered
// under that name. The second half discards the cells and checks what a cell still held from
// outside reports.
TEST_F(AttachmentCellTest, CellsFollowTheLayoutManagersDelegateClassAndDropWithTheAttachment)
{
    // The factory has to be registered before the manager is told of the layout, because that is
    // when the real cell is made.
    CVAttachmentCell::registerCellClass(QStringLiteral("PlainTagCell"), [](CVTextAttachment *attachment) {
        return Ref<CVAttachmentCell>(platform::make<PlainTagCell>(attachment));
    });
    auto attachment = platform::make<NamedAttachment>(QStringLiteral("Plans"), &document);
    auto text = textWith(attachment.get());
    // Built by hand instead of with layOut, since the class name has to be set before the first
    // layout.
    auto lm = platform::make<StyledLayoutManager>();
    lm->cellClass = QStringLiteral("PlainTagCell");
    managers.push_back(lm);
    lm->addTextContainer(platform::make<platform::TextContainer>(QSizeF(400, 1e6)));
    lm->setTextStorage(text.get());
    lm->notifyCellsOfLayoutInRectView(QRectF(), nullptr);
    EXPECT_TRUE(dynamic_cast<PlainTagCell *>(cellOf(attachment.get(), lm.get())));
    EXPECT_TRUE(proxyOf(attachment.get())->anyAttachmentCellOfClass<PlainTagCell>());
    // A null factory removes the registration, so later tests do not meet this class. The cell
    // already made is unaffected and is used again below.
    CVAttachmentCell::registerCellClass(QStringLiteral("PlainTagCell"), nullptr);

    // Discarding tells displayed cells they stop, and leaves the proxy empty.
    Ref<CVAttachmentCell> kept(cellOf(attachment.get(), lm.get()));
    // `kept` holds its own reference, so the cell survives being discarded and can still be asked
    // about its state.
    attachment->discardCellsAndInvalidateLayout(true);
    EXPECT_EQ(proxyOf(attachment.get())->numberOfRealCells(), 0);
    EXPECT_EQ(kept->layoutManager(), nullptr);
    // A detached cell answers NotFound, unlike the proxy, which answers 0 for a manager it does
    // not know.
    EXPECT_EQ(kept->characterIndexInLayoutManager(nullptr), Range::NotFound);
}

TEST_F(AttachmentCellTest, CellSizeNeedsTheDefaultLookupLayoutManager)
{
    auto attachment = platform::make<NamedAttachment>(QStringLiteral("Plans"), &document);
    // The lookup manager is a static setting, so it is cleared explicitly rather than relying on
    // no earlier code having set one.
    CVProxyAttachmentCell::setDefaultLookupLayoutManager(nullptr);
    try {
        (void)attachment->attachmentCell()->cellSize();
        // Reached only if cellSize returned normally; the exact name and reason are then checked
        // in the handler.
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
    // Made directly on the attachment, outside the proxy, so the geometry can be asked for without
    // a display of its own.
    auto plain = platform::make<PlainTagCell>(attachment.get());
    // The cell measures with the attributes of the character it stands for.
    const QRectF tag = plain->cellFrameForTextContainerProposedLineFragmentGlyphPositionCharacterIndex(
        lm->textContainers().front().get(), QRectF(), QPointF(), 2);
    // The tag adds 13 points to the width of its name and 4 to the height: a name measuring 30 by
    // 14 gives a tag of 43 by 18.
    const QSizeF name = plain->_sizeForString(QStringLiteral("Plans"));
    EXPECT_DOUBLE_EQ(tag.width(), name.width() + 13);
    EXPECT_DOUBLE_EQ(tag.height(), name.height() + 4);

    // An empty name is a space, at least 8 wide, with no baseline adjustment.
    attachment->setName(QString());
    EXPECT_GE(plain->_sizeForString(QString()).width(), 8);
    // The same rule as an equation: the size of a single space, widened to 8 if it is narrower,
    // with the height left alone because it is expanded to 0.
    EXPECT_EQ(plain->_sizeForString(QString()), plain->_sizeForString(QStringLiteral(" ")).expandedTo(QSizeF(8, 0)));
    auto unnamed = platform::make<NamedAttachment>(QString(), &document);
    auto bare = platform::make<PlainTagCell>(unnamed.get());
    EXPECT_EQ(bare->_baselineAdjustmentWithLayoutManager(lm), 0);

    // Icons are scaled to the interior height, at most twice as wide, never enlarged.
    struct Case {
        QSize image;
        QSizeF thumbnail;
    };
    // The expected thumbnails below are worked out from a height of 16 and a limit of 32 in width,
    // so a change of this value has to stop the test here.
    ASSERT_EQ(CVAttachmentCell::minimumInteriorHeight(), 16);
    // 100x50 shrinks by 16/50 to 32x16, exactly at the width limit. 200x50 would become 64x16, too
    // wide, so the width decides: 32/200 gives 32x8. 10x10 already fits and keeps its size.
    for (const Case &c : {Case{{100, 50}, {32, 16}}, Case{{200, 50}, {32, 8}}, Case{{10, 10}, {10, 10}}}) {
        QImage image(c.image, QImage::Format_ARGB32);
        image.fill(Qt::red);
        bare->setThumbnailFromOriginalImage(image);
        EXPECT_EQ(bare->thumbnailSize(), c.thumbnail) << c.image.width() << "x" << c.image.height();
    }
    // A null image takes the previous thumbnail away instead of leaving the last one in place.
    bare->setThumbnailFromOriginalImage(QImage());
    EXPECT_TRUE(bare->thumbnail().isNull());
}

// Draws the seven rows into one picture and compares it with a stored reference. The order of the
// rows and the spacing are part of that reference, so a new case belongs at the end and needs a
// new picture.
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
    // Each row takes 36 pixels, so the seven rows make a picture 252 high, with tops at 4, 40, 76
    // and so on up to 220.
    QImage image(260, 36 * int(std::size(rows)), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    int y = 4;
    for (const Row &row : rows) {
        auto attachment = platform::make<NamedAttachment>(QStringLiteral("Quarterly plans"), &document);
        // Set before the text is laid out, so that the first layout already sees the expanded
        // state.
        attachment->setIsExpanded(row.expanded);
        auto text = textWith(attachment.get());
        StyledLayoutManager *lm = layOut(text.get(), row.style);
        lm->highlighted = row.highlighted;
        if (row.highlighted) // the selection a highlighted name stands on
            painter.fillRect(QRectF(0, y - 2, image.width(), 24), QColor(56, 117, 215));
        // The hover object is not kept and invalidate is never called on it, the call that ends
        // hovering in the first test.
        if (row.hover)
            (void)cellOf(attachment.get(), lm)->createHoverForPointInRectOfViewLayoutManager(QPointF(), frameOf(lm),
                                                                                             nullptr, lm);
        lm->drawGlyphsForGlyphRangeAtPoint(Range(0, lm->numberOfGlyphs()), QPointF(6, y), &painter);
        y += 36;
    }
    // The painter has to finish with the image before the pixels are compared.
    painter.end();
    QString why;
    EXPECT_TRUE(corvel::test::matchesReferenceImage(image, QStringLiteral("tests/Attachments/references/attachment-cells.png"), &why))
        << why.toStdString();
}

// Clicks the triangle of an attachment that has nothing to expand, then of one linked to a real
// file, and finally lets the mouse go outside. The return value says whether the cell dealt with
// the click, which is separate from whether anything expanded.
TEST_F(AttachmentCellTest, TriangleClicksExpandAndCollapseUndoably)
{
    auto attachment = platform::make<NamedAttachment>(QStringLiteral("Plans"), &document);
    auto text = textWith(attachment.get());
    StyledLayoutManager *lm = layOut(text.get());
    CVAttachmentCell *cell = cellOf(attachment.get(), lm);
    const QRectF frame = frameOf(lm);
    // Three points in from the triangle's corner, so that the click lands inside it and not on its
    // edge.
    const QPointF triangle = cell->_trianglePointForCellFrame(frame) + QPointF(3, 3);
    QWidget view;

    // An attachment without a file or link has nothing to expand into.
    tracking.release(triangle);
    // The click still counts as handled, so the view does not go on to treat it as a click in the
    // text.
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
    // The names checked in the loop must come from the clicks, not from steps recorded during the
    // preparation.
    document.clearUndo();
    platform::UndoManager *um = document.undoManager();
    // The second pass depends on the first: one click on the collapsed attachment expands it, and
    // the same click on the expanded one collapses it.
    for (bool expanded : {true, false}) {
        // Expansion records nothing itself; it names the step the click makes.
        um->beginUndoGrouping();
        // An empty registration gives the group a step to which the action name can belong.
        // Without it the group would hold nothing, as expanding registers no undo of its own.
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
    // The press is on the triangle, but the button comes up 100 points to the right, so the state
    // left by the loop, collapsed, must remain.
    tracking.release(linkedTriangle + QPointF(100, 0));
    EXPECT_FALSE(linkedCell->trackMouseInRectOfViewAtCharacterIndexUntilMouseUpLayoutManager(
        click(linkedTriangle), linkedFrame, &view, 2, true, linkedLM));
    EXPECT_FALSE(linked->isExpanded());
}

// Follows one attachment through two clicks in a real text view. The first finds the character
// unselected and selects it; the second finds it selected and opens the field editor. The typed
// name is then stored as one undoable step.
TEST_F(AttachmentCellTest, ClicksOnTheNameSelectThenRenameKeepingWhatWasTyped)
{
    auto attachment = platform::make<NamedAttachment>(QStringLiteral("Plans"), &document);
    platform::TextView view;
    platform::LayoutManager *lm = layOutInView(view, textWith(attachment.get()).get());
    ASSERT_TRUE(lm);
    // A plain layout manager answers no style: the tag form.
    CVAttachmentCell *cell = cellOf(attachment.get(), lm);
    ASSERT_TRUE(cell);
    const QRectF frame = frameOf(lm);
    // The middle of the name's rectangle, well away from the triangle, whose clicks mean something
    // else.
    const QPointF name = cell->_textRectForCellFrame(frame).center();

    // The first click selects the attachment character.
    tracking.release(name);
    EXPECT_TRUE(cell->trackMouseInRectOfViewAtCharacterIndexUntilMouseUpLayoutManager(click(name), frame, &view, 2,
                                                                                      true, lm));
    // Exactly the attachment character at index 2. The second click relies on this selection, so
    // the two clicks cannot be swapped or separated by a change of selection.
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
    // Cleared after the editor has opened, so the only step left to undo is the rename.
    document.clearUndo();
    platform::UndoManager *um = document.undoManager();
    um->beginUndoGrouping();
    editor->doCommandBySelector(QStringLiteral("cancelOperation:")); // Escape keeps the typed name
    um->endUndoGrouping();
    EXPECT_EQ(attachment->name(), QStringLiteral("Budget"));
    EXPECT_FALSE(cell->isEditing());
    // The cell lets go of its editor once editing ends, so `editor` must not be used from here on.
    EXPECT_EQ(cell->fieldEditor(), nullptr);
    EXPECT_EQ(um->undoActionName(), QStringLiteral("Change Attachment Name"));
    um->undo();
    EXPECT_EQ(attachment->name(), QStringLiteral("Plans"));
}

// The editor over the tag shows the whole name on one line where the tag drew it.
TEST_F(AttachmentCellTest, TheNameEditorShowsTheWholeName)
{
    // Names of different lengths, down to a single wide letter, where an editor slightly too
    // narrow would wrap or cut the text.
    for (const QString &name : {QStringLiteral("att"), QStringLiteral("Plans"), QStringLiteral("W")}) {
        SCOPED_TRACE(name.toStdString());
        auto attachment = platform::make<NamedAttachment>(name, &document);
        platform::TextView view;
        platform::LayoutManager *lm = layOutInView(view, textWith(attachment.get()).get());
        ASSERT_TRUE(lm);
        CVAttachmentCell *cell = cellOf(attachment.get(), lm);
        ASSERT_TRUE(cell);
        // Editing is started directly, without the two clicks that the previous test needs,
        // because only the editor's geometry matters here.
        cell->startEditingInViewCellFrameLayoutManager(&view, frameOf(lm), lm);
        CVAttachmentFieldEditor *editor = cell->fieldEditor();
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->string(), name);
        // Line counts and rectangles mean nothing until the editor's own text has been laid out.
        editor->layoutManager()->ensureLayoutForCharacterRange(Range(0, name.size()));
        EXPECT_EQ(editor->layoutManager()->numberOfLines(), 1);
        // The last character alone: Range(2, 1) for "att" and Range(0, 1) for "W". The names must
        // not be empty, or the index would be -1.
        const QRectF last = editor->boundingRectForCharacterRange(Range(name.size() - 1, 1));
        EXPECT_LE(last.right(), editor->width()) << "the last letter ends past the editor's edge";
        // Ends the editing before the view, a local of this pass, is destroyed.
        editor->doCommandBySelector(QStringLiteral("cancelOperation:"));
    }
}

// In the link form there is no name tag to edit, so a direct request to start editing is refused
// with a beep, and a double click is left to the view.
TEST_F(AttachmentCellTest, RenamingOnlyInTheTagForm)
{
    auto attachment = platform::make<NamedAttachment>(QStringLiteral("Plans"), &document);
    auto text = textWith(attachment.get());
    StyledLayoutManager *lm = layOut(text.get(), CVAttachmentCellStyleLink);
    CVAttachmentCell *cell = cellOf(attachment.get(), lm);
    QWidget view;
    // The counter runs on through the whole program, so the test compares it with the value before
    // the call rather than with a fixed number.
    const int beeps = platform::beepCount();
    cell->startEditingInViewCellFrameLayoutManager(&view, frameOf(lm), lm);
    EXPECT_EQ(platform::beepCount(), beeps + 1);
    EXPECT_FALSE(cell->isEditing());
    // A double click on the name is not handled: the view takes it.
    const QPointF name = frameOf(lm).center();
    tracking.release(name);
    // False passes the double click on to the view, in contrast to the single clicks on a tag's
    // name, which the cell handles itself.
    EXPECT_FALSE(cell->trackMouseInRectOfViewAtCharacterIndexUntilMouseUpLayoutManager(click(name, 2), frameOf(lm),
                                                                                       &view, 2, true, lm));
    EXPECT_FALSE(cell->isEditing());
}

// Presses on the name and moves by different distances, with RecordingServices giving the outcome
// of each drop. Nothing is dragged below the threshold, a copy leaves the text alone, and a move
// takes the attachment character out in a way that can be undone.
TEST_F(AttachmentCellTest, DragsStartOnlyAfterTheMouseMovesFourPointsAndMovesRemoveTheCharacter)
{
    auto attachment = platform::make<NamedAttachment>(QStringLiteral("Plans"), &document);
    Ref<CVTextStorage> text = document.text(QStringLiteral("a  b"));
    // Inserted between the two spaces of "a  b", which gives the index 2 and the length of five
    // that frameOf and the checks below expect.
    text->insertAttachmentCharacterIndex(attachment.get(), 2);
    StyledLayoutManager *lm = layOut(text.get());
    CVAttachmentCell *cell = cellOf(attachment.get(), lm);
    ASSERT_TRUE(cell);
    const QRectF frame = frameOf(lm);
    const QPointF start = cell->_textRectForCellFrame(frame).center();
    QWidget view;

    // Three points is short of the threshold, so the check must report no drag and leave the
    // services uncalled.
    tracking.drag(start + QPointF(3, 0));
    tracking.release(start + QPointF(3, 0));
    EXPECT_FALSE(cell->checkForDragWithEventInRectOfView(click(start), frame, &view));
    EXPECT_EQ(services.drags, 0);

    services.answer = platform::DragOperationCopy;
    tracking.drag(start + QPointF(5, 0));
    EXPECT_TRUE(cell->checkForDragWithEventInRectOfView(click(start), frame, &view));
    EXPECT_EQ(services.drags, 1);
    // The picture dragged covers the attachment's frame; the comparison uses the size in points,
    // so it holds whatever the image's pixel ratio.
    EXPECT_EQ(services.lastImage.deviceIndependentSize(), frame.size());
    EXPECT_EQ(text->length(), 5) << "a copy leaves the attachment";

    services.answer = platform::DragOperationMove;
    // Six points straight down this time, so vertical movement is shown to count as well as
    // horizontal.
    tracking.drag(start + QPointF(0, 6));
    document.clearUndo();
    // The group gathers what the move does to the text, so the single undo below brings the
    // attachment back.
    document.undoManager()->beginUndoGrouping();
    EXPECT_TRUE(cell->checkForDragWithEventInRectOfView(click(start), frame, &view));
    document.undoManager()->endUndoGrouping();
    EXPECT_EQ(text->string(), QStringLiteral("a  b"));
    document.undoManager()->undo();
    // Undo restores the very same attachment object, not a copy with equal contents.
    EXPECT_EQ(text->attributedString().attachmentAtIndex(2).get(), attachment.get());
}

// Compares the context menus of an embedded, unsaved file and of a linked one, and checks what
// activation tells the user when nothing can be opened. Alerts and launches go through drivers, so
// no dialog waits for an answer.
TEST_F(AttachmentCellTest, ContextMenuAndActivation)
{
    QWidget view;
    // An embedded file never saved: no Open; activating says why.
    auto wrapper = platform::FileWrapper::createRegularFileWithContents(QByteArray("hello"));
    // The preferred file name is set before the attachment is created from the wrapper, so that it
    // is there to be read at creation.
    wrapper->setPreferredFilename(QStringLiteral("hello.txt"));
    Ref<CVTextAttachment> embedded = CVTextAttachment::createWithFileWrapperDocument(wrapper, &document);
    ASSERT_TRUE(embedded);
    auto text = textWith(embedded.get());
    StyledLayoutManager *lm = layOut(text.get());
    CVAttachmentCell *cell = cellOf(embedded.get(), lm);
    // The cell hands the menu over to the caller, and the unique_ptr deletes it. It is kept alive
    // to the end of the test because Cut is triggered further down.
    std::unique_ptr<QMenu> menu(cell->menuForEventInRectOfViewLayoutManager(click(QPointF()), frameOf(lm), &view, lm));
    QStringList titles;
    for (QAction *action : menu->actions())
        titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Cut"), QStringLiteral("Copy")}));
    QStringList alerts;
    // The driver stands in for the dialog: it notes title and message and answers with the default
    // button. It captures the local list by reference, so the previous driver has to be put back
    // before that list is gone.
    auto previous = platform::Alert::setDriver([&](const platform::Alert &alert) -> std::optional<int> {
        alerts << alert.title() + QStringLiteral(" / ") + alert.message();
        return platform::Alert::DefaultReturn;
    });
    cell->activateInViewLayoutManager(&view, lm);
    platform::Alert::setDriver(previous);
    EXPECT_EQ(alerts, QStringList{QStringLiteral("Unable to open attachment / The document containing the attachment "
                                                 "needs to be saved before you can open the attachment.")});

    // A saved file no program opens: the alert names it instead of a silent beep.
    {
        QTemporaryDir saved;
        const QString odd = saved.filePath(QStringLiteral("notes.zzq"));
        // Opening for writing is enough to create an empty file, and the temporary QFile closes it
        // at the end of the statement.
        QFile(odd).open(QIODevice::WriteOnly);
        auto unopened = platform::make<NamedAttachment>(QStringLiteral("notes"), &document, QUrl::fromLocalFile(odd));
        auto unopenedText = textWith(unopened.get());
        StyledLayoutManager *unopenedLM = layOut(unopenedText.get());
        // Returning false plays the part of a desktop on which no program opened the file.
        platform::Workspace::sharedWorkspace()->setLauncher([](const QUrl &) { return false; });
        alerts.clear();
        previous = platform::Alert::setDriver([&](const platform::Alert &alert) -> std::optional<int> {
            alerts << alert.title() + QStringLiteral(" / ") + alert.message();
            return platform::Alert::DefaultReturn;
        });
        cellOf(unopened.get(), unopenedLM)->activateInViewLayoutManager(&view, unopenedLM);
        // The alert may come on a later pass of the event loop, so pending events are run before
        // the driver is taken away.
        QCoreApplication::processEvents();
        platform::Alert::setDriver(previous);
        platform::Workspace::sharedWorkspace()->setLauncher(nullptr);
        ASSERT_EQ(alerts.size(), 1);
        EXPECT_TRUE(alerts.front().startsWith(QStringLiteral("Unable to open attachment / "))) << alerts.front().toStdString();
        EXPECT_TRUE(alerts.front().contains(QStringLiteral("notes.zzq"))) << alerts.front().toStdString();
    }

    // Cut goes to the layout manager's delegate.
    menu->actions().at(0)->trigger();
    // One command and nothing else: building the menu and activating the cell sent none to the
    // manager before this.
    EXPECT_EQ(lm->commands, QStringList{QStringLiteral("cut:")});

    // A linked file that exists: Open and the file manager come first.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.pdf"));
    QFile(path).open(QIODevice::WriteOnly);
    auto linked = platform::make<NamedAttachment>(QStringLiteral("x"), &document, QUrl::fromLocalFile(path));
    auto linkedText = textWith(linked.get());
    StyledLayoutManager *linkedLM = layOut(linkedText.get());
    // An empty frame will do here, as the test looks just at the entries and shows the menu
    // nowhere.
    std::unique_ptr<QMenu> linkedMenu(cellOf(linked.get(), linkedLM)
                                          ->menuForEventInRectOfViewLayoutManager(click(QPointF()), QRectF(), &view,
                                                                                  linkedLM));
    titles.clear();
    for (QAction *action : linkedMenu->actions())
        titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
    // With a file that exists, the two file entries lead and a separator divides them from Cut and
    // Copy; the unsaved file above has neither the entries nor the separator.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Open"), QStringLiteral("Show in File Manager"), QStringLiteral("-"),
                                   QStringLiteral("Cut"), QStringLiteral("Copy")}));
}

namespace {

// Creates the folders on the way as needed and replaces any earlier contents. A failed ASSERT
// returns from this helper alone, so the calling test carries on with the failure already
// recorded.
void writeFile(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

// Titles in menu order with "-" for each separator, so a whole menu, grouping included, is
// compared as one list.
QStringList titlesOf(QMenu *menu)
{
    QStringList titles;
    for (QAction *action : menu->actions())
        titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return titles;
}

} // namespace

// Fills the fixture's private applications folder with four desktop entries and reads the submenu
// built from them. Two entries match text/plain and have a name; one lacks a name and one is meant
// for pictures. The programs are never run: a starter hook records the program and its arguments
// as separate strings.
TEST_F(AttachmentCellTest, OpenWithListsTheDesktopsApplicationsByNameAndStartsTheChosenOneWithoutAShell)
{
    const QString apps = applications.filePath(QStringLiteral("applications/"));
    writeFile(apps + "zeta.desktop", "[Desktop Entry]\nType=Application\nName=zeta Editor\nIcon=accessories-text-editor\n"
                                     "Exec=zeta --open %f\nMimeType=text/plain;\n");
    // The C++ literal puts a backslash and an "s" in the file, the desktop entry escape for a
    // space, so the menu must show "Alpha viewer".
    writeFile(apps + "alpha.desktop", "[Desktop Entry]\nType=Application\nName=Alpha\\sviewer\nExec=alpha %U\n"
                                      "MimeType=text/plain;\n");
    writeFile(apps + "nameless.desktop", "[Desktop Entry]\nType=Application\nExec=nameless %f\nMimeType=text/plain;\n");
    // A valid, named application for another type: it must be missing from the submenu because of
    // its MimeType line alone.
    writeFile(apps + "images.desktop", "[Desktop Entry]\nType=Application\nName=Images\nExec=images %f\n"
                                       "MimeType=image/png;\n");
    QTemporaryDir dir;
    // A name a shell would take apart: it must reach the program as one argument.
    const QString path = dir.filePath(QStringLiteral("notes; rm -rf ~ $(id) `x`.txt"));
    writeFile(path, "words\n");
    auto linked = platform::make<NamedAttachment>(QStringLiteral("notes"), &document, QUrl::fromLocalFile(path));
    auto text = textWith(linked.get());
    StyledLayoutManager *lm = layOut(text.get());
    QWidget view;
    std::unique_ptr<QMenu> menu(cellOf(linked.get(), lm)->menuForEventInRectOfViewLayoutManager(click(QPointF()), QRectF(),
                                                                                               &view, lm));
    EXPECT_EQ(titlesOf(menu.get()), (QStringList{"Open", "Open With", "Show in File Manager", "-", "Cut", "Copy"}));
    QMenu *submenu = menu->actions().at(1)->menu();
    ASSERT_TRUE(submenu);
    // Sorted by name without regard to case; an entry without a name is left out.
    EXPECT_EQ(titlesOf(submenu), (QStringList{"Alpha viewer", "zeta Editor"}));

    QList<QStringList> started;
    PXSetProgramStarterForTesting([&](const QString &program, const QStringList &arguments) {
        started.append(QStringList{program} + arguments);
        return true;
    });
    // Triggered in menu order, so `started` holds alpha first and zeta second whatever order the
    // files were read in.
    for (QAction *item : submenu->actions())
        item->trigger();
    const int beeps = platform::beepCount();
    // The replaced starter reports failure and records nothing, so `started` still holds just the
    // two earlier launches when it is checked.
    PXSetProgramStarterForTesting([](const QString &, const QStringList &) { return false; });
    submenu->actions().at(0)->trigger();
    PXSetProgramStarterForTesting(nullptr);
    EXPECT_EQ(platform::beepCount(), beeps + 1) << "a program that does not start beeps";
    // The code in the Exec line decides the form: %U hands over a fully encoded URL, %f the plain
    // path. The path stays a single argument, although it contains spaces, a semicolon and other
    // characters that a shell would act on.
    EXPECT_EQ(started, (QList<QStringList>{{"alpha", QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)},
                                           {"zeta", "--open", path}}));
}

// Tests the expansion of an Exec line on its own, without menus or files on disk. Each case gives
// the line, the item to open and the expected argument list, or nothing where the line cannot be
// used for that item.
TEST(LaunchServicesExecTest, FieldCodesExpandIntoSeparateArguments)
{
    // Only the case with %c, %k and %i draws on these values: the name, the path of the desktop
    // file and the icon. %i becomes two arguments, "--icon" and the icon's name.
    PXApplicationInfo info;
    info.name = QStringLiteral("Viewer");
    info.icon = QStringLiteral("viewer-icon");
    info.path = QStringLiteral("/usr/share/applications/viewer.desktop");
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/tmp/a b.txt"));
    const QUrl web(QStringLiteral("https://example.org/a?b=c"));
    struct Case {
        const char *exec;
        QUrl item;
        std::optional<QStringList> expected;
    };
    // Quotes group words and are removed, a doubled percent sign gives one, and spaces inside the
    // item never split it: "/tmp/a b.txt" stays one argument. The codes %d, %D, %n, %N, %v and %m
    // vanish without leaving empty arguments. An open quote, two item codes in one line, or a line
    // without a program gives no command at all.
    const Case cases[] = {
        {"viewer %f", file, QStringList{"viewer", "/tmp/a b.txt"}},
        {"viewer %U", file, QStringList{"viewer", "file:///tmp/a%20b.txt"}},
        {"viewer --file=%u", web, QStringList{"viewer", "--file=https://example.org/a?b=c"}},
        {"viewer --name %c %k %i %F", file,
         QStringList{"viewer", "--name", "Viewer", "/usr/share/applications/viewer.desktop", "--icon", "viewer-icon",
                     "/tmp/a b.txt"}},
        {"\"/opt/my app/bin\"  -x \"50%%\" %f", file, QStringList{"/opt/my app/bin", "-x", "50%", "/tmp/a b.txt"}},
        {"sh -c \"echo \\\"$1\\\"\" %f", file, QStringList{"sh", "-c", "echo \"$1\"", "/tmp/a b.txt"}},
        {"viewer %d %D %n %N %v %m %f", file, QStringList{"viewer", "/tmp/a b.txt"}},
        {"viewer", web, QStringList{"viewer", "https://example.org/a?b=c"}}, // no code: the item goes last
        {"viewer %f", web, std::nullopt},                                    // files only, and this is no file
        {"viewer \"unterminated %f", file, std::nullopt},
        {"viewer %f %u", file, std::nullopt},
        {"", file, std::nullopt},
        {"%f", file, std::nullopt}, // the attachment is never the program
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.exec);
        EXPECT_EQ(PXCommandLineForExecLine(QString::fromUtf8(c.exec), c.item, info), c.expected);
    }
}

// Activates links whose file was moved or deleted and follows each possible answer. A repaired
// link is a new attachment put in place of the old one in the text, so the tests look at the
// character at index 2 again after each answer instead of trusting the object they started with.
TEST_F(AttachmentCellTest, AMovedLinkAsksToFixItsReferenceAndAMissingOneToBeLocated)
{
    QTemporaryDir dir;
    const QString oldPath = dir.filePath(QStringLiteral("plan.txt"));
    const QString newPath = dir.filePath(QStringLiteral("plan-final.txt"));
    writeFile(oldPath, "plan\n");
    QWidget view;
    QList<QUrl> opened;
    platform::Workspace::sharedWorkspace()->setLauncher([&](const QUrl &url) {
        opened.append(url);
        return true;
    });
    QStringList alerts;
    int answer = platform::Alert::DefaultReturn;
    auto previousAlerts = platform::Alert::setDriver([&](const platform::Alert &alert) -> std::optional<int> {
        // Three strings are added for each alert: title, message and button names. A list of size
        // 3 further down therefore means a single alert.
        alerts << alert.title() << alert.message() << alert.defaultButton() + QStringLiteral("|") + alert.alternateButton();
        return answer;
    });
    // Puts the hooks back however the test ends, including the early return of a failed ASSERT. It
    // is declared after the lists that the drivers capture, so it is destroyed before them and no
    // driver is left pointing at a dead variable.
    struct Restore {
        platform::Alert::Driver alerts;
        ~Restore()
        {
            platform::Alert::setDriver(alerts);
            platform::Panel::setDriver(nullptr);
            platform::Workspace::sharedWorkspace()->setLauncher(nullptr);
        }
    } restore{previousAlerts};

    // Moved: "Fix Reference" puts a link to the new place in the text (one undo step) and opens it.
    auto moved = platform::make<NamedAttachment>(QStringLiteral("Plan"), &document, QUrl::fromLocalFile(oldPath));
    // Expanded on purpose, to see that the replacement attachment takes this state over along with
    // the name.
    moved->setIsExpanded(true);
    Ref<CVTextStorage> text = document.text(QStringLiteral("a  b"));
    text->insertAttachmentCharacterIndex(moved.get(), 2);
    StyledLayoutManager *lm = layOut(text.get());
    // The rename comes after the attachment was created, so the attachment has seen the file at
    // its old path and can recognise it at the new one.
    ASSERT_TRUE(QFile::rename(oldPath, newPath));
    document.clearUndo();
    document.undoManager()->beginUndoGrouping();
    cellOf(moved.get(), lm)->activateInViewLayoutManager(&view, lm);
    EXPECT_EQ(text->attributedString().attachmentAtIndex(2).get(), moved.get()) << "the sheet answers on a later pass";
    // The answer is handled on this pass, while the undo group is still open, so the replacement
    // falls inside the group that is undone below.
    QCoreApplication::processEvents();
    document.undoManager()->endUndoGrouping();
    EXPECT_EQ(alerts, (QStringList{"This attachment has been moved.  Would you like to update the alias?",
                                   "It used to be at " + oldPath + ", but is now at " + newPath + ".",
                                   "Fix Reference|Cancel"}));
    auto *repaired = dynamic_cast<CVTextAttachment *>(text->attributedString().attachmentAtIndex(2).get());
    ASSERT_TRUE(repaired);
    // The old attachment is left as it was, which is what lets undo put the same object back.
    EXPECT_NE(repaired, moved.get());
    EXPECT_EQ(repaired->externalURL(), QUrl::fromLocalFile(newPath));
    EXPECT_EQ(repaired->name(), QStringLiteral("Plan"));
    EXPECT_TRUE(repaired->isExpanded());
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(newPath)});
    document.undoManager()->undo();
    EXPECT_EQ(text->attributedString().attachmentAtIndex(2).get(), moved.get());

    // "Cancel" forgets the alias: activating the still-missing link then does nothing, without a beep.
    answer = platform::Alert::AlternateReturn;
    alerts.clear();
    opened.clear();
    // Laid out afresh after the undo, giving a new manager whose cell belongs to the original
    // attachment.
    lm = layOut(text.get());
    CVAttachmentCell *cell = cellOf(moved.get(), lm);
    cell->activateInViewLayoutManager(&view, lm);
    QCoreApplication::processEvents();
    // One alert's worth of strings. Cancelling leaves the text alone, but drops the alias, and
    // that changes what the next activation does.
    EXPECT_EQ(alerts.size(), 3);
    EXPECT_EQ(moved->externalAlias(), nullptr);
    const int beeps = platform::beepCount();
    // Emptied before the second activation, so that an empty list afterwards proves that the
    // question is not asked again.
    alerts.clear();
    cell->activateInViewLayoutManager(&view, lm);
    QCoreApplication::processEvents();
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_EQ(platform::beepCount(), beeps);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(text->attributedString().attachmentAtIndex(2).get(), moved.get());

    // Missing, and the alias cannot find it: an open panel asks where it is.
    const QString gonePath = dir.filePath(QStringLiteral("gone.txt"));
    // Lies in a subfolder that writeFile creates, under a name unlike the missing file's, so the
    // alias has nothing by which to find it and the panel has to ask.
    const QString elsewhere = dir.filePath(QStringLiteral("found/here.txt"));
    writeFile(gonePath, "x");
    writeFile(elsewhere, "y");
    struct Turn {
        bool choose;
        QUrl expectedLink;
    };
    // The first turn picks the file elsewhere and expects the link to point there; the second
    // cancels and expects the link to keep its old address.
    for (const Turn &turn : {Turn{true, QUrl::fromLocalFile(elsewhere)}, Turn{false, QUrl::fromLocalFile(gonePath)}}) {
        SCOPED_TRACE(turn.choose);
        // Written again on each turn, because the file must exist while the attachment is created
        // and the turn before has deleted it.
        writeFile(gonePath, "x");
        auto missing = platform::make<NamedAttachment>(QStringLiteral("Gone"), &document, QUrl::fromLocalFile(gonePath));
        ASSERT_TRUE(QFile::remove(gonePath));
        Ref<CVTextStorage> missingText = document.text(QStringLiteral("a  b"));
        missingText->insertAttachmentCharacterIndex(missing.get(), 2);
        StyledLayoutManager *missingLM = layOut(missingText.get());
        QString accessory, proposed;
        bool single = false;
        // Plays the user at the open panel: it reads the panel's label, proposed file and
        // selection mode before answering, since the panel is not available to the test
        // afterwards.
        platform::Panel::setDriver([&](platform::Panel &panel) -> std::optional<platform::Panel::Answer> {
            if (auto *label = panel.findChild<QLabel *>(QStringLiteral("missingFileAccessory")))
                accessory = label->text();
            // value(0) gives an empty string when nothing is proposed, so the check below fails
            // with a message instead of reading past the list.
            proposed = panel.selectedFiles().value(0);
            single = !static_cast<platform::OpenPanel &>(panel).allowsMultipleSelection();
            if (!turn.choose)
                return platform::Panel::Answer{platform::Panel::CancelButton, {}, {}};
            return platform::Panel::Answer{platform::Panel::OKButton, {elsewhere}, {}};
        });
        opened.clear();
        cellOf(missing.get(), missingLM)->activateInViewLayoutManager(&view, missingLM);
        QCoreApplication::processEvents();
        EXPECT_EQ(accessory, gonePath + " cannot be located.\nYou may locate it now or cancel to resolve the problem later.");
        EXPECT_TRUE(proposed.endsWith(QStringLiteral("/gone.txt"))) << proposed.toStdString();
        EXPECT_TRUE(single);
        auto *now = dynamic_cast<CVTextAttachment *>(missingText->attributedString().attachmentAtIndex(2).get());
        ASSERT_TRUE(now);
        EXPECT_EQ(now->externalURL(), turn.expectedLink);
        EXPECT_EQ(now->name(), QStringLiteral("Gone"));
        // A located file is opened straight away, while cancelling opens nothing and, as with a
        // moved file, forgets the alias.
        EXPECT_EQ(opened, turn.choose ? QList<QUrl>{QUrl::fromLocalFile(elsewhere)} : QList<QUrl>());
        if (!turn.choose)
            EXPECT_EQ(missing->externalAlias(), nullptr);
    }
}

// A PDF file must become a picture attachment that keeps its page. The test covers creation from a
// wrapper and from a link, copying, damaged data, and the difference between the bitmap drawn on
// screen and the page drawn on paper.
TEST_F(AttachmentCellTest, PDFPicturesShowAsPicturesAndPrintFromTheirPDF)
{
    // The picture and movie kinds have to be registered before an attachment is created from a
    // file, or the file would not become one of them.
    CVRegisterAttachmentKinds();
    auto wrapper = platform::FileWrapper::createRegularFileWithContents(fixtures::pdf(60, 30));
    wrapper->setPreferredFilename(QStringLiteral("Chart.pdf"));
    Ref<CVTextAttachment> made = CVTextAttachment::createWithFileWrapperDocument(wrapper, &document);
    auto *picture = dynamic_cast<CVImageTextAttachment *>(made.get());
    ASSERT_TRUE(picture) << "a PDF is a picture, not a link";
    ASSERT_TRUE(picture->imagePDF());
    EXPECT_EQ(picture->imageSize(), QSizeF(60, 30));
    // The page of 60 by 30 points is rendered at twice that size, 120 by 60 pixels.
    EXPECT_EQ(picture->image().size(), QSize(120, 60)) << "two pixels a point on screen";
    EXPECT_EQ(picture->xmlCellType(), QStringLiteral("com.adobe.pdf"));
    Ref<CVTextAttachment> copy = picture->copyWithDocument(&document);
    // The copy refers to the same PDF object rather than reading the data again.
    EXPECT_EQ(dynamic_cast<CVImageTextAttachment *>(copy.get())->imagePDF(), picture->imagePDF());

    // What only looks like a PDF stays a file attachment; so does a linked one that does not read.
    auto junk = platform::FileWrapper::createRegularFileWithContents(QByteArray("%PDF-1.4 nothing more"));
    junk->setPreferredFilename(QStringLiteral("Broken.pdf"));
    EXPECT_FALSE(dynamic_cast<CVImageTextAttachment *>(CVTextAttachment::createWithFileWrapperDocument(junk, &document).get()));
    QTemporaryDir dir;
    const QString linkedPath = dir.filePath(QStringLiteral("Linked.pdf"));
    writeFile(linkedPath, fixtures::pdf(20, 40));
    Ref<CVTextAttachment> linkedRef = CVTextAttachment::createWithURLDocument(QUrl::fromLocalFile(linkedPath), &document);
    auto *linked = dynamic_cast<CVImageTextAttachment *>(linkedRef.get());
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->imageSize(), QSizeF(20, 40));

    // On screen the picture is the bitmap; on paper (style 3) the page is drawn again at the
    // device's resolution, so the edge between red and blue stays sharp at three pixels a point.
    auto text = textWith(picture);
    // Both managers show the same text and differ in style alone, so any difference between the
    // two pictures comes from the form in which they are drawn.
    StyledLayoutManager *screen = layOut(text.get(), CVAttachmentCellStyleLink);
    StyledLayoutManager *paper = layOut(text.get(), CVAttachmentCellStylePlainNameOffScreen);
    const double scale = 3;
    // 190 by 60 points at three pixels a point, 570 by 180 pixels: room for the screen picture at
    // x 4 and the paper one at x 96.
    QImage image(int(190 * scale), int(60 * scale), QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.scale(scale, scale);
        screen->drawGlyphsForGlyphRangeAtPoint(Range(0, screen->numberOfGlyphs()), QPointF(4, 10), &painter);
        paper->drawGlyphsForGlyphRangeAtPoint(Range(0, paper->numberOfGlyphs()), QPointF(96, 10), &painter);
    }
    QString why;
    EXPECT_TRUE(corvel::test::matchesReferenceImage(image, QStringLiteral("tests/Attachments/references/pdf-picture.png"), &why))
        << why.toStdString();
    // Find the paper picture's edge: the last red and first blue column on its middle row.
    const QRectF frame = frameOf(paper).translated(96, 10);
    // The picture is 30 points high, so 15 points below its top is the middle row; the scale turns
    // points into pixels.
    const int y = int((frame.y() + 15) * scale);
    int lastRed = -1, firstBlue = -1;
    // Starts at the left edge of the paper picture, so the red and blue of the screen picture
    // beside it are not counted. A blended column passes neither colour test and would open a gap
    // between lastRed and firstBlue.
    for (int x = int(frame.x() * scale); x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (c.red() > 200 && c.blue() < 50)
            lastRed = x;
        if (c.blue() > 200 && c.red() < 50 && firstBlue < 0)
            firstBlue = x;
    }
    ASSERT_GE(lastRed, 0);
    EXPECT_EQ(firstBlue, lastRed + 1) << "no blended column between the halves on paper";
}

// Printing uses a still cell in place of a player. The still shows a frame when a player on screen
// is showing the movie and grabStills has fetched one; otherwise it shows the file type's icon.
// The test goes through both cases, then through a movie that gives no frame.
TEST_F(AttachmentCellTest, PrintedMoviesShowTheFrameOnScreenElseTheIcon)
{
    CVRegisterAttachmentKinds();
    // A plain widget of the requested size takes the player's place, so no media backend is
    // needed.
    CVMovieAttachmentCell::setMovieViewFactory([](const QUrl &, QSizeF size) {
        auto *view = new QWidget;
        view->resize(size.toSize());
        return view;
    });
    QList<std::pair<QUrl, qint64>> grabs;
    QImage frame(40, 30, QImage::Format_ARGB32);
    frame.fill(Qt::darkGreen);
    QImage answer = frame;
    // Each request is recorded and answered with the current value of `answer`, captured by
    // reference, so the test can later make the grabber fail by changing that variable.
    CVMovieStillAttachmentCell::setFrameGrabber([&](const QUrl &url, qint64 position) {
        grabs.append({url, position});
        return answer;
    });
    struct Restore {
        ~Restore()
        {
            CVMovieStillAttachmentCell::setFrameGrabber(nullptr);
            CVMovieAttachmentCell::setMovieViewFactory(nullptr);
        }
    } restore;
    auto wrapper = platform::FileWrapper::createRegularFileWithContents(fixtures::quickTimeMovie(120, 60));
    wrapper->setPreferredFilename(QStringLiteral("Clip.mov"));
    Ref<CVTextAttachment> movie = CVTextAttachment::createWithFileWrapperDocument(wrapper, &document);
    ASSERT_TRUE(dynamic_cast<CVMovieTextAttachment *>(movie.get()));
    auto text = textWith(movie.get());
    const QImage icon = CVAttachmentIcons::iconForFileType(QStringLiteral("mov"), 32);

    // Paper asks for the still cell; nothing plays the movie on screen: the icon, no grab.
    auto lm = platform::make<StyledLayoutManager>();
    // Style and cell class are both set before the storage is attached, so that the still cell is
    // what the first notification creates.
    lm->style = CVAttachmentCellStylePlainNameOffScreen;
    lm->cellClass = QStringLiteral("CVMovieStillAttachmentCell");
    lm->addTextContainer(platform::make<platform::TextContainer>(QSizeF(400, 1e6)));
    lm->setTextStorage(text.get());
    lm->notifyCellsOfLayoutInRectView(QRectF(), nullptr);
    managers.push_back(lm);
    auto *still = dynamic_cast<CVMovieStillAttachmentCell *>(cellOf(movie.get(), lm.get()));
    ASSERT_TRUE(still);
    EXPECT_TRUE(still->attachmentImage() == icon);

    // A live player on screen (tags hidden, so it shows) that has shown no frame yet:
    // the frame at its place comes from the movie file, once, when a print
    // grabs its stills; drawing and measuring never wait on a player.
    StyledLayoutManager *live = layOut(text.get(), CVAttachmentCellStyleLink);
    // This cell belongs to the on-screen manager and is a player, while the paper manager's cell
    // for the same movie is a still. The still depends on the player's existence.
    auto *player = dynamic_cast<CVMovieAttachmentCell *>(cellOf(movie.get(), live));
    ASSERT_TRUE(player);
    movie->setIsExpanded(true);
    // Being expanded on screen is not enough: until grabStills is called the still keeps the icon
    // and the grabber is left alone.
    EXPECT_TRUE(still->attachmentImage() == icon);
    EXPECT_TRUE(grabs.isEmpty()) << "the still cell took a frame on its own";
    CVMovieStillAttachmentCell::grabStills();
    // The second call must not fetch the frame again, which the single entry in `grabs` confirms.
    CVMovieStillAttachmentCell::grabStills();
    EXPECT_TRUE(still->attachmentImage() == frame);
    EXPECT_EQ(still->attachmentImageSize(), QSizeF(40, 30));
    ASSERT_EQ(grabs.size(), 1);
    EXPECT_EQ(grabs.front().first, dynamic_cast<CVMovieTextAttachment *>(movie.get())->activeMovieURL());
    EXPECT_FALSE(grabs.front().first.isEmpty());
    // The player has shown nothing yet, so the frame asked for is the one at position 0.
    EXPECT_EQ(grabs.front().second, 0);

    // On paper the still stands where the movie's name would: the frame, else the icon.
    const auto paperFor = [&](platform::TextStorage *storage) {
        // Unlike the manager built earlier, these are not told of their layout here; the loop
        // below lays them out just before drawing. The fixture's list keeps each alive after the
        // lambda returns.
        auto paper = platform::make<StyledLayoutManager>();
        paper->style = CVAttachmentCellStylePlainNameOffScreen;
        paper->cellClass = QStringLiteral("CVMovieStillAttachmentCell");
        paper->addTextContainer(platform::make<platform::TextContainer>(QSizeF(400, 1e6)));
        paper->setTextStorage(storage);
        managers.push_back(paper);
        return paper.get();
    };
    Ref<CVTextAttachment> silent = CVTextAttachment::createWithFileWrapperDocument(wrapper, &document);
    silent->setIsExpanded(true); // expanded, but no player shows it anywhere
    auto framedText = textWith(movie.get());
    auto iconText = textWith(silent.get());
    StyledLayoutManager *framed = paperFor(framedText.get());
    StyledLayoutManager *iconic = paperFor(iconText.get());
    QImage page(160, 110, QImage::Format_ARGB32);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        for (auto [lm, y] : {std::pair{framed, 4.0}, std::pair{iconic, 56.0}}) {
            // Any earlier layout is thrown away first, so the sizes are measured again now that
            // the frame, 40 by 30, has taken the icon's place.
            lm->invalidateLayoutForCharacterRangeIsSoftActualCharacterRange(Range(0, lm->textStorage()->length()), false, nullptr);
            lm->ensureLayoutForCharacterRange(Range(0, lm->textStorage()->length()));
            lm->drawGlyphsForGlyphRangeAtPoint(Range(0, lm->numberOfGlyphs()), QPointF(4, y), &painter);
        }
    }
    QString why;
    EXPECT_TRUE(corvel::test::matchesReferenceImage(page, QStringLiteral("tests/Attachments/references/movie-stills.png"), &why))
        << why.toStdString();

    // Tags shown and the movie collapsed: nothing on screen plays it, so the icon again.
    movie->setIsExpanded(false);
    ASSERT_TRUE(still->documentShowsAttachmentTags() || !document.outline());
    // Whether a collapsed movie hides its player depends on the tags being shown, so the icon is
    // checked just when they are.
    if (still->documentShowsAttachmentTags())
        EXPECT_TRUE(still->attachmentImage() == icon);
    // A movie no frame can be taken from prints as the icon.
    movie->setIsExpanded(true);
    // A null image from the grabber stands for a movie that cannot be decoded.
    answer = QImage();
    Ref<CVTextAttachment> undecodable = CVTextAttachment::createWithFileWrapperDocument(wrapper, &document);
    undecodable->setIsExpanded(true);
    auto undecodableText = textWith(undecodable.get());
    // Laying the text out as a link creates the player on screen, so the missing frame, and not a
    // missing player, is the reason for the icon.
    ASSERT_TRUE(dynamic_cast<CVMovieAttachmentCell *>(cellOf(undecodable.get(), layOut(undecodableText.get(), CVAttachmentCellStyleLink))));
    CVMovieStillAttachmentCell::grabStills();
    // Made after the grab and outside any layout: the still is found through the attachment, not
    // through one particular cell.
    auto another = platform::make<CVMovieStillAttachmentCell>(undecodable.get());
    EXPECT_TRUE(another->attachmentImage() == icon);
}

// Contacts open through the desktop's program for contact cards: the card goes
// to it as a private temporary file, after asking when the address book lacks it.
TEST_F(AttachmentCellTest, ContactsOpenTheirCardWithTheDesktopsContactsProgram)
{
    // Works through the possible outcomes in turn with one contact: no program, a program
    // registered, the question cancelled, and an address book that refuses. The hooks stay in
    // place and `answer` selects the button for each round.
    CVRegisterAttachmentKinds();
    const QByteArray card = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;Jane;;;\r\nFN:Jane Doe\r\nUID:1234-ABCD\r\nEND:VCARD\r\n";
    Ref<CVAddressBookTextAttachment> contact = CVAddressBookTextAttachment::createWithVCardData(card, &document);
    ASSERT_TRUE(contact);
    // The question about adding the contact is asked because the address book lacks it, so the
    // test needs this to hold from the start.
    ASSERT_FALSE(contact->isDefinedInAddressBook());
    auto text = textWith(contact.get());
    StyledLayoutManager *lm = layOut(text.get());
    CVAttachmentCell *cell = cellOf(contact.get(), lm);
    ASSERT_TRUE(dynamic_cast<CVAddressBookAttachmentCell *>(cell));

    QList<QStringList> started;
    PXSetProgramStarterForTesting([&](const QString &program, const QStringList &arguments) {
        started.append(QStringList{program} + arguments);
        return true;
    });
    QStringList alerts;
    int answer = platform::Alert::DefaultReturn;
    auto previous = platform::Alert::setDriver([&](const platform::Alert &alert) -> std::optional<int> {
        alerts << alert.title() + QStringLiteral(" / ") + alert.message();
        return answer;
    });
    // Restores the alert driver and the program starter on every way out, and is destroyed before
    // the lists that both capture.
    struct Restore {
        platform::Alert::Driver alerts;
        ~Restore()
        {
            platform::Alert::setDriver(alerts);
            PXSetProgramStarterForTesting(nullptr);
        }
    } restore{previous};
    QWidget view;
    // Each round starts with empty lists and ends with pending events handled, so the counts
    // checked after it belong to that round alone.
    const auto activate = [&] {
        alerts.clear();
        started.clear();
        cell->activateInViewLayoutManager(&view, lm);
        QCoreApplication::processEvents();
    };
    const auto namesAMissingProgram = [&] {
        return alerts.join(u'\n').contains(QLatin1String("Address Book application"));
    };

    // No program for contact cards: said plainly, after the question.
    activate();
    ASSERT_EQ(alerts.size(), 2) << alerts.join(u'\n').toStdString();
    EXPECT_EQ(alerts.at(0), QStringLiteral("The contact \"Jane Doe\" is not present in your Address Book. / Viewing this "
                                           "attachment will cause the contact to be added to your address book."));
    EXPECT_TRUE(alerts.at(1).startsWith(QStringLiteral("No application is set up to open contact cards.")));
    EXPECT_TRUE(started.isEmpty());
    EXPECT_FALSE(namesAMissingProgram());

    // A program registered for the card type (under its older alias) in the data folder: "Add & View" hands it the card.
    writeFile(applications.filePath(QStringLiteral("applications/cards.desktop")),
              "[Desktop Entry]\nType=Application\nName=Cards\nExec=cards --open %f\nMimeType=text/x-vcard;\n");
    // The entry was written after the first round, so the list of applications must not have been
    // fixed when the earlier search found none.
    activate();
    EXPECT_EQ(alerts.size(), 1) << alerts.join(u'\n').toStdString();
    EXPECT_FALSE(namesAMissingProgram());
    ASSERT_EQ(started.size(), 1);
    // The program, its option and the file. The checks below index into this list, which is why
    // the size is asserted first.
    ASSERT_EQ(started.front().size(), 3);
    EXPECT_EQ(started.front().mid(0, 2), (QStringList{QStringLiteral("cards"), QStringLiteral("--open")}));
    const QString path = started.front().at(2);
    EXPECT_TRUE(path.endsWith(QStringLiteral("/Jane Doe.vcf"))) << path.toStdString();
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The file holds the card exactly as it was given, byte for byte, line ends included.
    EXPECT_EQ(written.readAll(), card);
    // The folder around the file carries the protection: neither the group nor other users may
    // list it.
    EXPECT_EQ(QFileInfo(QFileInfo(path).path()).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    QStringList toDelete;
    for (const auto &entry : document.filesToDelete)
        toDelete << entry.first;
    EXPECT_TRUE(toDelete.contains(path)) << "the document removes the copy at its next save or close";

    // "Cancel" opens nothing.
    answer = platform::Alert::AlternateReturn;
    activate();
    EXPECT_EQ(alerts.size(), 1);
    EXPECT_TRUE(started.isEmpty());

    // With an address book that cannot take the contact: the failure names no program that does not exist.
    struct RefusingBook : CVAddressBook {
        // Having no record makes the cell ask its question, and refusing to add one then leads to
        // the failure message. The remaining overrides are there because the class needs them.
        Ref<CVAddressBookPerson> recordForUniqueId(const QString &) override { return {}; }
        bool addRecord(CVAddressBookPerson *) override { return false; }
        bool save() override { return false; }
        int beginLoadingImageDataForClient(CVAddressBookPerson *, ImageClient) override { return 0; }
        void cancelLoadingImageDataForTag(int) override {}
    } book;
    CVAddressBook::setSharedAddressBook(&book);
    answer = platform::Alert::DefaultReturn;
    activate();
    // The book is a local variable and the shared pointer refers to it, so it is withdrawn before
    // the checks, any of which may end the test.
    CVAddressBook::setSharedAddressBook(nullptr);
    ASSERT_EQ(alerts.size(), 2);
    EXPECT_TRUE(alerts.at(1).startsWith(QStringLiteral("The contact \"Jane Doe\" could not be added to your Address Book.")));
    EXPECT_FALSE(namesAMissingProgram());
    EXPECT_TRUE(started.isEmpty());
}

// A photo costs what it shows: nothing is decoded until it is drawn, then only
// at the size drawn; a document keeps its pictures' decodings under a budget,
// and the file's own bytes stay as they were.
TEST_F(AttachmentCellTest, PicturesAreDecodedAtTheSizeDrawnUnderTheDocumentsBudget)
{
    // The first picture is checked before it is drawn, after a small drawing and after a full
    // decoding. Two more pictures drawn under a lowered budget must then push its pixels out.
    CVRegisterAttachmentKinds();
    // 1600 x 1200 pixels at 144 dpi: 800 x 600 points, red on the left half.
    QImage photo(1600, 1200, QImage::Format_RGB32);
    // Cyan is the opposite of red in every channel, so the two halves cannot be confused even
    // after JPEG compression.
    photo.fill(Qt::cyan);
    QPainter(&photo).fillRect(0, 0, 800, 1200, Qt::red);
    // 144 dots an inch divided by 0.0254 metres an inch gives about 5669 dots a metre.
    photo.setDotsPerMeterX(5669);
    photo.setDotsPerMeterY(5669);
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(photo.save(&buffer, "JPEG", 90));
    }
    // Four bytes a pixel: 1600 x 1200 x 4 is 7,680,000 bytes for the picture at full size.
    const qint64 wholeBytes = qint64(1600) * 1200 * 4;
    // Every call builds a new wrapper and attachment from the same bytes, so the pictures are
    // separate entries in the document's budget.
    const auto makePicture = [&] {
        auto wrapper = platform::FileWrapper::createRegularFileWithContents(jpeg);
        wrapper->setPreferredFilename(QStringLiteral("photo.jpg"));
        return CVTextAttachment::createWithFileWrapperDocument(wrapper, &document);
    };
    Ref<CVTextAttachment> made = makePicture();
    auto *picture = dynamic_cast<CVImageTextAttachment *>(made.get());
    ASSERT_TRUE(picture);
    // (the file says 144 dpi in whole dots an inch, so the points round up by one)
    EXPECT_NEAR(picture->imageSize().width(), 800, 1);
    EXPECT_NEAR(picture->imageSize().height(), 600, 1);
    EXPECT_EQ(picture->decodedBytes(), 0) << "decoded before anything drew it";

    // Drawn at a tenth of its size.
    const auto draw = [&](CVTextAttachment *attachment, double scale) {
        auto text = textWith(attachment);
        StyledLayoutManager *lm = layOut(text.get(), CVAttachmentCellStyleLink);
        // The page shrinks with the scale: at 0.1 it is 80 by 60 pixels, while the cell is still
        // told to fill 800 by 600 points. The painter's scale is what reveals how few pixels are
        // needed.
        QImage page(int(std::ceil(800 * scale)), int(std::ceil(600 * scale)), QImage::Format_ARGB32);
        page.fill(Qt::white);
        QPainter painter(&page);
        painter.scale(scale, scale);
        cellOf(attachment, lm)->drawWithFrameInViewTextContainerCharacterIndexLayoutManager(
            &painter, QRectF(0, 0, 800, 600), nullptr, lm->textContainers().front().get(), 2, lm);
        painter.end();
        return page;
    };
    const QImage tenth = draw(picture, 0.1);
    // 80 by 60 pixels would take 19,200 bytes; the limit of 262,144 leaves room for a somewhat
    // larger decoding but is far below the full 7,680,000.
    EXPECT_LE(picture->decodedBytes(), 256 * 256 * 4) << "decoded larger than drawn";
    EXPECT_GT(picture->decodedBytes(), 0);
    // The red half ends at x 40 on the small page, so x 20 and x 60 lie in the middle of each
    // half. Limits instead of exact values allow for losses from compression and scaling.
    EXPECT_GT(QColor(tenth.pixel(20, 30)).red(), 240);
    EXPECT_LT(QColor(tenth.pixel(20, 30)).green(), 40);
    EXPECT_GT(QColor(tenth.pixel(60, 30)).green(), 200);
    // The whole picture is there on demand, and the file is saved as it came.
    EXPECT_EQ(picture->image().size(), QSize(1600, 1200));
    // Decoding must not replace the stored file: the wrapper still returns the original JPEG
    // bytes.
    EXPECT_EQ(picture->fileWrapper()->regularFileContents(), jpeg);

    // Pictures drawn later push the least recently drawn decodings out.
    const qint64 previousBudget = CVImageTextAttachment::decodedBudgetPerDocument();
    // A tenth of a full decoding is 768,000 bytes, so the first picture, just decoded whole,
    // cannot stay within it.
    CVImageTextAttachment::setDecodedBudgetPerDocument(wholeBytes / 10);
    Ref<CVTextAttachment> second = makePicture(), third = makePicture();
    draw(second.get(), 0.25);
    draw(third.get(), 0.25);
    EXPECT_LE(CVImageTextAttachment::decodedBytesOfDocument(&document), wholeBytes / 10);
    // The first picture was drawn longest ago and gives up its pixels, while the third, drawn
    // last, keeps some.
    EXPECT_EQ(picture->decodedBytes(), 0);
    EXPECT_GT(dynamic_cast<CVImageTextAttachment *>(third.get())->decodedBytes(), 0);
    // The budget is a static setting, so the old value is put back for the tests that follow.
    CVImageTextAttachment::setDecodedBudgetPerDocument(previousBudget);
}
