/*
 * Checks how a variable turns a value into attributed text: first with single variables, then
 * through a manager that searches several domains, and last through a placeholder attachment in a
 * text storage. A domain holds values by identifier, the manager finds a variable and a value for
 * an identifier, and the variable applies its key path, formatter, default and the attributes
 * asked for. Each test builds its own objects, so the tests can run in any order.
 */
#include "AttachmentTestDocument.h"
#include "Model/Attachments/CVVariableTextAttachment.h"
#include "Model/CVDateFormatter.h"
#include "Model/CVObjectValue.h"
#include "Model/CVVariableIdentifiers.h"
#include "Platform/Text/AttributeNames.h"

#include <QColor>
#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

using platform::AttributeDictionary;
using platform::AttributedString;
using platform::Ref;

namespace {

QString text(const std::optional<AttributedString> &s)
{
    return s ? s->string() : QStringLiteral("<none>");
}

// A formatter that can only format numbers.
class NumbersOnlyFormatter : public CVFormatter {
public:
    QString stringForObjectValue(const CVObjectValue &value) const override
    {
        // The null string is this formatter's refusal. The number 3 gives "#3", while the text
        // "words" is not a decimal and ends as "<Unable to format value!>" in the table below.
        return value.isDecimal() ? QStringLiteral("#") + value.decimalNumber().toString() : QString();
    }
    bool getObjectValueForString(CVObjectValue *, const QString &, QString *) const override { return false; }
    // Formatters are equal only by identity, so two instances count as different although they
    // format alike.
    bool isEqualToFormatter(const CVFormatter *other) const override { return other == this; }
};

} // namespace

TEST(VariableTest, IdentifiersAreTheirOwnNames)
{
    const QString all[] = {CVPageNumberVariableIdentifier,        CVPageCountVariableIdentifier,
                           CVDocumentFilenameVariableIdentifier,  CVDocumentTitleVariableIdentifier,
                           CVSectionTitleVariableIdentifier,      CVPrintJobTimestampVariableIdentifier,
                           CVDocumentTimestampVariableIdentifier};
    // Runs parallel to the array above: an entry added to one needs its partner at the same index
    // in the other. The loop takes its bound from the first array alone, so a shorter list here
    // would be read past its end.
    const char *names[] = {"CVPageNumberVariableIdentifier",        "CVPageCountVariableIdentifier",
                           "CVDocumentFilenameVariableIdentifier",  "CVDocumentTitleVariableIdentifier",
                           "CVSectionTitleVariableIdentifier",      "CVPrintJobTimestampVariableIdentifier",
                           "CVDocumentTimestampVariableIdentifier"};
    for (size_t i = 0; i < std::size(all); ++i)
        EXPECT_EQ(all[i], QString::fromLatin1(names[i]));
}

TEST(VariableTest, ValuesShowThroughKeyPathFormatterAndDefault)
{
    const AttributeDictionary red({{platform::ForegroundColorAttributeName, QVariant(QColor(Qt::red))}});
    auto formatter = platform::make<NumbersOnlyFormatter>();
    struct Case {
        const char *name;
        Ref<CVVariable> variable;
        QVariant value;
        QString expected;
    };
    // The map is nested so that the key path "file.name" takes two steps: "file" gives the inner
    // map and "name" gives "Plan.cv3".
    QVariantMap info;
    info.insert(QStringLiteral("file"), QVariantMap{{QStringLiteral("name"), QStringLiteral("Plan.cv3")}});
    // The rows pass the formatter as a plain pointer. The local Ref is declared before the table
    // and so outlives it.
    const Case cases[] = {
        {"default when no value", platform::make<CVVariable>("v", "V", QStringLiteral("fallback")), QVariant(), "fallback"},
        {"value over default", platform::make<CVVariable>("v", "V", QStringLiteral("fallback")), QStringLiteral("set"), "set"},
        {"nothing at all", platform::make<CVVariable>("v", "V"), QVariant(), "<none>"},
        {"number as text", platform::make<CVVariable>("v", "V"), 12, "12"},
        {"key path", platform::make<CVVariable>("v", "V", QVariant(), QStringLiteral("file.name")), info, "Plan.cv3"},
        {"formatter", platform::make<CVVariable>("v", "V", QVariant(), QString(), formatter.get()), 3, "#3"},
        {"formatter refuses", platform::make<CVVariable>("v", "V", QVariant(), QString(), formatter.get()),
         QStringLiteral("words"), "<Unable to format value!>"},
    };
    for (const Case &c : cases) {
        const auto shown = c.variable->attributedStringForObjectAttributes(c.value, &red);
        EXPECT_EQ(text(shown), c.expected) << c.name;
        // Attributes can be read only where there is a character, which leaves out the "nothing at
        // all" row. Even the text for a refused value must carry the attributes asked for.
        if (shown && shown->length() > 0)
            EXPECT_EQ(shown->attributesAtIndex(0), red) << c.name;
    }
}

TEST(VariableTest, DatesShowThroughADateFormatter)
{
    auto formatter = CVDateFormatter::plainFormatterWithDateFormat(QStringLiteral("%Y-%m-%d"), false);
    auto variable = platform::make<CVVariable>(CVPrintJobTimestampVariableIdentifier, "Print Time", QVariant(),
                                               QString(), formatter.get());
    // Noon UTC is still 9 March in zones from twelve hours behind UTC to just under twelve ahead,
    // so the expected text is the same there whether the date is read in UTC or in local time.
    const QDateTime when(QDate(2024, 3, 9), QTime(12, 0), QTimeZone::utc());
    EXPECT_EQ(text(variable->attributedStringForObjectAttributes(when, nullptr)), QStringLiteral("2024-03-09"));
}

TEST(VariableTest, RichTextValuesTakeTheAttributesAsked)
{
    auto title = platform::make<CVTextStorage>(QStringLiteral("Title"));
    // The range covers all five characters of the title, so the link is present at index 0, where
    // the checks below look.
    title->addAttributeValueRange(platform::LinkAttributeName, QStringLiteral("http://example.org/"), platform::Range(0, 5));
    auto variable = platform::make<CVVariable>(CVDocumentTitleVariableIdentifier, "Title");
    const QVariant value = CVObjectValue(title).toVariant();
    const AttributeDictionary plain({{platform::FontSizeAttributeName, 9.0}});
    const auto asked = variable->attributedStringForObjectAttributes(value, &plain);
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->string(), QStringLiteral("Title"));
    // Comparing the whole dictionary shows that the attributes asked for replace the text's own. A
    // merge would leave the link beside the font size and fail here.
    EXPECT_EQ(asked->attributesAtIndex(0), plain);
    // With null attributes nothing is imposed, and the stored text keeps its own link.
    const auto own = variable->attributedStringForObjectAttributes(value, nullptr);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->attributesAtIndex(0).value(platform::LinkAttributeName).toString(), QStringLiteral("http://example.org/"));
}

TEST(VariableTest, LaterDomainsWinForVariablesAndValuesSeparately)
{
    auto manager = platform::make<CVVariableManager>();
    auto first = platform::make<CVVariableDomain>();
    auto second = platform::make<CVVariableDomain>();
    // The order of these two calls sets the precedence tested below: the domain added last is
    // preferred.
    manager->addVariableDomain(first.get());
    manager->addVariableDomain(second.get());

    first->registerVariableWithIdentifierDisplayNameDefaultValueDisplayValueKeyPathFormatter(
        "page", "Page", QStringLiteral("first default"), QString(), nullptr);
    first->takeValueForIdentifier(QStringLiteral("first value"), "page");
    EXPECT_EQ(text(manager->attributedStringForVariableIdentifierAttributes("page", nullptr)), "first value");

    // A later variable with no value of its own shows the earlier domain's value.
    Ref<CVVariable> later = second->registerVariableWithIdentifierDisplayName("page", "Later Page");
    // The variable now comes from the second domain while the value still comes from the first,
    // which shows that the two searches are independent.
    EXPECT_EQ(manager->variableForIdentifier("page"), later.get());
    EXPECT_EQ(text(manager->attributedStringForVariableIdentifierAttributes("page", nullptr)), "first value");
    second->takeValueForIdentifier(QStringLiteral("second value"), "page");
    EXPECT_EQ(text(manager->attributedStringForVariableIdentifierAttributes("page", nullptr)), "second value");

    // Removing values falls back in turn; the default is the variable's that was found.
    second->takeValueForIdentifier(QVariant(), "page");
    first->takeValueForIdentifier(QVariant(), "page");
    // The second domain's variable is still the one found, and it was registered without a
    // default. The first domain's "first default" therefore stays hidden although no value is
    // left.
    EXPECT_EQ(text(manager->attributedStringForVariableIdentifierAttributes("page", nullptr)), "<none>");
    // Taking the later variable away uncovers the earlier one, whose default can show because both
    // values are gone.
    second->deregisterVariable(later.get());
    EXPECT_EQ(text(manager->attributedStringForVariableIdentifierAttributes("page", nullptr)), "first default");

    // A value without any variable shows as itself; an unknown identifier as nothing.
    second->takeValueForIdentifier(42, "loose");
    EXPECT_EQ(text(manager->attributedStringForVariableIdentifierAttributes("loose", nullptr)), "42");
    EXPECT_EQ(text(manager->attributedStringForVariableIdentifierAttributes("unknown", nullptr)), "<none>");

    QStringList order;
    for (CVVariable *v : manager->allVariables())
        order.append(v->displayName());
    // One entry remains: the later variable is deregistered, and "loose" has a value but no
    // variable to list.
    EXPECT_EQ(order, QStringList{"Page"});
    manager->removeVariableDomain(first.get());
    EXPECT_TRUE(manager->allVariables().isEmpty());
}

TEST(VariableTest, PlaceholderShowsTheCurrentValueAndIsRenamedWithoutUndo)
{
    AttachmentTestDocument document;
    document.domain()->registerVariableWithIdentifierDisplayName(CVDocumentFilenameVariableIdentifier, "File Name");
    document.domain()->takeValueForIdentifier(QStringLiteral("Plan.cv3"), CVDocumentFilenameVariableIdentifier);
    Ref<CVTextStorage> title = CVVariableTextAttachment::createTextStorageWithVariableIdentifierDocument(
        CVDocumentFilenameVariableIdentifier, &document);
    title->setDelegate(&document);
    // The placeholder takes up one character of storage whatever it shows, so the length is 1
    // while the string value is the eight characters of "Plan.cv3".
    ASSERT_EQ(title->length(), 1);
    // The attribute holds a Ref to the base attachment class, hence the cast, which gives null for
    // another kind of attachment. The plain pointer is used only while the title is alive.
    auto *placeholder = dynamic_cast<CVVariableTextAttachment *>(
        title->attributeAtIndex(platform::AttachmentAttributeName, 0).value<Ref<platform::TextAttachment>>().get());
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->name(), QStringLiteral("Plan.cv3"));
    EXPECT_EQ(title->stringValue(), QStringLiteral("Plan.cv3"));

    // Drops what the set-up registered, so that the last check speaks for the rename alone.
    document.clearUndo();
    document.domain()->takeValueForIdentifier(QStringLiteral("Renamed.cv3"), CVDocumentFilenameVariableIdentifier);
    EXPECT_EQ(title->stringValue(), QStringLiteral("Renamed.cv3")); // the current value, before any resolution
    // The string value already follows the domain. This call brings the attachment's own name into
    // line with it, and that must not leave an undo step.
    title->resolveVariableAttachments(0);
    EXPECT_EQ(placeholder->name(), QStringLiteral("Renamed.cv3"));
    EXPECT_FALSE(document.undoManager()->canUndo());
}
