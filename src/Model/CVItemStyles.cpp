// The row's side of the style cascade: its row style and level styles, how
// they are linked to the parent's, and what the row does when one changes.

#include "Model/CVItem.h"

#include "Model/CVCellStyle.h"
#include "Model/CVColumn.h"
#include "Model/CVItemStyleAttributes.h"
#include "Varn/Style/VSBoolStyleAttribute.h"
#include "Varn/Style/VSStringStyleAttribute.h"
#include "Model/CVOutline.h"
#include "Model/CVOutlineStyle.h"
#include "Model/CVStyleNotificationsDisabled.h"
#include "Model/CVTextStorage.h"
#include "Model/CVUndo.h"
#include "Platform/Foundation/UndoManager.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSStyleChange.h"
#include "Varn/Style/VSStyleContext.h"

using platform::Ref;

VSStyle *CVItem::_cascadeStyleForDepth(int depth)
{
    if (m_parent)
        return m_parent->styleForDepth(depth + 1);
    return m_outline ? m_outline->baseStyle() : nullptr;
}

QString CVItem::_containerKeyForDepth(int depth) const
{
    if (depth > 0)
        return QStringLiteral("scriptLevelStyles");
    // The root's row style is the style of the column titles.
    if (m_outline && m_outline->rootItem() == this)
        return QStringLiteral("columnTitleStyle");
    return QStringLiteral("scriptStyle");
}

VSStyle *CVItem::styleForDepthCreateIfAbsent(int depth, bool create)
{
    if (depth > 0)
        return styleForDescendantAtLevelCreateIfAbsent(depth - 1, create);
    if (!m_style && create) {
        VSStyleContext *context = m_outline ? m_outline->styleContext() : nullptr;
        Ref<VSStyle> style = platform::make<VSStyle>(context);
        style->enableUndo();
        style->setCascadeStyle(_cascadeStyleForDepth(0));
        style->setOwnerContainerKey(this, _containerKeyForDepth(0));
        m_style = style;
    }
    return m_style.get();
}

VSStyle *CVItem::styleForDescendantAtLevelCreateIfAbsent(int level, bool create)
{
    if (level < 0)
        return nullptr;
    if (level < int(m_childStyles.size()))
        return m_childStyles[size_t(level)].get();
    if (!create)
        return nullptr;
    VSStyle *rowStyle = style();
    for (int i = int(m_childStyles.size()); i <= level; ++i) {
        Ref<VSStyle> levelStyle = platform::make<VSStyle>(rowStyle->context());
        levelStyle->enableUndo();
        levelStyle->setCascadeStyle(_cascadeStyleForDepth(i + 1));
        levelStyle->setOwnerContainerKey(this, _containerKeyForDepth(i + 1));
        m_childStyles.push_back(levelStyle);
    }
    if (m_outline && m_outline->rootItem() == this)
        m_outline->rootItemChangedStyleCount();
    return m_childStyles[size_t(level)].get();
}

QList<VSStyle *> CVItem::childStyles() const
{
    QList<VSStyle *> styles;
    for (const auto &style : m_childStyles)
        styles.append(style.get());
    return styles;
}

QList<VSStyle *> CVItem::allStyles()
{
    QList<VSStyle *> styles{style()};
    styles.append(childStyles());
    return styles;
}

qsizetype CVItem::depthForStyle(const VSStyle *style) const
{
    if (!style)
        return NotFound;
    if (style == m_style.get())
        return 0;
    for (size_t i = 0; i < m_childStyles.size(); ++i) {
        if (m_childStyles[i].get() == style)
            return qsizetype(i) + 1;
    }
    return NotFound;
}

Ref<VSStyle> CVItem::createStyleForValueInColumn(CVColumn *column)
{
    if (column && m_outline && column == m_outline->noteColumn())
        return Ref<VSStyle>(column->style());
    VSStyleContext *context = m_outline ? m_outline->styleContext() : nullptr;
    return platform::make<CVCellStyle>(context, this, column);
}

void CVItem::_adoptTextIntoCellStyleForColumn(CVTextStorage *text, CVColumn *column)
{
    // Notes share their column's style: there is nothing of the row's to follow.
    if (!text || !column || !m_outline || column == m_outline->noteColumn())
        return;
    VSStyle *base = text->baseStyle();
    if (dynamic_cast<CVCellStyle *>(base) && base->cascadeStyles().contains(Ref<VSStyle>(style()))
        && base->cascadeStyles().contains(Ref<VSStyle>(column->style())))
        return;
    Ref<VSStyle> cellStyle = createStyleForValueInColumn(column);
    {
        platform::UndoManager::DisabledRegistration off(undoManager());
        if (base)
            cellStyle->mergeStyleOnlyMissingOnlyLocal(base, false, false);
        text->setBaseStyle(cellStyle.get());
    }
}

void CVItem::_resetStyleCascade(bool disableNotifications)
{
    if (!m_style)
        return;
    std::vector<Ref<VSStyle>> styles{m_style};
    styles.insert(styles.end(), m_childStyles.begin(), m_childStyles.end());
    for (size_t depth = 0; depth < styles.size(); ++depth) {
        VSStyle *style = styles[depth].get();
        CVStyleNotificationsDisabled silence;
        if (disableNotifications)
            silence.add(style);
        try {
            style->setCascadeStyle(_cascadeStyleForDepth(int(depth)));
            style->setOwnerContainerKey(this, _containerKeyForDepth(int(depth)));
        } catch (...) {
            silence.enable();
            throw;
        }
        silence.enable();
    }
}

void CVItem::_forgetStyles()
{
    if (m_style)
        m_style->setOwnerContainerKey(nullptr, QString());
    for (const auto &style : m_childStyles)
        style->setOwnerContainerKey(nullptr, QString());
    m_style = nullptr;
    m_childStyles.clear();
}

bool CVItem::isInfluencedByAnyOfStyles(const QList<Ref<VSStyle>> &styles)
{
    if (m_style && m_style->isInfluencedByAnyOfStyles(styles))
        return true;
    for (auto it = m_childStyles.rbegin(); it != m_childStyles.rend(); ++it) {
        if ((*it)->isInfluencedByAnyOfStyles(styles))
            return true;
    }
    if (!m_outline)
        return false;
    // Only the cells the row has: a missing cell is influenced by nothing.
    const QList<CVColumn *> columns = m_outline->columns();
    for (auto it = columns.crbegin(); it != columns.crend(); ++it) {
        bool hasValue = false;
        const CVObjectValue value = valueForColumnCreateHasValue(*it, false, &hasValue);
        CVTextStorage *text = value.isRichText() ? value.textStorage() : nullptr;
        if (text && text->baseStyle() && text->baseStyle()->isInfluencedByAnyOfStyles(styles))
            return true;
    }
    return false;
}

CVItem *CVItem::firstVisibleDescendentInfluencedByStyle(const VSStyle *style) const
{
    if (!m_isExpanded)
        return nullptr;
    for (const auto &child : m_children) {
        if (child->m_style && child->m_style->isInfluencedByStyle(style))
            return child.get();
        if (CVItem *found = child->firstVisibleDescendentInfluencedByStyle(style))
            return found;
    }
    return nullptr;
}

void CVItem::styleDidChange(VSStyle *style, const VSStyleChange &change)
{
    Ref<CVItem> keepAlive(this);
    itemDidChange();
    if (change.instigator() == style && m_outline && m_outline->autogenerateLevelStyles()) {
        const qsizetype depth = depthForStyle(style);
        if (depth == NotFound)
            return;
        if (m_parent)
            m_parent->_mergeIdenticalChildStylesAtDepthPropagateToParentOnlyIfUndoRegistrationEnabled(int(depth) + 1, true,
                                                                                                    true);
    }
    if (const VSStyleChange::Entry *entry = change.entryForKey(CVAllowChildSortingStyleAttribute->key())) {
        if (!entry->oldValue.toBool() && entry->newValue.toBool() && !cvundo::isUndoingOrRedoing(undoManager())) {
            setChildrenNeedSortingRecursivelyChangingChild(true, false, nullptr);
            sortChildrenIfNeededRecursively(true, false);
        }
    }
    // Headings that include this row's (the dotted scheme) change with its type.
    if (change.entryForKey(CVHeadingTypeStyleAttribute->key())) {
        for (const auto &child : Children(m_children))
            child->_ancestorHeadingChanged();
    }
}

QString CVItem::ownerNameForStyle(VSStyle *)
{
    return stringValueForOutlineColumn();
}
