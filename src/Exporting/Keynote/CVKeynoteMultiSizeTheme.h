#pragma once

#include "Exporting/Keynote/CVKeynoteTheme.h"
#include "Exporting/Keynote/CVKeynoteThemeLocation.h"

#include <QList>

class CVKeynoteThemeFile;

// One theme of a location in every slide size found for it: the theme
// bundles of one folder whose names share an identifier.
class CVKeynoteMultiSizeTheme : public CVKeynoteTheme {
public:
    CVKeynoteMultiSizeTheme(CVKeynoteThemeLocation *location, const QString &identifier);
    ~CVKeynoteMultiSizeTheme() override;

    void addTheme(CVKeynoteThemeFile *theme);
    void finishedAddingThemes() {}

    qsizetype countOfThemes() const { return m_themes.size(); }
    CVKeynoteThemeFile *themeAtIndex(qsizetype index) const;
    // Exact size match; among equal sizes the last one added.
    CVKeynoteThemeFile *themeWithSize(const QSizeF &size) const;

    // -1, 0 or 1 by sort ordering.
    int compareBySortOrdering(const CVKeynoteMultiSizeTheme *other) const;

    CVKeynoteThemeLocation *location() const override { return m_location.get(); }
    QString identifier() const override { return m_identifier; }
    // Those of the first size (0 and null without sizes).
    quint32 sortOrdering() const override;
    QImage previewImage() const override;
    QString displayName() const override;

    QString shortDescription() const;

private:
    platform::WeakRef<CVKeynoteThemeLocation> m_location; // not owned
    QString m_identifier;
    QList<platform::Ref<CVKeynoteThemeFile>> m_themes;
};
