/*
 * Exercises the pop-up cell from its making to its drawing: a prototype holds the list of members,
 * its copy is the cell in use, and the cell finds the members again through the view's prototype
 * for the column. MenuSpy replaces the function that runs the menu, so a test sees the items and
 * picks one without a menu opening. ListFixture ties these together; call bind() before press() or
 * drawing, so the cell has a value and has been measured. The rest covers arrow placement,
 * tracking, hovering and the grey placeholder.
 */
#include "Editing/CVEnumerationCell.h"
#include "Editing/CVEnumerationPrototypeCell.h"
#include "Editing/CVOutlineCell.h"
#include "Model/CVEnumerationMember.h"
#include "Model/CVFormatter.h"
#include "Platform/AppKit/Beep.h"
#include "Platform/AppKit/Event.h"
#include "Platform/Text/ParagraphStyle.h"
#include "Varn/AppKit/VAImage.h"

#include "CellTestSupport.h"
#include "ReferenceImage.h"
#include "StubOutlineView.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

using platform::make;
using platform::Ref;

namespace {

// The view as the pop-up cell asks it: the column's prototype and the cell style.
class ListView : public StubOutlineView {
public:
    Ref<VSStyle> createStyleForItemColumn(CVItem *, CVTableColumn *) override { return cellStyle; }
    CVOutlineViewCellProtocol *dataCellPrototypeForColumn(CVTableColumn *) const override { return prototype; }
    Ref<VSStyle> cellStyle;
    // A plain pointer that keeps nothing alive: whoever sets it must hold the prototype for as
    // long as the view may be asked.
    CVOutlineViewCellProtocol *prototype = nullptr;
};

// Upper case lets a test tell a formatted title from a member's own name. Parsing is refused, and
// two formatters are equal only if they are the same object.
class UpperFormatter : public CVFormatter {
public:
    QString stringForObjectValue(const CVObjectValue &value) const override { return value.stringValue().toUpper(); }
    bool getObjectValueForString(CVObjectValue *, const QString &, QString *) const override { return false; }
    bool isEqualToFormatter(const CVFormatter *other) const override { return other == this; }
};

// What the menu showed and where; chooses the item titled `choose` (null: dismissed).
struct MenuSpy {
    // The lists are added to each time a menu is shown, while `position` and `current` keep the
    // last one. Comparing whole lists therefore takes a new spy for each menu.
    QStringList titles;
    QList<bool> checks;
    QPoint position;
    QString current;
    int shown = 0;
    // No value means dismissed; an empty string is a real choice, the item without a title.
    std::optional<QString> choose;
    CVEnumerationCell::MenuRunner previous;

    MenuSpy()
    {
        // The runner captures `this` and is shared by all cells, so the destructor must put the
        // old one back. Spies that overlap have to end in reverse order.
        previous = CVEnumerationCell::setMenuRunner([this](QMenu *menu, QPoint at, QAction *checked) -> QAction * {
            ++shown;
            position = at;
            // Keeps apart "no item is checked" and "the checked item has an empty title".
            current = checked ? checked->text() : QStringLiteral("<none>");
            QAction *answer = nullptr;
            for (QAction *item : menu->actions()) {
                titles << item->text();
                checks << item->isChecked();
                // The loop goes on after a match so that the remaining titles and checks are still
                // recorded.
                if (choose && item->text() == *choose)
                    answer = item;
            }
            return answer;
        });
    }
    ~MenuSpy() { CVEnumerationCell::setMenuRunner(previous); }
};

struct ListFixture {
    CellTexts texts;
    ListView view;
    // Takes the address of `view`, which is declared above it and so is already built.
    StubOutlineRow row{&view};
    Ref<CVEnumerationPrototypeCell> prototype = make<CVEnumerationPrototypeCell>();
    QList<Ref<CVEnumerationMember>> members{make<CVEnumerationMember>(QStringLiteral("Low")),
                                            make<CVEnumerationMember>(QStringLiteral("High"))};
    // The address of a member serves as a column identity that is distinct for each fixture. It is
    // not a CVTableColumn and must not be dereferenced as one.
    CVTableColumn *column = reinterpret_cast<CVTableColumn *>(&columnTag);
    int columnTag = 0;
    Ref<CVEnumerationCell> cell;

    ListFixture()
    {
        prototype->setEnumeratedObjects(members);
        view.prototype = prototype.get();
        view.resize(300, 100);
        // Copying the prototype gives a cell of another class, CVEnumerationCell, which is why the
        // result is cast.
        Ref<platform::Cell> copy = prototype->copy();
        cell = Ref<CVEnumerationCell>(dynamic_cast<CVEnumerationCell *>(copy.get()));
        // Copies start out read-only whatever the prototype says, and a read-only cell does not
        // track the mouse or draw its arrow.
        cell->setEditable(true);
    }
    // A null member binds an empty value, which stands for no choice.
    void bind(CVEnumerationMember *member)
    {
        cell->setRepresentedObjectBaseStyleAttributeMap(member ? CVObjectValue(member) : CVObjectValue(),
                                                        texts.base.get(), nullptr);
        // The height itself is not used. The call has the cell measured at 120, the width of the
        // frames used for pressing and drawing.
        cell->heightForWidth(120);
    }
    // Sends one event at (10, 5), inside the frame (4, 2, 120, 16). Only a key press gets a key,
    // and that is Space.
    CVCellTrackingResult press(platform::Event::Type type = platform::Event::MouseDown)
    {
        platform::Event event;
        event.type = type;
        event.location = QPointF(10, 5);
        if (type == platform::Event::KeyDown)
            event.key = Qt::Key_Space;
        return cell->trackMouseInViewCellFrameDragOffsetColumn(event, &view, QRectF(4, 2, 120, 16), nullptr, column);
    }
};

} // namespace

TEST(EnumerationCell, ArrowStaysBesideTheTextWithinItsLimits)
{
    const QRectF r(10, 0, 100, 16); // right edge 110
    const double aw = 7;
    // The arrow keeps 2 from the text and 2 from the edges. Right-aligned text of 95 would put it
    // at 110 - 95 - 7 - 2 = 6, so it is held at 10 + 2 = 12. Centred text of 40 ends at 60 + 20 =
    // 80, giving 82; text of 96 would give 110, so it is held at 110 - 7 - 2 = 101. Left-aligned
    // text of 99 would give 111 and is held at 101 too.
    struct Case {
        int alignment;
        double textWidth;
        double x;
    } cases[] = {
        {platform::RightTextAlignment, 30, 110 - 30 - 7 - 2}, // left of the text
        {platform::RightTextAlignment, 95, 12},               // never left of R x + 2
        {platform::CenterTextAlignment, 40, 80 + 2},          // right of centred text
        {platform::CenterTextAlignment, 96, 110 - 7 - 2},     // never past R's right edge - aw - 2
        {platform::LeftTextAlignment, 30, 10 + 30 + 2},
        {platform::LeftTextAlignment, 99, 110 - 7 - 2},
        {3 /* justified: as left */, 30, 42},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CVEnumerationCell::arrowXForRect(r, c.textWidth, aw, c.alignment), c.x)
            << c.alignment << " " << c.textWidth;
}

TEST(EnumerationCell, PrototypeMakesFreshCellsWithItsFormatterAndCellsAreNeverCopied)
{
    ListFixture f;
    auto formatter = make<UpperFormatter>();
    f.prototype->setFormatter(formatter.get());
    // Set so that the check below means something: the new cell must be read-only although its
    // prototype is editable.
    f.prototype->setEditable(true);
    Ref<platform::Cell> copy = f.prototype->copy();
    auto *cell = dynamic_cast<CVEnumerationCell *>(copy.get());
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->formatter(), formatter.get());
    EXPECT_FALSE(cell->objectValue().isValid());
    EXPECT_FALSE(cell->isEditable()); // rows decide
    EXPECT_EQ(cell->copy().get(), nullptr);

    // The same list is kept; a new list replaces it.
    const auto before = f.prototype->enumeratedObjects();
    f.prototype->setEnumeratedObjects(before);
    EXPECT_EQ(f.prototype->enumeratedObjects(), before);
    f.prototype->setEnumeratedObjects({f.members[1]});
    EXPECT_EQ(f.prototype->enumeratedObjects().size(), 1);
}

TEST(EnumerationCell, MenuOffersAnEmptyItemThenTheMembersWithTheValueChecked)
{
    struct Case {
        int valueIndex; // -1: no value
        // One flag for each item in menu order. The empty item comes first, so member n is checked
        // at place n + 1.
        QList<bool> checks;
    } cases[] = {{-1, {true, false, false}}, {0, {false, true, false}}, {1, {false, false, true}}};
    for (const Case &c : cases) {
        // The fixture and the spy are new for each case, so the recorded lists start empty.
        ListFixture f;
        auto formatter = make<UpperFormatter>();
        f.cell->setFormatter(formatter.get());
        f.bind(c.valueIndex < 0 ? nullptr : f.members[c.valueIndex].get());
        MenuSpy spy;
        // The spy chooses nothing here, so a dismissed menu still counts as acted.
        EXPECT_EQ(f.press(), CVCellTrackingActed);
        EXPECT_EQ(spy.titles, (QStringList{QString(), QStringLiteral("LOW"), QStringLiteral("HIGH")}));
        EXPECT_EQ(spy.checks, c.checks) << c.valueIndex;
        // Dismissed: the value stays.
        EXPECT_EQ(f.cell->memberValue().member(), c.valueIndex < 0 ? nullptr : f.members[c.valueIndex].get());
    }
}

TEST(EnumerationCell, ChoosingSetsOrClearsTheValue)
{
    ListFixture f;
    f.bind(nullptr);
    {
        MenuSpy spy;
        // This cell has no formatter, so the item carries the member's own name and not an
        // upper-case form.
        spy.choose = QStringLiteral("High");
        f.press();
        EXPECT_EQ(f.cell->memberValue().member(), f.members[1].get());
        // The choice must show in the generic object value as well as in memberValue().
        EXPECT_EQ(CVObjectValue::fromVariant(f.cell->objectValue()).member(), f.members[1].get());
    }
    {
        MenuSpy spy;
        // Picks the empty item; leaving `choose` unset would dismiss the menu instead.
        spy.choose = QString();
        f.press();
        // The menu opens on the value chosen in the block above, so the two blocks must stay in
        // this order.
        EXPECT_EQ(spy.current, QStringLiteral("High"));
        EXPECT_TRUE(f.cell->memberValue().isNone());
        EXPECT_FALSE(f.cell->objectValue().isValid());
    }
}

TEST(EnumerationCell, SpacePopsTheMenuAtTheTextAndOtherEventsOnlyBeep)
{
    ListFixture f;
    f.bind(f.members[0].get());
    // The same frame that press() passes, so this is the rectangle the cell works with when the
    // key arrives.
    const QRectF r = f.cell->_popupRectForFrame(QRectF(4, 2, 120, 16));
    MenuSpy spy;
    f.press(platform::Event::KeyDown);
    EXPECT_EQ(spy.shown, 1);
    // The menu is placed at the top left of the text, not at the event's own location of (10, 5).
    EXPECT_EQ(spy.position, f.view.mapToGlobal(r.topLeft().toPoint()));
    EXPECT_EQ(spy.current, QStringLiteral("Low"));

    // The counter is shared by the whole process, so the difference is checked and not the total.
    const int beeps = platform::beepCount();
    // Silences the beep during the press; the counter still goes up. The old handler is put back
    // straight after.
    auto handler = platform::setBeepHandler([] {});
    EXPECT_EQ(f.press(platform::Event::MouseDragged), CVCellTrackingActed);
    platform::setBeepHandler(handler);
    EXPECT_EQ(platform::beepCount(), beeps + 1);
    // Still the menu from the Space key: the drag event opened none.
    EXPECT_EQ(spy.shown, 1);
}

TEST(EnumerationCell, TopicColumnsOfferTheirTitleCellsMembers)
{
    ListFixture f;
    auto topic = make<CVOutlineCell>();
    // Wraps the list prototype the way a topic column does, so the lookup has to go through the
    // outline cell to its title cell to find the two members.
    topic->setTitleCell(f.prototype.get());
    f.view.prototype = topic.get();
    EXPECT_EQ(CVEnumerationCell::enumeratedObjectsForColumn(&f.view, f.column).size(), 2);
    // A column without a prototype gives an empty list. This also drops the view's pointer to
    // `topic` before that is released.
    f.view.prototype = nullptr;
    EXPECT_TRUE(CVEnumerationCell::enumeratedObjectsForColumn(&f.view, f.column).isEmpty());
}

TEST(EnumerationCell, OnlyAnEditableCellTracksAndOnlyInItsText)
{
    ListFixture f;
    f.bind(f.members[0].get());
    // Much taller than one line of text, so that a point such as (5, 39) is inside the frame and
    // yet below the text.
    const QRectF frame(0, 0, 120, 40);
    const QRectF r = f.cell->_popupRectForFrame(frame);
    EXPECT_EQ(f.cell->shouldTrackMouseFromPointInViewCellFrame(r.center(), &f.view, frame), CVCellShouldTrackMouse);
    EXPECT_EQ(f.cell->shouldTrackMouseFromPointInViewCellFrame(QPointF(5, 39), &f.view, frame),
              CVCellShouldSelectRows);
    // The same centre point was tracked above, so the changed answer comes from editability alone.
    f.cell->setEditable(false);
    EXPECT_EQ(f.cell->shouldTrackMouseFromPointInViewCellFrame(r.center(), &f.view, frame), CVCellShouldSelectRows);
}

TEST(EnumerationCell, HoverSetsAndClearsTheArrowState)
{
    ListFixture f;
    const QRectF frame(0, 0, 120, 16);
    Ref<CVHover> hover = f.cell->createHoverForPointInRectOfView(QPointF(3, 3), frame, &f.view);
    ASSERT_TRUE(hover);
    EXPECT_TRUE(f.cell->isHovering());
    EXPECT_EQ(hover->validRect(), frame);
    // The cast matters because the cell has several base classes: it gives the address of the
    // CVHoverTarget part, the one the hover holds.
    EXPECT_EQ(hover->target(), static_cast<CVHoverTarget *>(f.cell.get()));
    // Ending the hover reports back to the cell, which clears its flag without being called
    // directly.
    hover->invalidate();
    EXPECT_FALSE(f.cell->isHovering());
}

TEST(EnumerationCell, DrawsTheArrowOnlyWhenHoveredOrEditedAndEditable)
{
    // Draws from a new fixture each time, so no hover or editing flag carries over between images.
    // `hover` is declared outside the condition so that it lasts until the drawing is done.
    auto draw = [](bool hovered, bool editing, bool editable) {
        ListFixture f;
        f.bind(f.members[0].get());
        f.cell->setEditable(editable);
        Ref<CVHover> hover;
        if (hovered)
            hover = f.cell->createHoverForPointInRectOfView(QPointF(), QRectF(0, 0, 120, 16), &f.view);
        f.cell->outlineViewWillDrawInRowRowSelectedHighlightCellIsEditingCell(&f.view, &f.row, false, false, editing);
        return reference::render(QSizeF(120, 16), [&](QPainter &p) {
            f.cell->drawWithFrameInViewRowColumn(&p, QRectF(0, 0, 120, 16), &f.view, &f.row, f.column);
        });
    };
    // The picture without an arrow, which the others are compared with.
    const QImage plain = draw(false, false, true);
    EXPECT_NE(draw(true, false, true), plain);
    EXPECT_EQ(draw(true, false, false), plain); // read-only: never an arrow
    EXPECT_EQ(draw(false, true, false), plain);
    EXPECT_TRUE(reference::matches(draw(false, true, true), QStringLiteral("popup-edited-low")));
}

TEST(EnumerationCell, EmptyHoveredCellShowsSelectGreyedAndNothingWithoutARow)
{
    ListFixture f;
    f.texts.base->setValueForAttribute(QColor(Qt::black), VSFontFillColorStyleAttribute);
    f.texts.base->setValueForAttribute(QColor(Qt::white), VSBackgroundColorStyleAttribute);
    // The view answers with this black on white style when the cell asks for one, which fixes the
    // colours that the placeholder's grey is mixed from.
    f.view.cellStyle = f.texts.base;
    f.bind(nullptr);
    Ref<CVHover> hover = f.cell->createHoverForPointInRectOfView(QPointF(), QRectF(0, 0, 120, 16), &f.view);
    const QImage image = reference::render(QSizeF(120, 16), [&](QPainter &p) {
        f.cell->drawWithFrameInViewRowColumn(&p, QRectF(0, 0, 120, 16), &f.view, &f.row, f.column);
    });
    EXPECT_TRUE(reference::matches(image, QStringLiteral("popup-select-placeholder")));
    // The placeholder's text is grey (half black, half white), never black.
    int darkest = 255;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < 60; ++x)
            darkest = std::min(darkest, qGray(image.pixel(x, y)));
    // An even mix of black and white is about 127. The lower bound rules out full black text, and
    // the upper one fails if nothing was drawn or the text is too faint.
    EXPECT_GE(darkest, 100);
    EXPECT_LT(darkest, 200);

    // Takes the size and format of the drawn image, since images that differ in either do not
    // compare equal.
    QImage blank(image.size(), image.format());
    blank.fill(Qt::white);
    // Each round passes one of row and column and leaves the other null. The cell is still empty
    // and hovered, so the blank result comes from what is missing: the placeholder needs both.
    for (bool withRow : {false, true}) {
        const QImage nothing = reference::render(QSizeF(120, 16), [&](QPainter &p) {
            f.cell->drawWithFrameInViewRowColumn(&p, QRectF(0, 0, 120, 16), &f.view, withRow ? &f.row : nullptr,
                                                 withRow ? nullptr : f.column);
        });
        EXPECT_EQ(nothing, blank) << withRow;
    }
}
