// The column's style: its place in the cascade and its owner hooks.

#include "Model/CVColumn.h"

#include "Model/CVOutline.h"
#include "Model/CVOutlineStyle.h"
#include "Platform/Foundation/Exception.h"
#include "Varn/Style/VSColorStyleAttribute.h"
#include "Varn/Style/VSEnumStyleAttribute.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSStyleContext.h"
#include "Varn/Style/VSTextStyleAttributes.h"

#include <QColor>
#include <QCoreApplication>

// The other methods here, styleDidChange() apart, use m_style without a null check, so it must be
// set before they are called. A column without an outline gets a style with a null context and no
// cascade style.
void CVColumn::_makeStyle(CVTextAlignment alignment)
{
    VSStyleContext *context = m_outline ? m_outline->styleContext() : nullptr;
    m_style = platform::make<VSStyle>(context);
    // Before undo is enabled: making a column is no edit of its style.
    VSEnumStyleAttribute *attribute = VSParagraphAlignmentStyleAttribute;
    const QString name = attribute->nameForEnumValue(int(alignment));
    // An alignment equal to the attribute's default is not stored, so the style has no local value
    // for it and the cascade can supply one.
    if (!attribute->valuesEqual(name, attribute->defaultValue()))
        m_style->setValueForAttribute(name, attribute);
    m_style->enableUndo();
    if (m_outline)
        m_style->setCascadeStyle(m_outline->baseStyle());
    m_style->setOwnerContainerKey(this, QStringLiteral("scriptStyle"));
}

VSStyle *CVColumn::style()
{
    if (m_outline) {
        const qsizetype index = m_outline->indexOfColumn(this);
        if (index != CVOutline::NotFound) {
            // Rows ask for it for every text they read: the name is made again only when it would differ.
            const QString current = label();
            // m_styleNameIndex starts at -1, which no position equals, so the first call for a
            // column in its outline builds a name.
            if (index != m_styleNameIndex || current != m_styleNameLabel) {
                // Both values go into a single arg() call, so a label that itself contains %2
                // stays as typed. Positions are shown from 1: the label Cost at index 0 gives
                // "Cost (Column 1)".
                m_styleName = QCoreApplication::translate("CVColumn", "%1 (Column %2)").arg(current, QString::number(index + 1));
                m_styleNameLabel = current;
                m_styleNameIndex = index;
            }
            if (m_style->selectionRelativeName() != m_styleName)
                m_style->setSelectionRelativeName(m_styleName);
        }
    }
    return m_style.get();
}

CVTextAlignment CVColumn::alignment() const
{
    VSEnumStyleAttribute *attribute = VSParagraphAlignmentStyleAttribute;
    const int value = attribute->enumValueForValue(m_style->valueForAttribute(attribute));
    // The range test guards the cast: the alignments are 0 to 4, so an answer such as -1 or 5
    // becomes Natural.
    return value >= int(CVTextAlignment::Left) && value <= int(CVTextAlignment::Natural) ? CVTextAlignment(value)
                                                                                         : CVTextAlignment::Natural;
}

// With no local value and Right already answered by the cascade, asking for Right stores nothing.
// Once the style has a local value, it is overwritten even by an equal one.
void CVColumn::_setStyleAlignment(CVTextAlignment alignment)
{
    VSEnumStyleAttribute *attribute = VSParagraphAlignmentStyleAttribute;
    const QString name = attribute->nameForEnumValue(int(alignment));
    // What the style answers already is not stored again, so a file read
    // back writes the same column style.
    if (!m_style->definesAttributeLocally(attribute) && attribute->valuesEqual(m_style->valueForAttribute(attribute), name))
        return;
    m_style->setValueForAttribute(name, attribute);
}

QVariant CVColumn::backgroundColor() const
{
    const VSStyleAttribute *attribute = VSBackgroundColorStyleAttribute;
    QVariant value = m_style->localValueForAttribute(attribute);
    // A valid local value ends the search, even one equal to the default, which then reads as no
    // colour below.
    if (!value.isValid()) {
        const auto &inherited = m_style->inheritedStyles();
        // Goes from the last inherited style to the first. A style that answers only the default
        // is passed over, so one further along can still supply the colour.
        for (auto it = inherited.crbegin(); it != inherited.crend() && !value.isValid(); ++it) {
            const QVariant candidate = (*it)->valueForAttribute(attribute);
            if (candidate.isValid() && !attribute->valuesEqual(candidate, attribute->defaultValue()))
                value = candidate;
        }
    }
    if (!value.isValid() || attribute->valuesEqual(value, attribute->defaultValue()))
        return QVariant();
    return value;
}

void CVColumn::setBackgroundColor(const QVariant &color)
{
    // Checked before the style is touched, so a wrong argument changes nothing. The type must be
    // QColor itself: a string holding a colour name raises too.
    if (color.isValid() && !color.isNull() && color.metaType() != QMetaType::fromType<QColor>())
        platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                   QCoreApplication::translate("CVColumn", "Background color must be a color."));
    const VSStyleAttribute *attribute = VSBackgroundColorStyleAttribute;
    // No colour is written as the attribute's default value, which backgroundColor() turns back
    // into null.
    m_style->setValueForAttribute(color.isValid() && !color.isNull() ? color : attribute->defaultValue(), attribute);
    if (m_identifierRegisteredWithOutline && m_outline)
        m_outline->columnDidChange(this);
}

void CVColumn::styleDidChange(VSStyle *, const VSStyleChange &)
{
    if (m_identifierRegisteredWithOutline && m_outline)
        m_outline->columnDidChangeStyle(this);
    // The context is null for a style made while the column had no outline.
    if (VSStyleContext *context = m_style ? m_style->context() : nullptr)
        context->reloadApplicationDefinedStyles();
}
