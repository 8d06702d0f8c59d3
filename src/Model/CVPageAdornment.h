#pragma once

#include "Model/CVTextStorage.h"

#include <QHash>
#include <QSet>
#include <QString>

class CVOutline;
class VSStyle;

// The headers and footers of the printed pages: per page kind (master, first,
// odd, even) a left, centre and right text for headers and for footers, with
// margins. A value: copies share nothing mutable, texts included.
class CVPageAdornment {
public:
    static const QString MasterPagePageIdentifier; // "masterPage"
    static const QString OddPagesPageIdentifier;   // "oddPages"
    static const QString EvenPagesPageIdentifier;  // "evenPages"
    static const QString FirstPagePageIdentifier;  // "firstPage"
    static const QString HeadersIdentifier;        // "headers"
    static const QString FootersIdentifier;        // "footers"
    static const QString LeftHeaderFooterName;     // "left"
    static const QString CenterHeaderFooterName;   // "center"
    static const QString RightHeaderFooterName;    // "right"
    static const QString HeaderBottomMarginIdentifier; // "headerBottomMargin"
    static const QString FooterTopMarginIdentifier;    // "footerTopMargin"
    static constexpr float DefaultMargin = 36;

    explicit CVPageAdornment(CVOutline *outline = nullptr);
    CVPageAdornment(const CVPageAdornment &other);
    CVPageAdornment &operator=(const CVPageAdornment &other);
    CVPageAdornment(CVPageAdornment &&) noexcept = default;
    CVPageAdornment &operator=(CVPageAdornment &&) noexcept = default;
    ~CVPageAdornment();

    CVOutline *outline() const { return m_outline; }

    float headerTopMargin() const { return m_headerTopMargin; }
    void setHeaderTopMargin(float margin) { m_headerTopMargin = margin; }
    float footerBottomMargin() const { return m_footerBottomMargin; }
    void setFooterBottomMargin(float margin) { m_footerBottomMargin = margin; }
    bool shouldMirrorMargins() const { return m_shouldMirrorMargins; }
    void setShouldMirrorMargins(bool flag) { m_shouldMirrorMargins = flag; }

    // A null page kind sets all four; the default margin removes the entry.
    void setHeaderBottomMarginForPageIdentifier(float margin, const QString &page);
    void setFooterTopMarginForPageIdentifier(float margin, const QString &page);
    float headerBottomMarginForPageIdentifier(const QString &page) const;
    float footerTopMarginForPageIdentifier(const QString &page) const;

    bool customHeadersAndFootersAreActiveForPage(const QString &page) const;
    void setCustomHeadersAndFootersAreActiveForPage(bool active, const QString &page);
    const QSet<QString> &activeCustomPages() const { return m_activePages; }

    // type is "headers" or "footers"; a null text removes the entry.
    void setValueOfTypeAtLocationPageIdentifier(CVTextStorage *text, const QString &type, const QString &location, const QString &page);
    CVTextStorage *valueOfTypeAtLocationPageIdentifier(const QString &type, const QString &location, const QString &page) const;
    // The style a header or footer text at the location starts from: in the
    // outline's style context, cascading from its base style, aligned like
    // its slot ("left", "center", "right"; anything else left).
    platform::Ref<VSStyle> createBaseStyleForLocation(const QString &location) const;
    // The page kinds that hold settings.
    QStringList pageIdentifiers() const;

    // The page kind whose settings a 1-based page number prints with: the
    // first page when customised, else odd or even when customised, else master.
    QString pageIdentifierForPageNumber(int pageNumber) const;
    float headerBottomMarginForPageNumber(int pageNumber) const;
    float footerTopMarginForPageNumber(int pageNumber) const;
    // The slot's text, made empty in its slot's base style when there is none.
    CVTextStorage *createdValueOfTypeAtLocationPageIdentifier(const QString &type, const QString &location,
                                                              const QString &page);
    CVTextStorage *createdValueOfTypeAtLocationPageNumber(const QString &type, const QString &location, int pageNumber);
    bool customHeadersAndFootersAreActiveForAnyPages() const { return !m_activePages.isEmpty(); }
    // Whether a page kind is customised or the master page has any text.
    bool headersOrFootersAreActiveForAnyPages() const;
    // The target's settings become a copy of the source's (none when it has none).
    void copyHeadersAndFootersForPageToPage(const QString &from, const QString &to);

    // Equal margins, flags, active pages and texts (texts by characters).
    bool operator==(const CVPageAdornment &other) const;

private:
    struct PageSettings {
        QHash<QString, platform::Ref<CVTextStorage>> headers;
        QHash<QString, platform::Ref<CVTextStorage>> footers;
        float headerBottomMargin = DefaultMargin;
        float footerTopMargin = DefaultMargin;
        bool hasHeaderBottomMargin = false;
        bool hasFooterTopMargin = false;
        bool isEmpty() const { return headers.isEmpty() && footers.isEmpty() && !hasHeaderBottomMargin && !hasFooterTopMargin; }
    };
    void setMargin(float margin, const QString &page, bool header);
    void deepCopyTexts();

    CVOutline *m_outline = nullptr; // not retained
    float m_headerTopMargin = DefaultMargin;
    float m_footerBottomMargin = DefaultMargin;
    bool m_shouldMirrorMargins = false;
    QSet<QString> m_activePages;
    QHash<QString, PageSettings> m_pages;
};
