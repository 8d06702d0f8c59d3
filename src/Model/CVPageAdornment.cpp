/*
 * Keeps the header and footer texts and margins of printed pages, looked up by page kind, then
 * header or footer, then slot. Readers fall back to a null text or the default margin, while
 * writers create a page's settings on first real use. Calls that take a page number turn it into a
 * page kind by the set of active pages and pass that on to the calls by identifier. Texts are
 * reference-counted objects, so copying an adornment or a page rebuilds them; otherwise two owners
 * would edit the same text.
 */
#include "Model/CVPageAdornment.h"

#include "Model/CVColumnType.h"
#include "Model/CVOutline.h"
#include "Model/CVOutlineStyle.h"
#include "Model/CVTextStorage.h"
#include "Varn/Style/VSEnumStyleAttribute.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSTextStyleAttributes.h"

#include <QStringList>

const QString CVPageAdornment::MasterPagePageIdentifier = QStringLiteral("masterPage");
const QString CVPageAdornment::OddPagesPageIdentifier = QStringLiteral("oddPages");
const QString CVPageAdornment::EvenPagesPageIdentifier = QStringLiteral("evenPages");
const QString CVPageAdornment::FirstPagePageIdentifier = QStringLiteral("firstPage");
const QString CVPageAdornment::HeadersIdentifier = QStringLiteral("headers");
const QString CVPageAdornment::FootersIdentifier = QStringLiteral("footers");
const QString CVPageAdornment::LeftHeaderFooterName = QStringLiteral("left");
const QString CVPageAdornment::CenterHeaderFooterName = QStringLiteral("center");
const QString CVPageAdornment::RightHeaderFooterName = QStringLiteral("right");
const QString CVPageAdornment::HeaderBottomMarginIdentifier = QStringLiteral("headerBottomMargin");
const QString CVPageAdornment::FooterTopMarginIdentifier = QStringLiteral("footerTopMargin");

CVPageAdornment::CVPageAdornment(CVOutline *outline) : m_outline(outline) {}

CVPageAdornment::CVPageAdornment(const CVPageAdornment &other)
    : m_outline(other.m_outline), m_headerTopMargin(other.m_headerTopMargin), m_footerBottomMargin(other.m_footerBottomMargin),
      m_shouldMirrorMargins(other.m_shouldMirrorMargins), m_activePages(other.m_activePages), m_pages(other.m_pages)
{
    // The copy of m_pages above copied references, so both objects still hold the same text
    // storages until this call gives the copy its own.
    deepCopyTexts();
}

CVPageAdornment &CVPageAdornment::operator=(const CVPageAdornment &other)
{
    if (this != &other) {
        // Copying first leaves this object untouched if the copy throws. The std::move below
        // selects the move operator; a plain assignment would call this function again without
        // end.
        CVPageAdornment copy(other);
        *this = std::move(copy);
    }
    return *this;
}

CVPageAdornment::~CVPageAdornment() = default;

platform::Ref<VSStyle> CVPageAdornment::createBaseStyleForLocation(const QString &location) const
{
    auto style = platform::make<VSStyle>(m_outline ? m_outline->styleContext() : nullptr);
    if (m_outline)
        style->setCascadeStyle(m_outline->baseStyle());
    const CVTextAlignment alignment = location == CenterHeaderFooterName  ? CVTextAlignment::Center
                                      : location == RightHeaderFooterName ? CVTextAlignment::Right
                                                                          : CVTextAlignment::Left;
    VSEnumStyleAttribute *attribute = VSParagraphAlignmentStyleAttribute;
    // The alignment is set by the attribute's name for the enum value, not as a bare number.
    style->setValueForAttribute(attribute->nameForEnumValue(int(alignment)), attribute);
    return style;
}

// Dereferences the stored texts, so none may be null; the setter keeps that by removing the slot
// when given null. Iterating non-const detaches the implicitly shared hashes, so the source's
// hashes keep their own texts.
void CVPageAdornment::deepCopyTexts()
{
    for (PageSettings &settings : m_pages) {
        for (auto *texts : {&settings.headers, &settings.footers}) {
            for (auto it = texts->begin(); it != texts->end(); ++it)
                // Styles and attachments go with the characters: a copy made
                // of the characters alone lost embedded files on every save.
                it.value() = platform::make<CVTextStorage>(it.value()->attributedString(), it.value()->baseStyle(),
                                                           it.value()->attributeMap());
        }
    }
}

namespace {
// The order here is the order pageIdentifiers reports. Margins set for a null page and operator==
// walk this list too, so a kind missing from it would be skipped there.
const QStringList &allPages()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static const QStringList &pages =
        *new QStringList{CVPageAdornment::MasterPagePageIdentifier, CVPageAdornment::OddPagesPageIdentifier,
                         CVPageAdornment::EvenPagesPageIdentifier, CVPageAdornment::FirstPagePageIdentifier};
    return pages;
}
} // namespace

// A null page recurses for the listed kinds, but an empty, non-null string is taken as an ordinary
// key.
void CVPageAdornment::setMargin(float margin, const QString &page, bool header)
{
    if (page.isNull()) {
        for (const QString &each : allPages())
            setMargin(margin, each, header);
        return;
    }
    const bool isDefault = margin == DefaultMargin;
    auto it = m_pages.find(page);
    if (it == m_pages.end()) {
        if (isDefault)
            return;
        it = m_pages.insert(page, PageSettings());
    }
    float &value = header ? it->headerBottomMargin : it->footerTopMargin;
    // The flag tells isEmpty that the margin is customised. Setting 50 turns it on; setting 36
    // afterwards turns it off, and pageIdentifiers drops the page if nothing else is set, though
    // its hash entry remains.
    bool &has = header ? it->hasHeaderBottomMargin : it->hasFooterTopMargin;
    value = isDefault ? DefaultMargin : margin;
    has = !isDefault;
}

void CVPageAdornment::setHeaderBottomMarginForPageIdentifier(float margin, const QString &page)
{
    setMargin(margin, page, true);
}

void CVPageAdornment::setFooterTopMarginForPageIdentifier(float margin, const QString &page)
{
    setMargin(margin, page, false);
}

float CVPageAdornment::headerBottomMarginForPageIdentifier(const QString &page) const
{
    const auto it = m_pages.constFind(page);
    return it == m_pages.constEnd() ? DefaultMargin : it->headerBottomMargin;
}

float CVPageAdornment::footerTopMarginForPageIdentifier(const QString &page) const
{
    const auto it = m_pages.constFind(page);
    return it == m_pages.constEnd() ? DefaultMargin : it->footerTopMargin;
}

bool CVPageAdornment::customHeadersAndFootersAreActiveForPage(const QString &page) const
{
    return page == MasterPagePageIdentifier || m_activePages.contains(page);
}

void CVPageAdornment::setCustomHeadersAndFootersAreActiveForPage(bool active, const QString &page)
{
    // Odd and even pages switch together, whichever is named; activating just one would leave the
    // other half of the pages on the master's settings.
    QStringList pages{page};
    if (page == OddPagesPageIdentifier)
        pages.append(EvenPagesPageIdentifier);
    else if (page == EvenPagesPageIdentifier)
        pages.append(OddPagesPageIdentifier);
    for (const QString &each : pages) {
        if (active)
            m_activePages.insert(each);
        else
            m_activePages.remove(each);
    }
}

void CVPageAdornment::setValueOfTypeAtLocationPageIdentifier(CVTextStorage *text, const QString &type, const QString &location,
                                                             const QString &page)
{
    auto it = m_pages.find(page);
    if (it == m_pages.end()) {
        if (!text)
            return;
        it = m_pages.insert(page, PageSettings());
    }
    // A type other than "footers" selects the headers, the same rule as in the getter.
    auto &texts = type == FootersIdentifier ? it->footers : it->headers;
    if (text)
        texts.insert(location, platform::Ref<CVTextStorage>(text));
    else
        texts.remove(location);
}

CVTextStorage *CVPageAdornment::valueOfTypeAtLocationPageIdentifier(const QString &type, const QString &location, const QString &page) const
{
    const auto it = m_pages.constFind(page);
    if (it == m_pages.constEnd())
        return nullptr;
    const auto &texts = type == FootersIdentifier ? it->footers : it->headers;
    // The temporary reference ends here, and the pointer stays valid through the one in the hash.
    // Replacing or removing the slot can end it, so a caller that keeps it longer needs its own
    // reference.
    return texts.value(location).get();
}

QStringList CVPageAdornment::pageIdentifiers() const
{
    QStringList pages;
    for (const QString &page : allPages()) {
        // Settings can be present yet empty after a text or margin was taken back.
        if (m_pages.contains(page) && !m_pages.value(page).isEmpty())
            pages.append(page);
    }
    return pages;
}

bool CVPageAdornment::operator==(const CVPageAdornment &other) const
{
    if (m_headerTopMargin != other.m_headerTopMargin || m_footerBottomMargin != other.m_footerBottomMargin
        || m_shouldMirrorMargins != other.m_shouldMirrorMargins || m_activePages != other.m_activePages)
        return false;
    const auto sameTexts = [](const QHash<QString, platform::Ref<CVTextStorage>> &a, const QHash<QString, platform::Ref<CVTextStorage>> &b) {
        if (a.size() != b.size())
            return false;
        for (auto it = a.begin(); it != a.end(); ++it) {
            const auto other = b.value(it.key());
            if (!other || other->string() != it.value()->string())
                return false;
        }
        return true;
    };
    for (const QString &page : allPages()) {
        // A missing page reads as default settings and so equals one whose settings were reset.
        // The has flags need no comparison, as setMargin derives them from the margins.
        const PageSettings mine = m_pages.value(page);
        const PageSettings theirs = other.m_pages.value(page);
        if (mine.headerBottomMargin != theirs.headerBottomMargin || mine.footerTopMargin != theirs.footerTopMargin
            || !sameTexts(mine.headers, theirs.headers) || !sameTexts(mine.footers, theirs.footers))
            return false;
    }
    return true;
}

QString CVPageAdornment::pageIdentifierForPageNumber(int pageNumber) const
{
    // With odd and even active but not the first page, 1 gives "oddPages" and 2 gives "evenPages".
    // With the first page active as well, 1 gives "firstPage" and 3 still "oddPages".
    if (pageNumber == 1 && m_activePages.contains(FirstPagePageIdentifier))
        return FirstPagePageIdentifier;
    const QString &kind = pageNumber % 2 ? OddPagesPageIdentifier : EvenPagesPageIdentifier;
    if (m_activePages.contains(kind))
        return kind;
    return MasterPagePageIdentifier;
}

float CVPageAdornment::headerBottomMarginForPageNumber(int pageNumber) const
{
    return headerBottomMarginForPageIdentifier(pageIdentifierForPageNumber(pageNumber));
}

float CVPageAdornment::footerTopMarginForPageNumber(int pageNumber) const
{
    return footerTopMarginForPageIdentifier(pageIdentifierForPageNumber(pageNumber));
}

// Asking is enough to change the object: the new empty text fills the slot, so pageIdentifiers
// then lists the page and operator== tells it from one without the text.
CVTextStorage *CVPageAdornment::createdValueOfTypeAtLocationPageIdentifier(const QString &type, const QString &location,
                                                                          const QString &page)
{
    if (CVTextStorage *text = valueOfTypeAtLocationPageIdentifier(type, location, page))
        return text;
    const platform::Ref<VSStyle> style = createBaseStyleForLocation(location);
    auto text = platform::make<CVTextStorage>(QString(), style.get(), nullptr);
    setValueOfTypeAtLocationPageIdentifier(text.get(), type, location, page);
    return text.get();
}

// Where no custom kind applies to the number, this yields the master page's text, so an edit also
// shows on the other pages that fall back to the master.
CVTextStorage *CVPageAdornment::createdValueOfTypeAtLocationPageNumber(const QString &type, const QString &location,
                                                                      int pageNumber)
{
    return createdValueOfTypeAtLocationPageIdentifier(type, location, pageIdentifierForPageNumber(pageNumber));
}

bool CVPageAdornment::headersOrFootersAreActiveForAnyPages() const
{
    if (!m_activePages.isEmpty())
        return true;
    // The master page needs no activation, so its texts decide; an empty text made by the created
    // accessors does not count.
    const auto it = m_pages.constFind(MasterPagePageIdentifier);
    if (it == m_pages.constEnd())
        return false;
    for (const auto *texts : {&it->headers, &it->footers})
        for (const auto &text : *texts)
            if (text && !text->string().isEmpty())
                return true;
    return false;
}

void CVPageAdornment::copyHeadersAndFootersForPageToPage(const QString &from, const QString &to)
{
    // Copying a page onto itself would swap its texts for new objects and could leave pointers
    // handed out earlier dangling.
    if (from == to)
        return;
    const auto it = m_pages.constFind(from);
    if (it == m_pages.constEnd()) {
        m_pages.remove(to);
        return;
    }
    // Copied before the insert, which may invalidate the iterator. Margins and their flags come
    // along; the set of active pages does not change.
    PageSettings copy = *it;
    for (auto *texts : {&copy.headers, &copy.footers})
        for (auto each = texts->begin(); each != texts->end(); ++each)
            each.value() = platform::make<CVTextStorage>(each.value()->attributedString(), each.value()->baseStyle(),
                                                         each.value()->attributeMap());
    m_pages.insert(to, copy);
}
