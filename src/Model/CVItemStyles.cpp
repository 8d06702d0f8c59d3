// The row's side of the style cascade: its row style and level styles, how
// they are linked to the parent's, and what the row does when one changes.

#include "Model/CVItem.h"

#include "Model/CVCellStyle.h"
#include "Model/CVSharedCellStyle.h"
#include "Model/CVTextStorageFastDelegate.h"
#include "Platform/Foundation/Exception.h"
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

#include <algorithm>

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

bool CVItem::hasStyleForDepth(int depth) const
{
    return depth <= 0 ? m_rowStyleCounted : depth - 1 < int(m_levelStyleCount);
}

VSStyle *CVItem::madeStyleForDepth(int depth) const
{
    if (depth <= 0)
        return m_style.get();
    const size_t level = size_t(depth - 1);
    return level < m_childStyles.size() ? m_childStyles[level].get() : nullptr;
}

// A promised style takes everything from the style its made form would
// cascade from; up the parents until one is made.
VSStyle *CVItem::nearestMadeStyleForDepth(int depth) const
{
    const CVItem *row = this;
    for (int d = std::max(depth, 0);; ++d) {
        if (VSStyle *made = row->madeStyleForDepth(d))
            return made;
        if (!row->m_parent)
            return row->m_outline ? row->m_outline->baseStyle() : nullptr;
        row = row->m_parent;
    }
}

VSStyle *CVItem::styleForReadingAtDepth(int depth)
{
    _countStyleForDepth(std::max(depth, 0));
    return nearestMadeStyleForDepth(depth);
}

// What making the style did before styles were promised: the row style,
// level styles up to depth, and through their cascade those of the parents.
void CVItem::_countStyleForDepth(int depth)
{
    if (depth <= 0) {
        if (m_rowStyleCounted)
            return;
        m_rowStyleCounted = true;
        if (m_parent)
            m_parent->_countStyleForDepth(1);
        else
            _makeStyleForDepth(0); // no parent: nothing could hear a promise through the base style
        return;
    }
    const int level = depth - 1;
    if (level < int(m_levelStyleCount))
        return;
    if (level >= 0xFFFF)
        platform::Exception::raise(platform::Exception::RangeException,
                                   QStringLiteral("Style depth %1 is out of range.").arg(depth));
    _countStyleForDepth(0);
    for (int i = int(m_levelStyleCount); i <= level; ++i) {
        m_levelStyleCount = quint16(i + 1);
        if (m_parent)
            m_parent->_countStyleForDepth(i + 2);
        else
            _makeStyleForDepth(i + 1);
    }
    if (m_outline && m_outline->rootItem() == this)
        m_outline->rootItemChangedStyleCount();
}

VSStyle *CVItem::_makeStyleForDepth(int depth)
{
    depth = std::max(depth, 0);
    if (VSStyle *made = madeStyleForDepth(depth))
        return made;
    // Made from the top down: a made style's cascade style is made too, so
    // only promised styles (which hold nothing) are ever passed over.
    VSStyle *cascade = m_parent ? m_parent->_makeStyleForDepth(depth + 1) : _cascadeStyleForDepth(depth);
    VSStyleContext *context = m_outline ? m_outline->styleContext() : nullptr;
    Ref<VSStyle> style = platform::make<VSStyle>(context);
    style->enableUndo();
    style->setCascadeStyle(cascade);
    style->setOwnerContainerKey(this, _containerKeyForDepth(depth));
    if (depth == 0) {
        m_style = style;
    } else {
        if (m_childStyles.size() < size_t(depth))
            m_childStyles.resize(size_t(depth));
        m_childStyles[size_t(depth - 1)] = style;
    }
    // Texts of the rows whose row styles are promised through this one took
    // values from its cascade style: from now on they take them from it.
    _relinkCellTextsBelow(depth);
    if (m_outline)
        m_outline->_styleWasMade(this, depth, style.get());
    return style.get();
}

void CVItem::_makeCountedStyles()
{
    if (m_rowStyleCounted)
        _makeStyleForDepth(0);
    for (int depth = 1; depth <= int(m_levelStyleCount); ++depth)
        _makeStyleForDepth(depth);
}

void CVItem::_relinkCellTextsBelow(int depth)
{
    if (depth > 0) {
        for (const auto &child : m_children) {
            if (child->hasStyleForDepth(depth - 1) && !child->madeStyleForDepth(depth - 1))
                child->_relinkCellTextsBelow(depth - 1);
        }
        return;
    }
    if (!m_outline)
        return;
    // Whatever the texts took values from before (a row that left its
    // parent's children first is not reached from above), they follow what
    // answers for the row style now.
    VSStyle *to = nearestMadeStyleForDepth(0);
    CVColumn *note = m_outline->noteColumn();
    for (CVColumn *column : m_outline->columns()) {
        if (column == note)
            continue;
        bool hasValue = false;
        const CVObjectValue value = valueForColumnCreateHasValue(column, false, &hasValue);
        CVTextStorage *text = value.isRichText() ? value.textStorage() : nullptr;
        auto *shared = text ? dynamic_cast<CVSharedCellStyle *>(text->baseStyle()) : nullptr;
        if (shared && shared->rowStyle() != to) {
            // The same values either way: the row is not told, as nothing changed.
            Ref<VSStyle> relinked = CVSharedCellStyle::sharedStyle(shared->context(), shared->columnStyle(), to);
            CVValue *cell = text->cellDelegate();
            CVTextStorageFastDelegate *delegate = text->fastDelegate();
            text->setFastDelegate(nullptr);
            text->setEquivalentBaseStyle(relinked.get());
            if (cell)
                text->setCellDelegate(cell);
            else
                text->setFastDelegate(delegate);
        }
    }
}

VSStyle *CVItem::styleForDepthCreateIfAbsent(int depth, bool create)
{
    if (create)
        _countStyleForDepth(std::max(depth, 0));
    else if (!hasStyleForDepth(depth))
        return nullptr;
    return _makeStyleForDepth(depth);
}

VSStyle *CVItem::styleForDescendantAtLevelCreateIfAbsent(int level, bool create)
{
    if (level < 0)
        return nullptr;
    return styleForDepthCreateIfAbsent(level + 1, create);
}

QList<VSStyle *> CVItem::childStyles() const
{
    QList<VSStyle *> styles;
    for (int depth = 1; depth <= int(m_levelStyleCount); ++depth)
        styles.append(const_cast<CVItem *>(this)->_makeStyleForDepth(depth));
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

Ref<VSStyle> CVItem::baseStyleForTextInColumn(CVColumn *column)
{
    if (column && m_outline && column == m_outline->noteColumn())
        return Ref<VSStyle>(column->style());
    VSStyle *rowSide = m_outline ? styleForReadingAtDepth(0) : nullptr;
    // A row whose style is made (a row without parent makes it at once) gives
    // each text a cell style of its own, as it always did.
    if (!rowSide || madeStyleForDepth(0))
        return createStyleForValueInColumn(column);
    return CVSharedCellStyle::sharedStyle(m_outline->styleContext(), column ? column->style() : nullptr, rowSide);
}

void CVItem::_adoptTextIntoCellStyleForColumn(CVTextStorage *text, CVColumn *column)
{
    // Notes share their column's style: there is nothing of the row's to follow.
    if (!text || !column || !m_outline || column == m_outline->noteColumn())
        return;
    VSStyle *base = text->baseStyle();
    _countStyleForDepth(0);
    VSStyle *own = madeStyleForDepth(0);
    if (own && dynamic_cast<CVCellStyle *>(base) && !dynamic_cast<CVSharedCellStyle *>(base)
        && base->cascadeStyles().contains(Ref<VSStyle>(own)) && base->cascadeStyles().contains(Ref<VSStyle>(column->style())))
        return;
    if (!own && (!base || base->isEmpty())) {
        // A text read from a file was made on its shared style already: spares
        // a second look-up in the table for each text read.
        auto *current = dynamic_cast<CVSharedCellStyle *>(base);
        if (current && current->rowStyle() && current->rowStyle() == nearestMadeStyleForDepth(0)
            && current->columnStyle() == column->style() && current->context() == m_outline->styleContext())
            return;
        // Nothing of its own to keep: the shared style of such cells does.
        Ref<VSStyle> shared = baseStyleForTextInColumn(column);
        if (shared.get() != base) {
            platform::UndoManager::DisabledRegistration off(undoManager());
            text->setBaseStyle(shared.get());
        }
        return;
    }
    if (own && base && base->isEmpty() && dynamic_cast<CVSharedCellStyle *>(base)
        && static_cast<CVSharedCellStyle *>(base)->rowStyle() == own
        && static_cast<CVSharedCellStyle *>(base)->columnStyle() == column->style())
        return;
    Ref<VSStyle> cellStyle = platform::make<CVCellStyle>(m_outline->styleContext(), this, column);
    {
        platform::UndoManager::DisabledRegistration off(undoManager());
        if (base)
            cellStyle->mergeStyleOnlyMissingOnlyLocal(base, false, false);
        text->setBaseStyle(cellStyle.get());
    }
}

void CVItem::_cellTextWillLeave(CVTextStorage *text)
{
    // Undo may bring the text back after styles were made between this row
    // and the one its base takes values from: tie it to the row's own style.
    if (!text || !m_rowStyleCounted || m_style || !m_outline)
        return;
    if (dynamic_cast<CVSharedCellStyle *>(text->baseStyle()))
        _makeStyleForDepth(0);
}

void CVItem::_resetStyleCascade(bool disableNotifications)
{
    if (!m_style)
        return;
    std::vector<Ref<VSStyle>> styles{m_style};
    for (int depth = 1; depth <= int(m_levelStyleCount); ++depth)
        styles.push_back(Ref<VSStyle>(_makeStyleForDepth(depth)));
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
    for (const auto &style : m_childStyles) {
        if (style)
            style->setOwnerContainerKey(nullptr, QString());
    }
    m_style = nullptr;
    m_childStyles.clear();
    if (m_outline)
        m_outline->_forgetStyleNamesOfRow(this);
    m_rowStyleCounted = false;
    m_levelStyleCount = 0;
}

bool CVItem::isInfluencedByAnyOfStyles(const QList<Ref<VSStyle>> &styles)
{
    // A promised style is influenced by what the style answering for it is.
    if (m_rowStyleCounted) {
        if (VSStyle *style = nearestMadeStyleForDepth(0); style && style->isInfluencedByAnyOfStyles(styles))
            return true;
    }
    for (int depth = int(m_levelStyleCount); depth >= 1; --depth) {
        if (VSStyle *style = nearestMadeStyleForDepth(depth); style && style->isInfluencedByAnyOfStyles(styles))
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
        if (child->m_rowStyleCounted) {
            VSStyle *own = child->nearestMadeStyleForDepth(0);
            if (own && own->isInfluencedByStyle(style))
                return child.get();
        }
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
    _styleValuesDidChange(change);
}

// A promised style hears its made style's changes as a dependent: never the instigator.
void CVItem::implicitStyleDidChange(int, const VSStyleChange &change)
{
    Ref<CVItem> keepAlive(this);
    itemDidChange();
    _styleValuesDidChange(change);
}

void CVItem::_styleValuesDidChange(const VSStyleChange &change)
{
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

// The promised styles that take everything from one made style of this row:
// for level style k, the children's promised styles at depth k, and theirs
// below them in turn (a row style has only cell styles below it).
void CVItem::forEachImplicitDependentOfStyle(VSStyle *style, const ImplicitStyleVisitor &visit)
{
    const qsizetype depth = depthForStyle(style);
    if (depth == NotFound || depth < 1)
        return;
    for (const auto &child : m_children)
        child->_visitPromisedStyles(int(depth) - 1, visit);
}

void CVItem::_visitPromisedStyles(int depth, const ImplicitStyleVisitor &visit)
{
    if (!hasStyleForDepth(depth) || madeStyleForDepth(depth))
        return;
    visit(this, depth);
    if (depth == 0)
        return;
    for (const auto &child : m_children)
        child->_visitPromisedStyles(depth - 1, visit);
}

QString CVItem::ownerNameForStyle(VSStyle *)
{
    return stringValueForOutlineColumn();
}
