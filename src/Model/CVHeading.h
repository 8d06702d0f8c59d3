#pragma once

#include <QList>
#include <QString>

#include <functional>

class CVItem;
class VSStyle;

// A row's effective heading settings, as its style cascades them.
struct CVHeadingStyleValues {
    QString type = QStringLiteral("None");
    QString prefix;
    QString suffix;
    bool lowerCase = false;
};

// A heading scheme: the number, letters or numeral a row shows in front of
// its topic, framed by the prefix and suffix of its style. Schemes are
// stateless singletons looked up by name; this base is the scheme "None",
// which shows only the prefix and suffix.
//
// Headings are built in strings of any length: a row far down a long list
// gets its full numeral, never a truncated one.
class CVHeading {
public:
    static const CVHeading *shared();

    virtual QString name() const { return QStringLiteral("None"); }
    QString localizedName() const;

    // The heading of a row by the scheme its settings name (what the row shows).
    static QString headingStringForItem(CVItem *item);
    // Prefix, bare heading and suffix; null when all three are empty.
    QString headingForItem(CVItem *item) const;
    // The bare heading of the scheme for the row.
    virtual QString _internalHeadingForItem(CVItem *item) const;
    // A sample for a chooser of schemes, framed by the style's prefix and suffix.
    QString sampleStringAtLevelStyle(int level, const VSStyle *style) const;
    virtual QString _internalSampleStringAtLevelStyle(int level, const VSStyle *style) const;
    // The type of an HTML ordered list; null for "None".
    virtual QString htmlListTypeForStyle(const VSStyle *style) const;
    // Moving a row among its siblings changes its heading (every scheme but "None").
    virtual bool headingChangedByRepositioningItemWithinParent(CVItem *) const { return false; }
    // An ancestor's heading is part of this row's ("Legal" only).
    virtual bool headingForItemChangedByAncestorHeadingChange(CVItem *) const { return false; }

    // The registry: every scheme, keyed by name; filled on first use.
    static void registerHeadingClass(const CVHeading *heading);
    static QList<const CVHeading *> headingClasses();
    static const CVHeading *headingClassForName(const QString &name);

    // The heading settings of a style (defaults where it has none).
    static CVHeadingStyleValues valuesOfStyle(const VSStyle *style);
    // How a row's settings are found; the model installs the reader of row styles.
    using StyleReader = std::function<CVHeadingStyleValues(CVItem *)>;
    // Answers the reader it replaces.
    static StyleReader setStyleReader(StyleReader reader);
    static CVHeadingStyleValues valuesOfItem(CVItem *item);

    // The pieces of the schemes, for any position (0 is the first row).
    static QString numberString(qsizetype position);
    // a..z, then ba, bb, ...: base 26 with a as the zero digit.
    static QString lettersString(qsizetype position, bool lowerCase);
    // Thousands as repeated M without limit.
    static QString romanString(qsizetype number, bool lowerCase);

protected:
    CVHeading() = default;
    virtual ~CVHeading() = default;
    QString _headingForItemWithValues(CVItem *item, const CVHeadingStyleValues &values) const;
    // The row's index among all children of its parent.
    static qsizetype positionOfItem(const CVItem *item);
};

// The scheme a style names; "None" for a name no scheme has.
const CVHeading *CVItemHeadingClassForStyle(const VSStyle *style);

// The schemes of many sibling rows' styles. Most such styles define no scheme
// and cascade only from their parent's level style, so that style is read once.
class CVSiblingHeadingClasses {
public:
    const CVHeading *forStyle(const VSStyle *style);

private:
    const VSStyle *m_cascade = nullptr;
    const void *m_typeAttribute = nullptr;
    const CVHeading *m_heading = nullptr;
};
