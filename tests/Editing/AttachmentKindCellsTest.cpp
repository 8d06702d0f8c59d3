// The cells of the image, movie, link and contact attachments, drawn in text
// and answering in a text view.

#include "Attachments/AttachmentKindFixtures.h"
#include "Attachments/CVAddressBookTextAttachment.h"
#include "Attachments/CVAttachmentCellStyle.h"
#include "Attachments/CVAttachmentFieldEditor.h"
#include "Attachments/CVAttachmentKinds.h"
#include "Attachments/CVLaunchServices.h"
#include "Attachments/CVImageAttachmentCell.h"
#include "Attachments/CVImageTextAttachment.h"
#include "Attachments/CVMovieAttachmentCell.h"
#include "Attachments/CVMoviePlayerView.h"
#include "Attachments/CVMovieStillAttachmentCell.h"
#include "Attachments/CVMovieTextAttachment.h"
#include "Attachments/CVProxyAttachmentCell.h"
#include "Attachments/CVURLAttachmentCell.h"
#include "Capture/CVMediaSupport.h"
#include "Editing/CVLiveTextFieldCell.h"
#include "Editing/CVLiveTextFieldCellDelegate.h"
#include "Editing/CVTextView.h"
#include "Model/AttachmentTestDocument.h"
#include "Model/Attachments/CVTextAttachment.h"
#include "Platform/AppKit/Alert.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/TextContainer.h"

#include "CellTestSupport.h"
#include "ReferenceImage.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

using platform::make;
using platform::Range;
using platform::Ref;

namespace {

// Answers a single question of the cell, the attachment style. capabilities() has to name that
// method, since it is how a cell learns which optional methods its delegate implements.
class StyleDelegate : public CVLiveTextFieldCellDelegate {
public:
    explicit StyleDelegate(int style) : m_style(style) {}
    unsigned capabilities() const override { return AttachmentCellStyleForCell; }
    int cellAttachmentCellStyleForCell(CVLiveTextFieldCell *, platform::TextAttachmentCell *) override { return m_style; }

private:
    int m_style;
};

// Wraps bytes as a file with a preferred name. The tests vary both the contents and the extension,
// for instance a PNG picture or a QuickTime movie.
Ref<platform::FileWrapper> file(const QByteArray &bytes, const QString &name)
{
    auto wrapper = platform::FileWrapper::createRegularFileWithContents(bytes);
    wrapper->setPreferredFilename(name);
    return wrapper;
}

// A picture of 40 x 24 points: a blue field with a yellow bar.
QByteArray picture()
{
    QImage image(40, 24, QImage::Format_ARGB32);
    image.fill(QColor(40, 90, 200));
    // The bar covers x 4 to 35 and y 9 to 14, so it is 32 x 6 points with blue on all sides. A
    // picture that is cropped or scaled wrongly shows in the reference image.
    for (int y = 9; y < 15; ++y)
        for (int x = 4; x < 36; ++x)
            image.setPixel(x, y, qRgb(250, 210, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The picture is encoded as PNG, so that it enters the attachment as file contents, the way a
    // real file would.
    image.save(&buffer, "PNG");
    return bytes;
}

class KindCells : public ::testing::Test {
protected:
    // Registration comes before any attachment is made, because the tests expect the general
    // create functions to return the class of the particular kind and check this with
    // dynamic_cast.
    void SetUp() override { CVRegisterAttachmentKinds(); }

    // Draws "Look  here" with the attachment after "Look " in a live cell of the style.
    void drawLine(QPainter &painter, const Ref<CVTextAttachment> &attachment, int style, double y, double height)
    {
        // The delegate lives on the stack and the cell holds a plain pointer to it, which is why
        // the delegate is cleared again before this method returns.
        StyleDelegate delegate(style);
        auto cell = make<CVLiveTextFieldCell>();
        cell->setDelegate(&delegate);
        Ref<CVTextStorage> text = texts.text(QStringLiteral("Look  here"));
        text->setDelegate(&document);
        // "Look " is five characters long, so index 5 falls between the two spaces and the
        // attachment has one on each side.
        text->insertAttachmentCharacterIndex(attachment.get(), 5);
        cell->setRepresentedObjectBaseStyleAttributeMap(CVObjectValue(text), texts.base.get(), nullptr);
        // The returned height is not used, as the caller fixes the height of the strip. The width,
        // 300, is the same as that of the frame drawn next.
        cell->heightForWidthYPositionInOutlineView(300, 0, nullptr);
        cell->drawWithFrameInViewRowColumn(&painter, QRectF(0, y, 300, height), nullptr, nullptr, nullptr);
        cell->setDelegate(nullptr);
    }

    // Serves as the delegate of the texts and as the document of the attachments, so it has to
    // outlive both. As a fixture member it does, because the tests hold them in locals.
    AttachmentTestDocument document;
    CellTexts texts;
};

} // namespace

TEST_F(KindCells, PicturesShowUnderTheirTagOrInPlaceOfTheName)
{
    // Three attachments are made from equal bytes because the expanded state belongs to the
    // attachment. One shared object could not be drawn both collapsed and expanded.
    Ref<CVTextAttachment> collapsed = CVTextAttachment::createWithFileWrapperDocument(file(picture(), "Chart.png"), &document);
    Ref<CVTextAttachment> expanded = CVTextAttachment::createWithFileWrapperDocument(file(picture(), "Chart.png"), &document);
    Ref<CVTextAttachment> inText = CVTextAttachment::createWithFileWrapperDocument(file(picture(), "Chart.png"), &document);
    ASSERT_TRUE(dynamic_cast<CVImageTextAttachment *>(collapsed.get()));
    expanded->setIsExpanded(true);
    // The strips leave a gap of two points between them: 0 to 26, 28 to 94 and 96 to 146, within a
    // height of 150.
    const QImage image = reference::render(QSizeF(300, 150), [&](QPainter &p) {
        drawLine(p, collapsed, CVAttachmentCellStyleTag, 0, 26);
        drawLine(p, expanded, CVAttachmentCellStyleTag, 28, 66);
        drawLine(p, inText, CVAttachmentCellStyleLink, 96, 50);
    });
    // The drawing is compared with the stored picture of this name, so a change of layout, font or
    // colour in these cells needs a new reference.
    EXPECT_TRUE(reference::matches(image, QStringLiteral("attachment-kind-images")));
}

TEST_F(KindCells, AnExpandedLinkShowsItsURLUnderTheTag)
{
    Ref<CVTextAttachment> link =
        CVTextAttachment::createWithURLDocument(QUrl(QStringLiteral("https://example.com/plans")), &document);
    ASSERT_TRUE(link);
    link->setIsExpanded(true);
    // This link stays collapsed, so its strip needs 24 points where the expanded one above has 44.
    // Together with the gap they fill the 70 points.
    Ref<CVTextAttachment> pdf =
        CVTextAttachment::createWithURLDocument(QUrl(QStringLiteral("https://example.com/Report.pdf")), &document);
    const QImage image = reference::render(QSizeF(300, 70), [&](QPainter &p) {
        drawLine(p, link, CVAttachmentCellStyleTag, 0, 44);
        drawLine(p, pdf, CVAttachmentCellStyleTag, 46, 24);
    });
    EXPECT_TRUE(reference::matches(image, QStringLiteral("attachment-kind-links")));
}

TEST_F(KindCells, MovieFramesHoldThePlayerAndTheStillFallsBackToTheIcon)
{
    QList<QWidget *> made;
    // The factory stands in for the real player, so the test needs no media backend. It is shared
    // by the whole class and captures made by reference, so it has to be cleared before this test
    // ends.
    CVMovieAttachmentCell::setMovieViewFactory([&](const QUrl &, QSizeF size) {
        auto *view = new QWidget;
        view->resize(size.toSize());
        made.append(view);
        return view;
    });
    Ref<CVTextAttachment> movie =
        CVTextAttachment::createWithFileWrapperDocument(file(fixtures::quickTimeMovie(120, 60), "Clip.mov"), &document);
    // A movie with a picture of 0 x 0 stands for a sound, which has a controller but no frame.
    Ref<CVTextAttachment> sound =
        CVTextAttachment::createWithFileWrapperDocument(file(fixtures::quickTimeMovie(0, 0), "Note.mov"), &document);
    ASSERT_TRUE(dynamic_cast<CVMovieTextAttachment *>(movie.get()));
    // These cells are built outside a text view. They can compute the size a player would need, 60
    // + 16 = 76 points high for the movie, yet take no room in the text because no player exists.
    auto cell = make<CVMovieAttachmentCell>(movie.get());
    auto soundCell = make<CVMovieAttachmentCell>(sound.get());
    EXPECT_EQ(cell->movieViewSize(), QSizeF(120, 76)) << "the picture over a 16-point controller";
    EXPECT_EQ(soundCell->movieViewSize(), QSizeF(200, 16)) << "a sound gets a 200-point bar";
    EXPECT_EQ(cell->cellSize(), QSizeF(0, 0)) << "no player yet";

    // In a text view with tags hidden, the player sits at the attachment's place.
    CVTextView view;
    view.resize(400, 200);
    platform::TextStorage *text = view.textStorage();
    // The attachment goes in at index 4, between the two spaces of "See  here". It takes the
    // attributes of the first character, so it matches the text around it.
    text->replaceCharactersInRangeWithString(Range(0, 0), QStringLiteral("See  here"));
    text->replaceCharactersInRangeWithAttributedString(
        Range(4, 0), CVTextAttachment::attributedStringWithAttachmentAttributes(Ref<platform::TextAttachment>(movie.get()),
                                                                                text->attributesAtIndex(0)));
    // Layout has to exist before the cells are told about it, since the second call works on what
    // is laid out within the given rectangle and passes the view that is to hold the players.
    view.layoutManager()->ensureLayoutForCharacterRange(Range(0, text->length()));
    view.layoutManager()->notifyCellsOfLayoutInRectView(QRectF(view.textContainerOrigin(), QSizeF(400, 200)), &view);
    // The attachment itself holds a proxy, and the cell that does the work is looked up for one
    // layout manager. The text view's own manager must be passed to reach the cell shown in it.
    auto *proxy = dynamic_cast<CVProxyAttachmentCell *>(movie->attachmentCell());
    ASSERT_TRUE(proxy);
    auto *live = dynamic_cast<CVMovieAttachmentCell *>(proxy->realCellForLayoutManager(view.layoutManager(), false));
    ASSERT_TRUE(live);
    // Under the tag style the player checks are left out, so they apply only where the cell shows
    // the movie in place.
    if (live->attachmentCellStyleForLayoutManager(view.layoutManager()) != CVAttachmentCellStyleTag) {
        ASSERT_TRUE(live->movieWindowView());
        EXPECT_TRUE(view.isAncestorOf(live->movieWindowView()));
    }

    // Printing stands a still in: the icon while no live player shows a frame.
    auto still = make<CVMovieStillAttachmentCell>(movie.get());
    EXPECT_FALSE(still->attachmentImage().isNull());
    // The movie is 120 x 76 with its controller, so a size of 32 x 32 shows that the icon was
    // taken and not a frame.
    EXPECT_EQ(still->attachmentImageSize(), QSizeF(32, 32));

    // Leaving the view's display takes the player away.
    view.layoutManager()->notifyCellsOfRemoval();
    // The proxy must have no real cell left for this manager. Do not read through live after the
    // removal, because the cell may have been released with it.
    EXPECT_FALSE(live && proxy->realCellForLayoutManager(view.layoutManager(), false));
    CVMovieAttachmentCell::setMovieViewFactory(nullptr);
}

TEST_F(KindCells, WithoutAMediaBackendAMovieShowsItsTagAndItsIconAndNoPlayerIsMade)
{
    // No test factory: only the real player could be made, and the backend says it cannot work.
    CVMediaSupport::setPlaybackCheck([] { return false; });
    Ref<CVTextAttachment> movie =
        CVTextAttachment::createWithFileWrapperDocument(file(fixtures::quickTimeMovie(120, 60), "Clip.mov"), &document);
    ASSERT_TRUE(dynamic_cast<CVMovieTextAttachment *>(movie.get()));

    CVTextView view;
    view.resize(400, 200);
    platform::TextStorage *text = view.textStorage();
    text->replaceCharactersInRangeWithString(Range(0, 0), QStringLiteral("See  here"));
    text->replaceCharactersInRangeWithAttributedString(
        Range(4, 0), CVTextAttachment::attributedStringWithAttachmentAttributes(Ref<platform::TextAttachment>(movie.get()),
                                                                                text->attributesAtIndex(0)));
    // Both states are tried in the same view, as expanding is what would normally bring up a
    // player. Layout and notification are repeated because the change can alter what the cell
    // shows.
    for (bool expanded : {false, true}) {
        movie->setIsExpanded(expanded);
        view.layoutManager()->ensureLayoutForCharacterRange(Range(0, text->length()));
        view.layoutManager()->notifyCellsOfLayoutInRectView(QRectF(view.textContainerOrigin(), QSizeF(400, 200)), &view);
        auto *proxy = dynamic_cast<CVProxyAttachmentCell *>(movie->attachmentCell());
        ASSERT_TRUE(proxy);
        auto *live = dynamic_cast<CVMovieAttachmentCell *>(proxy->realCellForLayoutManager(view.layoutManager(), false));
        // Having no real cell is accepted as well. If there is one, it must have no player and
        // take no room.
        if (live) {
            EXPECT_FALSE(live->movieWindowView()) << "expanded " << expanded;
            EXPECT_EQ(live->cellSize(), QSizeF(0, 0));
        }
        // findChildren searches all descendants, so a player would also be found if it had been
        // created inside some other child of the view.
        EXPECT_TRUE(view.findChildren<CVMoviePlayerView *>().isEmpty());
    }
    // Printing's still falls back to the movie's icon without asking the player.
    auto still = make<CVMovieStillAttachmentCell>(movie.get());
    // The playback check still says no here, so the icon has to come from the movie attachment
    // alone.
    EXPECT_FALSE(still->attachmentImage().isNull());
    EXPECT_EQ(still->attachmentImageSize(), QSizeF(32, 32));
    view.layoutManager()->notifyCellsOfRemoval();
    CVMediaSupport::setPlaybackCheck(nullptr);
}

TEST_F(KindCells, AnInvalidURLAsksAndAValidOneReplacesTheAttachment)
{
    // Default is the answer for Continue Editing, which is why the editor is expected back after
    // the alert.
    std::optional<int> answer = platform::Alert::DefaultReturn;
    QStringList titles;
    // The driver answers alerts in place of the user and records their titles. The one before it
    // is kept and put back at the end, because this one refers to locals of the test.
    auto previous = platform::Alert::setDriver([&](const platform::Alert &alert) -> std::optional<int> {
        titles.append(alert.title());
        return answer;
    });
    CVTextView view;
    view.resize(400, 120);
    Ref<CVTextAttachment> link =
        CVTextAttachment::createWithURLDocument(QUrl(QStringLiteral("https://example.com/a")), &document);
    ASSERT_TRUE(link);
    link->setIsExpanded(true);
    platform::TextStorage *text = view.textStorage();
    text->replaceCharactersInRangeWithString(Range(0, 0), QStringLiteral("See  here"));
    text->replaceCharactersInRangeWithAttributedString(
        Range(4, 0), CVTextAttachment::attributedStringWithAttachmentAttributes(Ref<platform::TextAttachment>(link.get()),
                                                                                text->attributesAtIndex(0)));
    view.layoutManager()->ensureLayoutForCharacterRange(Range(0, text->length()));
    view.layoutManager()->notifyCellsOfLayoutInRectView(QRectF(view.textContainerOrigin(), QSizeF(400, 120)), &view);
    auto *proxy = dynamic_cast<CVProxyAttachmentCell *>(link->attachmentCell());
    ASSERT_TRUE(proxy);
    auto *cell = dynamic_cast<CVURLAttachmentCell *>(proxy->realCellForLayoutManager(view.layoutManager(), false));
    ASSERT_TRUE(cell);
    // Index 4 is the attachment's character. The URL's frame is then worked out from a parent
    // frame with the same corner and width but a height of 20.
    const QRectF frame = view.attachmentCellFrameForCharacterIndex(4);
    const QRectF urlFrame = cell->_urlFrameForParentFrameTight(QRectF(frame.topLeft(), QSizeF(frame.width(), 20)), false);

    // The edit is started directly and not by a simulated click, so the test does not depend on
    // where the URL is hit.
    cell->_startURLEditing(&view, frame, urlFrame, link->externalURLString());
    ASSERT_TRUE(cell->urlFieldEditor());
    cell->urlFieldEditor()->setString(QStringLiteral("not a url"));
    EXPECT_TRUE(cell->urlFieldEditor()->stopEditing()) << "an invalid entry ends the edit too";
    // The alert is looked for only after pending events have run, because ending the edit need not
    // show it at once.
    QApplication::processEvents();
    ASSERT_EQ(titles.size(), 1);
    EXPECT_EQ(titles[0], QStringLiteral("This attachment's contents could not be changed, because the text entered is not a valid URL."));
    ASSERT_TRUE(cell->urlFieldEditor()) << "Continue Editing brings the entry back";
    // The rejected text comes back for correction, not the old URL, while the attachment itself
    // still has the old one.
    EXPECT_EQ(cell->urlFieldEditor()->string(), QStringLiteral("not a url"));
    EXPECT_EQ(link->externalURLString(), QStringLiteral("https://example.com/a"));

    // The same URL again: nothing replaced, nothing to undo.
    cell->urlFieldEditor()->setString(QStringLiteral("https://example.com/a"));
    EXPECT_TRUE(cell->urlFieldEditor()->stopEditing());
    // Compares the objects and not their URLs: an equal attachment put in place of the old one
    // would already count as a change.
    EXPECT_EQ(text->attributeAtIndex(platform::AttachmentAttributeName, 4).value<Ref<platform::TextAttachment>>().get(),
              link.get());
    EXPECT_FALSE(document.undoManager()->canUndo());
    // The unchanged entry ended the edit, so a new one has to be started before a different URL
    // can be entered.
    cell->_startURLEditing(&view, frame, urlFrame, link->externalURLString());
    ASSERT_TRUE(cell->urlFieldEditor());

    // The group is opened and closed by hand so that the replacement is one undo step, and its
    // name is read after the group has closed.
    document.undoManager()->beginUndoGrouping();
    cell->urlFieldEditor()->setString(QStringLiteral("https://example.com/b"));
    EXPECT_TRUE(cell->urlFieldEditor()->stopEditing());
    document.undoManager()->endUndoGrouping();
    // The attachment is fetched from the text again, since a new URL makes a new object. The local
    // link still holds the old one, so the comparison of the two pointers below is sound.
    auto now = text->attributeAtIndex(platform::AttachmentAttributeName, 4).value<Ref<platform::TextAttachment>>();
    auto *replaced = dynamic_cast<CVTextAttachment *>(now.get());
    ASSERT_TRUE(replaced);
    EXPECT_NE(replaced, link.get());
    EXPECT_EQ(replaced->externalURLString(), QStringLiteral("https://example.com/b"));
    EXPECT_EQ(document.undoManager()->undoActionName(), QStringLiteral("Set URL"));
    platform::Alert::setDriver(previous);
}

TEST_F(KindCells, OpeningAContactTheBookLacksAsksFirst)
{
    QStringList titles;
    // The same default answer serves both alerts. To the first it means "Add & View", which is
    // what leads on to the second.
    auto previous = platform::Alert::setDriver([&](const platform::Alert &alert) -> std::optional<int> {
        titles.append(alert.title());
        return platform::Alert::DefaultReturn;
    });
    // The desktop's programs are the test's own: none at all.
    QTemporaryDir desktop;
    // An empty folder replaces the folders searched for programs, so the result does not depend on
    // what is installed on the machine. The empty arguments at the end undo this.
    PXSetLaunchServicesFoldersForTesting({desktop.path()}, desktop.path());
    // In a vCard the N field puts the family name first, so "Doe;Jane" has to appear as "Jane Doe"
    // in the title of the alert.
    auto contact = CVAddressBookTextAttachment::createWithVCardData(
        "BEGIN:VCARD\nVERSION:3.0\nN:Doe;Jane;;;\nUID:J1\nEND:VCARD\n", &document);
    ASSERT_TRUE(contact);
    Ref<CVAttachmentCell> cell = CVAttachmentCell::createCellOfClass(contact->attachmentCellClass(), contact.get());
    EXPECT_FALSE(cell->canExpand());
    EXPECT_FALSE(cell->isNameEditable());
    QWidget window;
    // No layout manager is given and the view is a bare widget, so opening a contact must not rely
    // on being laid out in a text.
    cell->activateInViewLayoutManager(&window, nullptr);
    // Pending events are run before the list is compared, so that an alert put off until later is
    // counted too.
    QApplication::processEvents();
    // No address book here: "Add & View" hands the card to the desktop's program for
    // contact cards, and without one the second alert says so.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("The contact \"Jane Doe\" is not present in your Address Book."),
                                   QStringLiteral("No application is set up to open contact cards.")}));
    PXSetLaunchServicesFoldersForTesting({}, QString());
    platform::Alert::setDriver(previous);
}
