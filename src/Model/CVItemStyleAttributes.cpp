/*
 * Builds the row style attributes as one set, registers them and exposes each through a global
 * handle. An explicit registration call or a handle's lookup both lead to the same accessor, which
 * constructs the set on its first call and returns it unchanged afterwards. Construction makes
 * every attribute with its name, translated labels and default, then links the heading type to its
 * display names, registers the attributes and tells headings how to read a row's style.
 */
#include "Model/CVItemStyleAttributes.h"

#include "Model/CVHeading.h"
#include "Model/CVItem.h"

#include "Varn/Foundation/VFEnumNameTable.h"
#include "Varn/Style/VSBoolStyleAttribute.h"
#include "Varn/Style/VSColorStyleAttribute.h"
#include "Varn/Style/VSEnumStyleAttribute.h"
#include "Varn/Style/VSNumberStyleAttribute.h"
#include "Varn/Style/VSStringStyleAttribute.h"
#include "Varn/Style/VSStyleAttributeRegistry.h"

#include <QColor>
#include <QCoreApplication>

#include <vector>

using platform::Ref;

namespace {

QString key(const char *name)
{
    // The suffix keeps these names apart from other attributes in the shared registry. Files refer
    // to attributes by the full name, so changing either part stops existing files from matching.
    return QString::fromLatin1(name) + QLatin1String("(com.varngroup.Corvel)");
}

// Translates at the moment of the call. Labels passed to attributes are therefore fixed when the
// set is built, and a translator installed later does not change them.
QString tr(const char *text)
{
    return QCoreApplication::translate("CVItem", text);
}

template <class A, class... Args>
Ref<A> makeRowAttribute(Args &&...args)
{
    Ref<A> attribute = platform::make<A>(std::forward<Args>(args)...);
    // Set here so that no row attribute can be declared without it.
    attribute->setNonText(true);
    return attribute;
}

// Pairs each number with a fixed name and a translated display name; for example 2 is "hover" by
// name whatever the language. Only the second argument may be translated.
Ref<VFEnumNameTable> handleModeTable()
{
    auto table = platform::make<VFEnumNameTable>(0);
    table->setNameDisplayNameForEnumValue(QStringLiteral("always"), tr("always"), 0);
    table->setNameDisplayNameForEnumValue(QStringLiteral("never"), tr("never"), 1);
    table->setNameDisplayNameForEnumValue(QStringLiteral("hover"), tr("hover"), 2);
    return table;
}

// Shows a heading scheme by its localised name.
class HeadingNames : public VSStyleAttributeLocalizationDelegate {
public:
    QString stringStyleAttributeDisplayStringForValue(const VSStyleAttribute *, const QVariant &value) override
    {
        // A name with no known heading class is shown as it stands, so a value such as "Foo" still
        // displays as "Foo" rather than as nothing.
        const CVHeading *heading = CVHeading::headingClassForName(value.toString());
        return heading ? heading->localizedName() : value.toString();
    }
};

// Owns one reference to each attribute. A new attribute needs a member here, an entry in all(),
// and a handle below with its declaration in the header.
struct RowAttributes {
    Ref<VSStringStyleAttribute> headingPrefix =
        makeRowAttribute<VSStringStyleAttribute>(key("heading-prefix"), tr("heading"), tr("prefix"), QString());
    Ref<VSStringStyleAttribute> headingSuffix =
        makeRowAttribute<VSStringStyleAttribute>(key("heading-suffix"), tr("heading"), tr("suffix"), QString());
    Ref<VSBoolStyleAttribute> headingLowerCase =
        makeRowAttribute<VSBoolStyleAttribute>(key("heading-lowercase"), tr("heading"), tr("lowercase"), false);
    Ref<VSStringStyleAttribute> headingType =
        makeRowAttribute<VSStringStyleAttribute>(key("heading-type"), tr("heading"), tr("type"), QStringLiteral("None"));
    Ref<VSBoolStyleAttribute> allowChildSorting =
        makeRowAttribute<VSBoolStyleAttribute>(key("allow-child-sorting"), tr("row"), tr("sort children"), true);
    Ref<VSColorStyleAttribute> gutterColor =
        makeRowAttribute<VSColorStyleAttribute>(key("item-gutter-color"), tr("row"), tr("gutter color"), QColor(Qt::transparent));
    Ref<VSNumberStyleAttribute> childIndentation = makeRowAttribute<VSNumberStyleAttribute>(
        key("item-child-indentation"), tr("row"), tr("child indent"), 16.0, VSValueRange{0, 1000}, true);
    Ref<VSNumberStyleAttribute> toNoteSpace = makeRowAttribute<VSNumberStyleAttribute>(
        key("item-to-note-space"), tr("row"), tr("note gap"), 0.0, VSValueRange{0, 1000}, true);
    // The range starts at 1, unlike the other gaps, so the default is 1 too: 0 would lie outside
    // it.
    Ref<VSNumberStyleAttribute> preGap =
        makeRowAttribute<VSNumberStyleAttribute>(key("item-pre-gap"), tr("row"), tr("pre gap"), 1.0, VSValueRange{1, 1000}, true);
    Ref<VSNumberStyleAttribute> postGap =
        makeRowAttribute<VSNumberStyleAttribute>(key("item-post-gap"), tr("row"), tr("post gap"), 0.0, VSValueRange{0, 1000}, true);
    Ref<VSNumberStyleAttribute> preChildrenGap = makeRowAttribute<VSNumberStyleAttribute>(
        key("item-pre-children-gap"), tr("row"), tr("pre-children gap"), 0.0, VSValueRange{0, 1000}, true);
    Ref<VSBoolStyleAttribute> pageBreak =
        makeRowAttribute<VSBoolStyleAttribute>(key("item-page-break"), tr("row"), tr("page break"), false);
    Ref<VSEnumStyleAttribute> handleMode =
        makeRowAttribute<VSEnumStyleAttribute>(key("item-handle-mode"), tr("row"), tr("draw handles"), handleModeTable().get());

    // The heading type is given this object's address, so it has to live as long as that
    // attribute.
    HeadingNames headingNames;

    // Runs while the shared instance is still being initialised, so it works on the members
    // directly. Going through a handle here would re-enter that initialisation, which is undefined
    // behaviour.
    RowAttributes()
    {
        headingType->setLocalizationDelegate(&headingNames);
        for (VSStyleAttribute *attribute : all())
            VSStyleAttributeRegistry::registerStyleAttribute(attribute);
        // Headings read a row's settings from its row style.
        CVHeading::setStyleReader([](CVItem *item) { return CVHeading::valuesOfStyle(item->styleForReadingAtDepth(0)); });
    }

    // The list that registration walks: an attribute left out would be made and reachable by its
    // handle, but not registered by the constructor.
    std::vector<VSStyleAttribute *> all() const
    {
        return {headingPrefix.get(), headingSuffix.get(), headingLowerCase.get(), headingType.get(),
                allowChildSorting.get(), gutterColor.get(), childIndentation.get(), toNoteSpace.get(),
                preGap.get(), postGap.get(), preChildrenGap.get(), pageBreak.get(), handleMode.get()};
    }
};

// Kept for the process, like the shared registry that holds them.
const RowAttributes &attributes()
{
    // The language runs this initialiser once, even when first calls come from several threads.
    // Holding a plain pointer means no destructor runs at exit, so late users still find the
    // attributes.
    static const RowAttributes *instance = new RowAttributes;
    return *instance;
}

} // namespace

void CVItemStyleAttributes::registerStyleAttributes()
{
    // The result is dropped because only the construction matters.
    attributes();
}

// The lookup is deferred into a lambda, and constinit makes the build fail unless the handle is
// constant-initialised, so static initialisers elsewhere can use it before any code here has run.
// The lambda returns the base type, so the compiler does not check here that Type matches the
// member.
#define CV_ROW_ATTRIBUTE(Type, Name, member) \
    constinit const VSAttributeHandle<Type> Name([]() -> VSStyleAttribute * { return attributes().member.get(); });

// A const object at namespace scope is local to its file by default; the extern declarations in
// the header make these visible elsewhere.
CV_ROW_ATTRIBUTE(VSStringStyleAttribute, CVHeadingPrefixStyleAttribute, headingPrefix)
CV_ROW_ATTRIBUTE(VSStringStyleAttribute, CVHeadingSuffixStyleAttribute, headingSuffix)
CV_ROW_ATTRIBUTE(VSBoolStyleAttribute, CVHeadingLowerCaseStyleAttribute, headingLowerCase)
CV_ROW_ATTRIBUTE(VSStringStyleAttribute, CVHeadingTypeStyleAttribute, headingType)
CV_ROW_ATTRIBUTE(VSBoolStyleAttribute, CVAllowChildSortingStyleAttribute, allowChildSorting)
CV_ROW_ATTRIBUTE(VSColorStyleAttribute, CVItemGutterColorStyleAttribute, gutterColor)
CV_ROW_ATTRIBUTE(VSNumberStyleAttribute, CVItemChildIndentationStyleAttribute, childIndentation)
CV_ROW_ATTRIBUTE(VSNumberStyleAttribute, CVItemToNoteSpaceStyleAttribute, toNoteSpace)
CV_ROW_ATTRIBUTE(VSNumberStyleAttribute, CVPreItemSpaceStyleAttribute, preGap)
CV_ROW_ATTRIBUTE(VSNumberStyleAttribute, CVPostItemSpaceStyleAttribute, postGap)
CV_ROW_ATTRIBUTE(VSNumberStyleAttribute, CVItemPreChildrenSpaceStyleAttribute, preChildrenGap)
CV_ROW_ATTRIBUTE(VSBoolStyleAttribute, CVItemForcePageBreakStyleAttribute, pageBreak)
CV_ROW_ATTRIBUTE(VSEnumStyleAttribute, CVItemHandleDrawingModeAttribute, handleMode)
