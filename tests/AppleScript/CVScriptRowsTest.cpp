/*
 * Drives the rows of an outline document through script commands and specifier text: reading,
 * filtering, making, moving, duplicating, deleting and grouping, and the way commands gather into
 * undo steps. A test opens a document, keeps its specifier text in d, and appends paths such as
 * "/children[1]" before handing them to get, set or run. Changes are mostly checked in the model
 * itself through tree(), so a mistake in reading by script cannot hide one in writing. The undo
 * tests move the fixture's timers forward by hand. The last test shares file-level variables with
 * two plain functions that it installs as evaluator hooks while it runs.
 */
#include "ScriptTestSupport.h"

#include "AppleScript/CVItemScriptability.h"
#include "AppleScript/CVScriptEvaluator.h"
#include "Model/CVColumn.h"
#include "support/LogCapture.h"

#include <functional>
#include <utility>

namespace {

using namespace scripttest;
using Position = CVScriptLocation::Position;

// Paths in scripts count from 1, and from the end with negative numbers, while the children()
// lists in C++ count from 0: "/children[1]" and children().at(0) are the same row.
class CVScriptRows : public ScriptFixture {
protected:
    // A (A1, A2), B
    Ref<CVDocument> makeTree()
    {
        // The top-level rows come from openDocument. A1 and A2 are added straight to the model, so
        // no script command has to work for the tree to exist.
        Ref<CVDocument> doc = openDocument({QStringLiteral("A"), QStringLiteral("B")});
        CVItem *a = doc->outline()->rootItem()->children().at(0).get();
        for (const char *name : {"A1", "A2"}) {
            Ref<CVItem> child = doc->outline()->newItem();
            a->addChildItem(child.get());
            // The topic is stored as a text storage in the outline column, the column whose text
            // topics() and tree() read back.
            child->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(QString::fromLatin1(name))),
                                     doc->outline()->outlineColumn());
        }
        // Drops whatever the setup registered for undo, so a test that looks at the undo action
        // name sees what its own command left there.
        doc->undoManager()->removeAllActions();
        return doc;
    }
    // Gives the outline column texts of the rows in a script result, in the order of the result.
    // The elements have to be rows, since the converted pointer is used at once. An empty result
    // gives an empty list.
    static QStringList topics(const QVariant &rows)
    {
        QStringList names;
        for (const QVariant &v : rows.toList())
            names << CVScriptObject::fromVariant(v).as<CVItem>()->stringValueForOutlineColumn();
        return names;
    }
    // Writes the rows below the given one as text and leaves out the row itself. A row with
    // children is followed by its own subtree in brackets, found by recursion, so A holding A1 and
    // A2, then B, gives the two entries "A(A1,A2)" and "B". One comparison thus checks topics,
    // order and nesting together.
    static QStringList tree(CVItem *row)
    {
        QStringList out;
        for (const auto &child : row->children()) {
            QString entry = child->stringValueForOutlineColumn();
            if (child->hasChildren())
                entry += QStringLiteral("(%1)").arg(tree(child.get()).join(u','));
            out << entry;
        }
        return out;
    }
    // Specifier text of the document under test. It has to be set after the document is open and
    // before a path is appended to it.
    QString d;
};

TEST_F(CVScriptRows, WalksOfTheTree)
{
    Ref<CVDocument> doc = makeTree();
    d = docSpec(doc.get());
    // The walk goes depth first with a parent ahead of its children. The leaves below keep that
    // order and drop A, which has children.
    EXPECT_EQ(topics(get(d + "/descendents")), QStringList({"A", "A1", "A2", "B"}));
    EXPECT_EQ(topics(get(d + "/leaves")), QStringList({"A1", "A2", "B"}));
    // children[-1] is the last child, A2. Its ancestors stop at A without the root row, which is
    // also why the top-level row A has none.
    EXPECT_EQ(topics(get(d + "/children[1]/children[-1]/ancestors")), QStringList({"A"}));
    EXPECT_TRUE(get(d + "/children[1]/ancestors").toList().isEmpty());
    // B has no children, and the answer is an empty list, not B itself.
    EXPECT_TRUE(get(d + "/children[2]/leaves").toList().isEmpty());
    EXPECT_EQ(topics(get(d + "/children[1]/children[2]/precedingSiblings")), QStringList({"A1"}));
    EXPECT_EQ(topics(get(d + "/children[1]/followingSiblings")), QStringList({"B"}));
    // The descendant at index 3 (0-based 2) is A2; the document answers for its root row's identifier.
    EXPECT_EQ(get(d + "/descendents[3]/scriptTopic").toString(), QStringLiteral("A2"));
    // The walk checked above does not list the root row, yet its identifier is accepted here and
    // yields the document object.
    const QString rootId = doc->outline()->rootItem()->identifier();
    EXPECT_EQ(CVScriptObject::fromVariant(get(d + QStringLiteral("/descendents[id \"%1\"]").arg(rootId))).as<CVDocument>(),
              doc.get());
    // A row's specifier evaluates back to the row.
    CVItem *a2 = doc->outline()->rootItem()->children().at(0)->children().at(1).get();
    // The specifier names the row by its place at each level, A2 being child 2 of child 1, so the
    // text fits the row only while the rows stay where they are.
    const auto specifier = CVItemScriptability::objectSpecifier(a2);
    ASSERT_TRUE(specifier);
    EXPECT_EQ(specifier->toString(), d + "/children[1]/children[2]");
    EXPECT_EQ(CVScriptObject::fromVariant(get(specifier->toString())).as<CVItem>(), a2);
}

// Rows found by what they hold, by place among the others, and next to another.
TEST_F(CVScriptRows, WhoseMiddleSomeAndRelativeSelectors)
{
    Ref<CVDocument> doc = makeTree();
    d = docSpec(doc.get());
    // The selectors filter A, A1, A2, B, and the expected rows keep that order. "not" takes in
    // just the comparison after it: in the fourth case A drops out because its topic is "A", while
    // A1 and A2 stay. In the fifth the brackets put both tests under "not"; A1 and A2 meet both
    // and A meets the first, which leaves B. A property that rows do not have matches nothing and
    // raises no error.
    const struct {
        const char *selector;
        QStringList expected;
    } whose[] = {
        {"whose topic = \"a1\"", {"A1"}},                     // strings compare ignoring case
        {"whose topic is not \"A\"", {"A1", "A2", "B"}},
        {"whose topic contains \"1\" or topic ends with \"2\"", {"A1", "A2"}},
        {"whose topic begins with \"A\" and not topic is \"A\"", {"A1", "A2"}},
        {"whose not (topic begins with \"A\" or level > 1)", {"B"}},
        {"whose level >= 2", {"A1", "A2"}},
        {"whose hasChildren is true", {"A"}},
        {"whose topic < \"A2\"", {"A", "A1"}},
        {"whose noSuchProperty = 1", {}},
        {"whose topic contains \"zzz\"", {}},
    };
    for (const auto &w : whose)
        EXPECT_EQ(topics(get(d + QStringLiteral("/descendents[%1]").arg(QLatin1String(w.selector)))), w.expected) << w.selector;

    EXPECT_EQ(get(d + "/descendents[middle]/topic").toString(), QStringLiteral("A1")); // the 2nd of 4
    // With an even count the middle is the lower of the two candidates: row 2 of 4 above, row 1 of
    // 2 here.
    EXPECT_EQ(get(d + "/children[1]/children[middle]/topic").toString(), QStringLiteral("A1"));
    // "some" may pick any row, so the test can ask no more than that the answer is one of the
    // four.
    EXPECT_TRUE(QStringList({"A", "A1", "A2", "B"}).contains(get(d + "/descendents[some]/topic").toString()));
    // "after" and "before" take another selector as their anchor and step by one within the same
    // list. In A, A1, A2, B the row before number 4 is A2.
    EXPECT_EQ(get(d + "/descendents[after whose topic is \"A1\"]/topic").toString(), QStringLiteral("A2"));
    EXPECT_EQ(get(d + "/descendents[before 4]/topic").toString(), QStringLiteral("A2"));
    EXPECT_EQ(get(d + "/children[after 1]/topic").toString(), QStringLiteral("B"));
    // None of these leads to a row. Nothing comes before the first child or after the last, B has
    // no children to have a middle, and the last test matches three rows, A, A1 and A2, so it
    // gives no single row to stand next to.
    for (const char *nothing : {"/children[before 1]", "/children[after -1]", "/children[2]/children[middle]",
                                "/descendents[after whose topic contains \"A\"]"}) {
        EXPECT_FALSE(failure([&] { get(d + QLatin1String(nothing)); }).isEmpty()) << nothing;
        EXPECT_EQ(lastErrorNumber, CVScriptErrors::NoSuchObject) << nothing;
    }

    // A row found by a test is changed like any other.
    set(d + "/descendents[whose topic is \"A2\"]/topic", QStringLiteral("A2 done"));
    EXPECT_EQ(tree(doc->outline()->rootItem()), QStringList({"A(A1,A2 done)", "B"}));
}

TEST_F(CVScriptRows, MakeInsertsAtDescendantIndexesAndAppliesPropertiesAfterInsertion)
{
    Ref<CVDocument> doc = makeTree();
    d = docSpec(doc.get());
    // Runs "make" for a row and returns its result. A leading "before ", 7 characters long, is cut
    // off and turns the location into the place in front of the object named by the rest;
    // otherwise the row goes to the end of the container that the text names. The map of further
    // properties is taken by value, so adding the topic leaves the caller's map alone.
    auto make = [&](const QString &at, const QString &topic, QVariantMap more = {}) {
        more.insert(QStringLiteral("scriptTopic"), topic);
        CVScriptLocation::Position position = Position::End;
        QString of = at;
        if (at.startsWith(QLatin1String("before "))) {
            position = Position::Before;
            of = at.mid(7);
        }
        return run(QStringLiteral("make"), QString(),
                   {{QStringLiteral("new"), QStringLiteral("row")},
                    {QStringLiteral("at"), location(position, of)},
                    {QStringLiteral("withProperties"), more}});
    };
    // descendents[3] is A2 in the walk A, A1, A2, B. The new row lands in front of it inside A, so
    // the parent comes from the row found and not from the document whose descendents were asked
    // for.
    make(QStringLiteral("before ") + d + "/descendents[3]", QStringLiteral("x"));
    EXPECT_EQ(tree(doc->outline()->rootItem()), QStringList({"A(A1,x,A2)", "B"}));
    // The end of the document's descendents means the end of its top level, after B. For A, two
    // lines on, it means the end of A's own children.
    make(d + "/descendents", QStringLiteral("y"));
    EXPECT_EQ(tree(doc->outline()->rootItem()), QStringList({"A(A1,x,A2)", "B", "y"}));
    make(d + "/children[1]/descendents", QStringLiteral("z"));
    EXPECT_EQ(tree(doc->outline()->rootItem()), QStringList({"A(A1,x,A2,z)", "B", "y"}));
    // The identifier travels as a property like the topic, and the row that the command returns
    // has to carry both.
    const QVariant made = make(d + "/children", QStringLiteral("w"), {{QStringLiteral("scriptIdentifier"), QStringLiteral("ROW-W")}});
    CVItem *w = CVScriptObject::fromVariant(made).as<CVItem>();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->identifier(), QStringLiteral("ROW-W"));
    EXPECT_EQ(w->stringValueForOutlineColumn(), QStringLiteral("w"));
    // Giving the new row its topic must not rename the step, although setting a topic by itself
    // names it "Change Topic".
    EXPECT_EQ(doc->undoManager()->undoActionName(), QStringLiteral("Insert Row"));
}

TEST_F(CVScriptRows, PositionAmongSiblings)
{
    // Row a starts first of three, and the index counts from 1. 2 puts it between b and c, 3
    // behind c. 0 and 1 both leave it first, -1 means the last place, and 100, past the end, also
    // ends up last.
    const struct {
        qint64 index;
        const char *order;
    } cases[] = {{3, "b,c,a"}, {0, "a,b,c"}, {1, "a,b,c"}, {-1, "b,c,a"}, {100, "b,c,a"}, {2, "b,a,c"}};
    // Each case opens its own document, because a row moved by one case would change what
    // children[1] means in the next.
    for (const auto &c : cases) {
        Ref<CVDocument> doc = openDocument({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        d = docSpec(doc.get());
        set(d + "/children[1]/indexAmongSiblings", c.index);
        EXPECT_EQ(tree(doc->outline()->rootItem()).join(u','), QLatin1String(c.order)) << c.index;
    }
}

TEST_F(CVScriptRows, MoveChecksTheDestination)
{
    Ref<CVDocument> doc = makeTree();
    Ref<CVDocument> other = openDocument({QStringLiteral("O")});
    d = docSpec(doc.get());
    LogCapture log;
    // Gives the error text of the move, which is empty when nothing went wrong, so the same lambda
    // serves the refused and the allowed moves.
    auto move = [&](const QString &what, const QVariant &to) {
        return failure([&] { run(QStringLiteral("move"), what, {{QStringLiteral("ToLocation"), to}}); });
    };
    // The destination is the list of children of A1, which is itself a child of A, so A would end
    // up inside its own subtree.
    EXPECT_EQ(move(d + "/children[1]", location(Position::End, d + "/children[1]/children[1]/children")),
              QStringLiteral("Attempted to move a row to be a descendant of itself"));
    EXPECT_EQ(move(d + "/children[1]", location(Position::End, docSpec(other.get()) + "/children")),
              QStringLiteral("Attempted to move a row out of its document"));
    // "make" takes the end of descendents as a place for a new row, but "move" refuses the same
    // list.
    EXPECT_EQ(move(d + "/children[1]", location(Position::End, d + "/descendents")),
              QStringLiteral("Attemped move operation on non-editable 'descendents' relationship"));
    // A plain string is not a location, and the message repeats the value it was given.
    EXPECT_EQ(move(d + "/children[1]", QStringLiteral("nowhere")),
              QStringLiteral("'ToLocation' should be a location (the beginning or end of a list, or before or after an object), but is: nowhere"));
    // There are two top-level rows, so children[9] finds nothing to move. The destination is a
    // good one, which leaves the target as the sole cause of the error.
    EXPECT_EQ(move(d + "/children[9]", location(Position::End, d + "/children")),
              QStringLiteral("Unable to determine what to move!  Target of the move command is probably incorrect."));
    EXPECT_TRUE(log.contains(QStringLiteral("Caught exception while executing script command")));
    // One look after all five refusals is enough: a row that any of them had moved would show in
    // this text.
    EXPECT_EQ(tree(doc->outline()->rootItem()), QStringList({"A(A1,A2)", "B"}));

    // Allowed moves go through the children relationship.
    EXPECT_EQ(move(d + "/children[2]", location(Position::Before, d + "/children[1]/children[2]")), QString());
    EXPECT_EQ(tree(doc->outline()->rootItem()), QStringList({"A(A1,B,A2)"}));
    // B went in between A1 and A2, so the first child of A is still A1 here.
    EXPECT_EQ(move(d + "/children[1]/children[1]", location(Position::End, d + "/children")), QString());
    EXPECT_EQ(tree(doc->outline()->rootItem()), QStringList({"A(B,A2)", "A1"}));
}

TEST_F(CVScriptRows, DuplicateCopiesASubtreeIntoAnotherDocument)
{
    Ref<CVDocument> doc = makeTree();
    Ref<CVDocument> other = openDocument({QStringLiteral("O")});
    d = docSpec(doc.get());
    // Unlike "move", "duplicate" may cross from one document into another.
    const QVariant copy = run(QStringLiteral("duplicate"), d + "/children[1]",
                              {{QStringLiteral("ToLocation"), location(Position::End, docSpec(other.get()) + "/children")}});
    EXPECT_EQ(tree(other->outline()->rootItem()), QStringList({"O", "A(A1,A2)"}));
    CVItem *made = CVScriptObject::fromVariant(copy).as<CVItem>();
    ASSERT_TRUE(made);
    // Equal topics would not tell a copy from a row shared by both documents, so the returned row
    // has to belong to the other outline and be a different object from the source.
    EXPECT_EQ(made->outline(), other->outline());
    EXPECT_NE(made, doc->outline()->rootItem()->children().at(0).get());
    EXPECT_EQ(tree(doc->outline()->rootItem()), QStringList({"A(A1,A2)", "B"}));
}

TEST_F(CVScriptRows, DeleteAndStateAndTopic)
{
    Ref<CVDocument> doc = makeTree();
    d = docSpec(doc.get());
    run(QStringLiteral("delete"), d + "/children[1]/children[1]");
    EXPECT_EQ(tree(doc->outline()->rootItem()), QStringList({"A(A2)", "B"}));
    EXPECT_EQ(doc->undoManager()->undoActionName(), QStringLiteral("Remove Row"));

    // The message names the refused state by its number alone, 1 for "CVS1".
    EXPECT_EQ(failure([&] { set(d + "/children[2]/scriptState", QStringLiteral("CVS1")); }), QStringLiteral("Invalid state: 1"));
    set(d + "/children[2]/scriptState", QStringLiteral("CVS2"));
    // Written as scriptState and read as state, so both names have to reach the same value.
    EXPECT_EQ(get(d + "/children[2]/state").toString(), QStringLiteral("CVS2"));
    set(d + "/children[2]/scriptState", QStringLiteral("CVS3"));
    // What is written is not always what is read back: "CVS3" is accepted, and state then answers
    // "CVno".
    EXPECT_EQ(get(d + "/children[2]/state").toString(), QStringLiteral("CVno"));

    set(d + "/children[2]/topic", QStringLiteral("Bee"));
    EXPECT_EQ(doc->undoManager()->undoActionName(), QStringLiteral("Change Topic"));
    // The cell has to show the text that was just set through the row's topic.
    EXPECT_EQ(get(d + "/children[2]/topicCell/text").toString(), QStringLiteral("Bee"));
    // Removing a cell empties it and keeps the column.
    const qsizetype columns = doc->outline()->columnCount();
    run(QStringLiteral("delete"), d + QStringLiteral("/children[2]/columnValueArray[id \"%1\"]")
                                          .arg(doc->outline()->outlineColumn()->identifier()));
    EXPECT_EQ(get(d + "/children[2]/topic").toString(), QString());
    EXPECT_EQ(doc->outline()->columnCount(), columns);
}

// The undo-group timer: a burst of commands is one undo step.
TEST_F(CVScriptRows, BurstOfCommandsIsOneUndoStep)
{
    Ref<CVDocument> doc = openDocument({QStringLiteral("a")});
    d = docSpec(doc.get());
    platform::UndoManager *um = doc->undoManager();
    // Taken before the first command, so the later comparison counts the steps that both makes add
    // together.
    const int before = um->undoCount();
    auto makeRow = [&](const QString &topic) {
        run(QStringLiteral("make"), QString(),
            {{QStringLiteral("new"), QStringLiteral("row")},
             {QStringLiteral("at"), location(Position::End, d + "/children")},
             {QStringLiteral("withProperties"), QVariantMap{{QStringLiteral("topic"), topic}}}});
    };
    makeRow(QStringLiteral("b"));
    EXPECT_TRUE(CVScriptCommand::hasPendingUndoGroupTimer());
    timers.advance(0.1);
    makeRow(QStringLiteral("c"));
    timers.advance(0.15); // 0.25 s after the first command, 0.15 s after the second
    // The group is still open 0.25 s after the first command but closed 0.25 s after the second,
    // so the second command started the wait anew.
    EXPECT_EQ(um->groupingLevel(), 1);
    timers.advance(0.1);
    EXPECT_EQ(um->groupingLevel(), 0);
    EXPECT_FALSE(CVScriptCommand::hasPendingUndoGroupTimer());
    // Two rows were made and one step was added. The single undo below therefore takes away both b
    // and c.
    EXPECT_EQ(um->undoCount(), before + 1);
    EXPECT_TRUE(um->groupsByEvent());
    um->undo();
    EXPECT_EQ(tree(doc->outline()->rootItem()), QStringList({"a"}));

    // A failing command re-arms the timer too.
    makeRow(QStringLiteral("d"));
    // Lets the timer of this "make" run out first, so that the pending timer seen at the end can
    // come from nothing but the failing "get".
    timers.advance(0.3);
    EXPECT_NE(failure([&] { get(d + "/children[7]"); }), QString());
    // A plain index past the end is IllegalIndex, while the "before", "after" and "middle"
    // selectors that find nothing answer NoSuchObject.
    EXPECT_EQ(lastErrorNumber, CVScriptErrors::IllegalIndex);
    EXPECT_TRUE(CVScriptCommand::hasPendingUndoGroupTimer());
}

TEST_F(CVScriptRows, GroupIndentAndUngroupReportTheirErrors)
{
    Ref<CVDocument> doc = openDocument({QStringLiteral("a"), QStringLiteral("b")});
    d = docSpec(doc.get());
    // Emptied first, so the errors read next cannot be left over from an earlier command. The
    // refusals in this test are read from the command object after run returns, not through
    // failure() as for "move".
    lastCommand.reset();
    // Row a has no children, so the command is given an empty list of rows.
    run(QStringLiteral("group"), d + "/children[1]/children");
    EXPECT_EQ(lastCommand->scriptErrorNumber(), 100);
    EXPECT_EQ(lastCommand->scriptErrorString(), QStringLiteral("No receivers for group command."));
    // The target is the document itself, which is not a kind of object that "indent" works on.
    run(QStringLiteral("indent"), d);
    EXPECT_EQ(lastCommand->scriptErrorString(), QStringLiteral("Unknown type of receiver for indent command."));
    EXPECT_EQ(tree(doc->outline()->rootItem()), QStringList({"a", "b"}));

    // Both rows go under one new row, so the top level shrinks from two rows to one, and that new
    // row is what the command returns.
    const QVariant group = run(QStringLiteral("group"), d + "/children");
    EXPECT_EQ(lastCommand->scriptErrorNumber(), 0);
    EXPECT_EQ(tree(doc->outline()->rootItem()).size(), 1);
    EXPECT_EQ(CVScriptObject::fromVariant(group).as<CVItem>(), doc->outline()->rootItem()->children().at(0).get());
    EXPECT_EQ(doc->undoManager()->undoActionName(), QStringLiteral("Group"));

    // Editing is switched off after the grouping has succeeded, so "ungroup" has a group to work
    // on and this is what makes it refuse.
    doc->outline()->setIsEditable(false);
    run(QStringLiteral("ungroup"), d + "/children[1]");
    EXPECT_EQ(lastCommand->scriptErrorNumber(), 8);
    EXPECT_EQ(lastCommand->scriptErrorString(), QStringLiteral("This document is not editable."));
}

TEST_F(CVScriptRows, TopRowsRefusesOtherObjects)
{
    Ref<CVDocument> doc = makeTree();
    d = docSpec(doc.get());
    // A1 is given ahead of its parent A. Of the two, "topRows" keeps the upper row and
    // "bottomRows" the lower one.
    const QVariant top = run(QStringLiteral("topRows"), QString(), {},
                             QVariantList{ref(d + "/children[1]/children[1]"), ref(d + "/children[1]")});
    EXPECT_EQ(topics(top), QStringList({"A"}));
    const QVariant bottom = run(QStringLiteral("bottomRows"), QString(), {},
                                QVariantList{ref(d + "/children[1]/children[1]"), ref(d + "/children[1]")});
    EXPECT_EQ(topics(bottom), QStringList({"A1"}));
    // A single column among the rows makes the whole command fail, and the message says what kind
    // of object it was.
    const QString column = QStringLiteral("/columns[id \"%1\"]").arg(doc->outline()->outlineColumn()->identifier());
    EXPECT_EQ(failure([&] { run(QStringLiteral("topRows"), QString(), {}, QVariantList{ref(d + "/children[1]"), ref(d + column)}); }),
              QStringLiteral("The 'topRows' command requires a list of rows, but was passed a column"));
}

} // namespace

namespace {

// Askings left until the signal comes. The hooks are plain functions that cannot capture the
// test's locals, so both sides share these variables, and the test sets them anew for each case.
int g_askingsBeforeTheSignal = 0;
// True from the asking that brings the count to zero until answerSignal takes the signal.
bool g_signalWaiting = false;
// What answering the signal does. The test stores a lambda here that refers to locals of its loop
// body, so it has to be emptied before they go out of scope.
std::function<void()> g_answerSignal;

// Counts down and raises the flag when the count is exactly zero: started at 3, it answers false,
// false, true. Later askings take the count below zero and cannot raise the flag again, so a case
// gets one signal, and the answer stays true until that signal is taken.
bool signalComesOnTheAskingSet()
{
    if (--g_askingsBeforeTheSignal == 0)
        g_signalWaiting = true;
    return g_signalWaiting;
}

// The flag is cleared before the answer runs, so a nested call finds nothing waiting. It is
// cleared even when no answer is set.
void answerSignal()
{
    if (std::exchange(g_signalWaiting, false) && g_answerSignal)
        g_answerSignal();
}

} // namespace

// A signal that comes between the objects of a command that changes them is
// answered with the outline as Undo would leave it: the command's changes so
// far go back, and the earlier commands of its burst (one undo step) with them.
TEST_F(CVScriptRows, ASignalBetweenObjectsIsAnsweredWithTheOutlineBeforeTheCommandAndItsBurst)
{
    struct Case {
        const char *name;
        // When true, a "set" runs first in the same burst, so the answer has two commands to take
        // back and not one.
        bool afterAnotherCommand;
        const char *command;
        const char *target;
        QVariantMap arguments;
        // For a "set", six askings go to finding the topics and the third after them falls among
        // the changes, 6 + 3 = 9. "delete" and "duplicate" need 3.
        int askingsBeforeTheSignal; // two rows changed, the signal before the third
    };
    const QVariantMap renamed{{QStringLiteral("value"), QStringLiteral("renamed")}};
    // A set first finds its six rows' topics, asking between them too.
    const Case cases[] = {
        {"set every topic", false, "set", "/children/topic", renamed, 9},
        {"set every topic in a burst", true, "set", "/children/topic", renamed, 9},
        {"delete every row", false, "delete", "/children", {}, 3},
        {"delete every row in a burst", true, "delete", "/children", {}, 3},
        {"duplicate every row", false, "duplicate", "/children", {}, 3},
        {"duplicate every row in a burst", true, "duplicate", "/children", {}, 3},
    };
    // Both hooks stay in place for all the cases and are taken out after the loop, so they do not
    // reach into later tests. The checks inside the loop are EXPECTs, which do not return early
    // and skip that removal.
    CVScriptEvaluator::setStopAsked(&signalComesOnTheAskingSet);
    CVScriptEvaluator::setBetweenObjects(&answerSignal);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Ref<CVDocument> doc = openDocument({"a", "b", "c", "d", "e", "f"});
        d = docSpec(doc.get());
        CVItem *root = doc->outline()->rootItem();
        // The event loop's grouping, as in the application, the rows made a step of their own.
        doc->undoManager()->setGroupsByEvent(true);
        // Were this group left open, the making of the rows could share a step with the command,
        // and taking the step back would remove the rows too.
        platform::UndoManager::endTopLevelGroupings();
        // Taken ahead of the earlier command, so in the burst cases the expected first topic is
        // "a" and not "earlier in the burst".
        const QStringList before = tree(root);
        if (c.afterAnotherCommand)
            set(d + "/children[1]/topic", QStringLiteral("earlier in the burst"));
        QList<QStringList> answeredWith;
        // Records the outline at the moment of the answer, in the middle of the command. The state
        // after the command is checked separately.
        g_answerSignal = [&] { answeredWith << tree(root); };
        g_askingsBeforeTheSignal = c.askingsBeforeTheSignal;
        g_signalWaiting = false;
        EXPECT_NE(failure([&] { run(QString::fromLatin1(c.command), d + QString::fromLatin1(c.target), c.arguments); }),
                  QString())
            << "unanswered, the command goes no further";
        // Without this check a case whose signal never came would be hard to tell from one whose
        // signal was not answered.
        EXPECT_LE(g_askingsBeforeTheSignal, 0) << "the signal came during the command";
        EXPECT_EQ(answeredWith, QList<QStringList>{before}) << "answered once, with the rows before the burst";
        EXPECT_EQ(tree(root), before);
        g_answerSignal = nullptr;
        // Lets the undo-group timer run out while the document is still open, so the burst does
        // not carry over into the next case.
        timers.advance(1);
        doc->close();
    }
    CVScriptEvaluator::setStopAsked(nullptr);
    CVScriptEvaluator::setBetweenObjects(nullptr);
}
