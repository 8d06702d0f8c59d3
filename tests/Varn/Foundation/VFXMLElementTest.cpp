/*
 * Exercises VFXMLElement through its public calls: attribute storage, reading attributes as
 * numbers, finding and editing children, deep copies and recursive visits. Each test builds its
 * own tree in memory without parsing a document, so the tests share no state and can run in any
 * order. A Ref holds each root, while elements made with appendElement are reached through the raw
 * pointers it returns. Refused names, nodes and indexes show up as platform::Exception.
 */
#include <gtest/gtest.h>

#include "Platform/Foundation/Exception.h"
#include "Varn/Foundation/VFXMLElement.h"
#include "Varn/Foundation/VFXMLString.h"

using platform::Ref;

TEST(VFXMLElement, AttributesKeepTheirOrder)
{
    Ref<VFXMLElement> element = platform::make<VFXMLElement>(QStringLiteral("key:slide"));
    element->setAttributeString(QStringLiteral("sfa:ID"), QStringLiteral("old"));
    element->setAttributeString(QStringLiteral("key:play-mode"), QStringLiteral("interactive"));
    element->setAttributeInteger(QStringLiteral("key:kiosk-slide-delay"), 5);
    // Setting a name that is already there replaces the value in place: sfa:ID stays first and the
    // list stays at three names, instead of growing or moving it to the end.
    element->setAttributeString(QStringLiteral("sfa:ID"), QStringLiteral("BGShow-0"));
    EXPECT_EQ(element->attributeNames(), (QStringList{QStringLiteral("sfa:ID"), QStringLiteral("key:play-mode"),
                                                      QStringLiteral("key:kiosk-slide-delay")}));
    EXPECT_EQ(element->attributeNamed(QStringLiteral("sfa:ID")), QStringLiteral("BGShow-0"));
    element->setAttributeString(QStringLiteral("key:play-mode"), QString()); // null removes
    EXPECT_FALSE(element->hasAttributeNamed(QStringLiteral("key:play-mode")));
    // An empty string is not a null one, so this stores an attribute where the QString() above
    // removed one. Reading a missing name gives null, which lets callers tell absent from empty.
    element->setAttributeString(QStringLiteral("empty"), QLatin1String(""));
    EXPECT_TRUE(element->hasAttributeNamed(QStringLiteral("empty")));
    EXPECT_TRUE(element->attributeNamed(QStringLiteral("missing")).isNull());

    // The setter and the constructor must both refuse these. A hyphen is refused here as the first
    // character, yet passes inside a name such as key:play-mode.
    const char *badNames[] = {"", "1a", "a b", "-a", "a>"};
    for (const char *name : badNames) {
        EXPECT_THROW(element->setAttributeString(QString::fromLatin1(name), QStringLiteral("v")), platform::Exception)
            << name;
        EXPECT_THROW(VFXMLElement(QString::fromLatin1(name)), platform::Exception) << name;
    }
}

TEST(VFXMLElement, NumericAttributeValues)
{
    // The integer reading takes the leading digits and stops, so "3.75" gives 3 and "1e3" gives 1
    // where the real reading gives 1000. ".5" has no leading integer and falls back to 99, though
    // it reads as 0.5. Twenty nines stop at the largest qint64 instead of wrapping.
    struct Case {
        const char *value;
        qint64 integer;
        double real;
    } cases[] = {
        {"42", 42, 42},        {" -7 ", -7, -7},         {"12px", 12, 12},       {"3.75", 3, 3.75},
        {"+2", 2, 2},          {"1e3", 1, 1000},         {"abc", 99, 99.5},      {"", 99, 99.5},
        {".5", 99, 0.5},       {"99999999999999999999", std::numeric_limits<qint64>::max(), 1e20},
    };
    Ref<VFXMLElement> element = platform::make<VFXMLElement>(QStringLiteral("bullet"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        element->setAttributeString(QStringLiteral("level"), QString::fromLatin1(c.value));
        EXPECT_EQ(element->integerValueForAttributeDefaultValue(QStringLiteral("level"), 99), c.integer);
        EXPECT_DOUBLE_EQ(element->realValueForAttributeDefaultValue(QStringLiteral("level"), 99.5), c.real);
    }
    // With no default passed, an absent attribute counts as 0.
    EXPECT_EQ(element->integerValueForAttribute(QStringLiteral("absent")), 0);
    // The real is written in short form, not with the digits of its nearest binary value.
    element->setAttributeReal(QStringLiteral("margin"), 0.1);
    EXPECT_EQ(element->attributeNamed(QStringLiteral("margin")), QStringLiteral("0.1"));
}

TEST(VFXMLElement, ChildrenByIndexNameAndPath)
{
    Ref<VFXMLElement> root = platform::make<VFXMLElement>(QStringLiteral("presentation"));
    VFXMLElement *theme = root->appendElement(QStringLiteral("theme"));
    VFXMLElement *masters = theme->appendElement(QStringLiteral("master-slides"));
    VFXMLElement *first = masters->appendElement(QStringLiteral("master-slide"));
    masters->appendString(QStringLiteral("x"));
    masters->appendString(QStringLiteral("y")); // joins the string before it
    VFXMLElement *second = masters->appendElement(QStringLiteral("master-slide"));
    // A path starts at the children of the element asked, so "presentation" is not part of it. A
    // step that matches nothing, or a null path, gives nullptr.
    EXPECT_EQ(root->firstChildAtPath(QStringLiteral("theme/master-slides")), masters);
    EXPECT_EQ(root->firstChildAtPath(QStringLiteral("theme/nothing")), nullptr);
    EXPECT_EQ(root->firstChildAtPath(QString()), nullptr);
    EXPECT_EQ(masters->childElementsNamed(QStringLiteral("master-slide")), (QList<VFXMLElement *>{first, second}));
    // Element, joined text, element: the two strings count as one child, so the second
    // master-slide stands at index 2.
    EXPECT_EQ(masters->childrenCount(), 3);
    EXPECT_EQ(masters->childAtIndex(1).string(), QStringLiteral("xy"));

    Ref<VFXMLElement> list = platform::make<VFXMLElement>(QStringLiteral("slide-list"));
    // Holds theme across its removal from root. Without this reference the removal could free it,
    // and the raw pointer is used again below.
    Ref<VFXMLElement> keepTheme(theme);
    const qsizetype index = root->indexOfChild(VFXMLNode(theme));
    root->removeChildAtIndex(index);
    root->insertChildAtIndex(VFXMLNode(list), index);
    EXPECT_EQ(root->childAtIndex(0).element(), list.get());
    EXPECT_EQ(root->indexOfChild(VFXMLNode(theme)), -1);
    // Root has one child here, so reading at 1 is already past the end.
    EXPECT_THROW(root->childAtIndex(1), platform::Exception);
    EXPECT_THROW(root->insertChildAtIndex(VFXMLNode(list), 5), platform::Exception);
    EXPECT_THROW(root->removeChildAtIndex(-1), platform::Exception);
    EXPECT_THROW(root->appendChild(VFXMLNode()), platform::Exception);
}

TEST(VFXMLElement, DeepCopiesAreIndependent)
{
    Ref<VFXMLElement> slide = platform::make<VFXMLElement>(QStringLiteral("key:master-slide"));
    slide->setAttributeString(QStringLiteral("sfa:ID"), QStringLiteral("M"));
    slide->appendElement(QStringLiteral("key:bullets"))->appendString(QStringLiteral("text"));
    slide->appendChild(VFXMLNode(platform::make<VFXMLString>(QStringLiteral("a<![CDATA[\n]]>b"))));

    Ref<VFXMLElement> copy = slide->deepCopyWithName(QStringLiteral("key:slide"));
    EXPECT_EQ(copy->name(), QStringLiteral("key:slide"));
    // The name takes part in equality: the renamed copy differs, while a plain deepCopy compares
    // equal.
    EXPECT_FALSE(copy->isEqualToElement(slide.get()));
    EXPECT_TRUE(slide->deepCopy()->isEqualToElement(slide.get()));
    EXPECT_NE(copy->firstChildNamed(QStringLiteral("key:bullets")), slide->firstChildNamed(QStringLiteral("key:bullets")));
    // Changes the copy at both levels, in a nested child and at its top, since a shallow copy
    // would pass the second check but leak the first into slide.
    copy->firstChildNamed(QStringLiteral("key:bullets"))->setAttributeString(QStringLiteral("k"), QStringLiteral("v"));
    copy->setAttributeString(QStringLiteral("sfa:ID"), QStringLiteral("M-3"));
    EXPECT_EQ(slide->attributeNamed(QStringLiteral("sfa:ID")), QStringLiteral("M"));
    EXPECT_FALSE(slide->firstChildNamed(QStringLiteral("key:bullets"))->hasAttributes());
}

TEST(VFXMLElement, VisitsEveryElementInDocumentOrder)
{
    Ref<VFXMLElement> root = platform::make<VFXMLElement>(QStringLiteral("a"));
    VFXMLElement *b = root->appendElement(QStringLiteral("b"));
    b->appendElement(QStringLiteral("c"));
    root->appendString(QStringLiteral("text"));
    root->appendElement(QStringLiteral("d"));
    QStringList order;
    // The function gets an element before its children are walked, so "added", appended during the
    // visit to b, is still reached after c and before d. Text nodes are passed over.
    root->applyFunctionRecursive([&](VFXMLElement *element) {
        order << element->name();
        // Changes made on the way are visited as they are.
        if (element->name() == QLatin1String("b"))
            element->appendElement(QStringLiteral("added"));
        if (element->name() == QLatin1String("d"))
            element->setAttributeString(QStringLiteral("sfa:IDREF"), QStringLiteral("X-1"));
    });
    EXPECT_EQ(order, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                  QStringLiteral("added"), QStringLiteral("d")}));
    EXPECT_EQ(root->firstChildNamed(QStringLiteral("d"))->attributeNamed(QStringLiteral("sfa:IDREF")),
              QStringLiteral("X-1"));
}
