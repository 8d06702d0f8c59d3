/*
 * Forwards reads and writes by key to the style it retains, so each read asks the style again and
 * no value is kept here.
 */
#include "Varn/Style/VSStyleAttributeReference.h"

#include "Varn/Style/VSStyle.h"

VSStyleAttributeReference::VSStyleAttributeReference(VSStyle *style, const QString &attributeKey)
    : m_style(style), m_attributeKey(attributeKey)
{
}

VSStyleAttributeReference::~VSStyleAttributeReference() = default;

QVariant VSStyleAttributeReference::value() const
{
    return m_style ? m_style->valueForAttributeKey(m_attributeKey) : QVariant();
}

void VSStyleAttributeReference::setValue(const QVariant &value)
{
    // Without a style, setting does nothing and reading gives an invalid value.
    if (m_style)
        m_style->setValueForAttributeKey(value, m_attributeKey);
}
