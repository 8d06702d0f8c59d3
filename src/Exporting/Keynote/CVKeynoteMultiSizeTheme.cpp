/*
 * Groups the theme files that share an identifier but differ in slide size. The first file added
 * speaks for the group: its sort order, preview and name are the ones reported, so the order of
 * addTheme() calls matters. A group without files is allowed and answers with 0, null or empty
 * values.
 */
#include "Exporting/Keynote/CVKeynoteMultiSizeTheme.h"

#include "Exporting/Keynote/CVKeynoteThemeFile.h"

CVKeynoteMultiSizeTheme::CVKeynoteMultiSizeTheme(CVKeynoteThemeLocation *location, const QString &identifier)
    : m_location(location), m_identifier(identifier)
{
}

CVKeynoteMultiSizeTheme::~CVKeynoteMultiSizeTheme() = default;

void CVKeynoteMultiSizeTheme::addTheme(CVKeynoteThemeFile *theme)
{
    if (theme)
        m_themes.append(platform::Ref<CVKeynoteThemeFile>(theme));
}

CVKeynoteThemeFile *CVKeynoteMultiSizeTheme::themeAtIndex(qsizetype index) const
{
    // An index out of range gives null, so callers can ask for index 0 without checking the count.
    return index >= 0 && index < m_themes.size() ? m_themes.at(index).get() : nullptr;
}

CVKeynoteThemeFile *CVKeynoteMultiSizeTheme::themeWithSize(const QSizeF &size) const
{
    for (qsizetype i = m_themes.size() - 1; i >= 0; --i)
        if (m_themes.at(i)->size() == size)
            return m_themes.at(i).get();
    return nullptr;
}

int CVKeynoteMultiSizeTheme::compareBySortOrdering(const CVKeynoteMultiSizeTheme *other) const
{
    // A missing theme counts as order 0. The values are compared, not subtracted, because an
    // unsigned difference such as 2 - 5 would wrap around.
    const quint32 mine = sortOrdering(), theirs = other ? other->sortOrdering() : 0;
    return mine < theirs ? -1 : mine > theirs ? 1 : 0;
}

quint32 CVKeynoteMultiSizeTheme::sortOrdering() const
{
    return m_themes.isEmpty() ? 0 : m_themes.first()->sortOrdering();
}

QImage CVKeynoteMultiSizeTheme::previewImage() const
{
    return m_themes.isEmpty() ? QImage() : m_themes.first()->previewImage();
}

QString CVKeynoteMultiSizeTheme::displayName() const
{
    return m_themes.isEmpty() ? QString() : m_themes.first()->displayName();
}

QString CVKeynoteMultiSizeTheme::shortDescription() const
{
    return QStringLiteral("<%1: %2 identifer='%3' sortOrdering=%4 sizes=%5>")
        .arg(QStringLiteral("CVKeynoteMultiSizeTheme"),
             QStringLiteral("0x%1").arg(quintptr(this), 0, 16), m_identifier,
             QString::number(sortOrdering()), QString::number(m_themes.size()));
}
