// Keeps row formatting where it is shared: formatting of a row's whole text
// moves into its row style, formatting all children share moves up into the
// parent's level style, and values the cascade gives anyway are dropped.

#include "Model/CVItem.h"

#include "Extensions/VSStyleExtensions.h"
#include "Model/CVColumn.h"
#include "Model/CVGenericItem.h"
#include "Model/CVOutline.h"
#include "Model/CVStyleNotificationsDisabled.h"
#include "Model/CVTextStorage.h"
#include "Model/CVUndo.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Log.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSStyleAttributeRegistry.h"
#include "Varn/Style/VSStyleContext.h"
#include "Varn/Style/VSStyledTextStorage.h"

#include <algorithm>
#include <exception>
#include <typeinfo>

using platform::Ref;

namespace {

bool undoRefusesTidying(const platform::UndoManager *um)
{
    return um && (cvundo::isUndoingOrRedoing(um) || !um->isUndoRegistrationEnabled());
}

// The styled text behind a cell's rich text, when it has one.
VSStyledTextStorage *styledText(CVTextStorage *text)
{
    // A cell's rich text is always a CVTextStorage: the cast up is enough,
    // where a run-time cast was paid for each text read.
    return text;
}

bool disagrees(const VSStyleAttribute *attribute, const QVariant &a, const QVariant &b)
{
    const bool aSet = a.isValid() && !a.isNull();
    const bool bSet = b.isValid() && !b.isNull();
    return (aSet || bSet) && !attribute->valuesEqual(a, b);
}

} // namespace

void CVItem::_coalesceFullRangeTextStylesRecursivelyOnlyIfUndoRegistrationEnabled(bool recursively, bool undoFlag)
{
    if (undoFlag && undoRefusesTidying(undoManager()))
        return;
    Ref<CVItem> keepAlive(this);
    if (recursively) {
        const Children children = m_children;
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            (*it)->_coalesceFullRangeTextStylesRecursivelyOnlyIfUndoRegistrationEnabled(true, undoFlag);
    }
    if (!m_outline)
        return;

    // Runs each time a row's text is set, so once for every row read: the
    // columns are walked by index (no list made), and the texts are gathered
    // only once one of them turns out to have a run styled its own way.
    CVColumn *note = m_outline->noteColumn();
    const auto textInColumn = [this, note](qsizetype index, Ref<VSStyledTextStorage> *out) {
        CVColumn *column = m_outline->columnAtIndex(index);
        if (column == note)
            return false;
        // Only cells that exist: a missing cell has no text to look at, and
        // making one here would leave empty cells behind.
        bool hasValue = false;
        const CVObjectValue value = valueForColumnCreateHasValue(column, false, &hasValue);
        VSStyledTextStorage *text = value.isRichText() ? styledText(value.textStorage()) : nullptr;
        if (!text || text->length() == 0)
            return false;
        *out = Ref<VSStyledTextStorage>(text);
        return true;
    };
    // Texts whose runs all look as their base style says (nearly all of them) have nothing to give the row.
    // Asked of the row's cells first: walking the columns copies each cell's value.
    if (typeid(*this) == typeid(CVGenericItem) && !static_cast<const CVGenericItem *>(this)->anyCellTextMayHaveStyledRun(note))
        return;
    bool anyStyledRun = false;
    for (qsizetype i = 0, count = m_outline->columnCount(); i < count && !anyStyledRun; ++i) {
        Ref<VSStyledTextStorage> text;
        anyStyledRun = textInColumn(i, &text) && !text->hasOnlyPlainRuns();
    }
    if (!anyStyledRun)
        return;
    std::vector<Ref<VSStyledTextStorage>> texts;
    for (qsizetype i = 0, count = m_outline->columnCount(); i < count; ++i) {
        Ref<VSStyledTextStorage> text;
        if (textInColumn(i, &text))
            texts.push_back(std::move(text));
    }
    std::vector<Ref<VSStyle>> fullRange;
    bool anyDefined = false;
    for (const auto &text : texts) {
        Ref<VSStyle> style = text->createFullRangeStyle();
        if (!style)
            continue;
        anyDefined = anyDefined || style->hasLocallyDefinedAttributeKeys();
        fullRange.push_back(style);
    }
    if (!anyDefined)
        return;

    // Read through the style answering for the row style; made only to take values.
    VSStyle *rowStyle = styleForReadingAtDepth(0);
    Ref<VSStyle> result;
    for (const auto &each : fullRange) {
        each->removeAttributesBasedOnStyleComparison(rowStyle, true);
        if (!result)
            result = each;
        else
            result->removeAttributesBasedOnStyleComparison(each.get(), false);
    }
    if (!result || result->isEmpty())
        return;

    QStringList dropped;
    for (const QString &key : result->copyLocallyDefinedAttributeKeys()) {
        const VSStyleAttribute *attribute = result->registry()->attributeWithKey(key);
        bool drop = !attribute || attribute->nonText() || attribute->internal();
        if (!drop) {
            const QVariant value = result->localValueForAttributeKey(key);
            drop = true;
            for (const auto &text : texts) {
                VSStyle *base = text->baseStyle();
                if (base && disagrees(attribute, base->valueForAttributeKey(key), value)) {
                    drop = false;
                    break;
                }
            }
        }
        if (drop)
            dropped.append(key);
    }
    result->removeValuesForKeys(dropped);
    if (result->hasLocallyDefinedAttributeKeys())
        style()->mergeStyle(result.get());
}

void CVItem::_mergeIdenticalChildStylesAtDepthPropagateToParentOnlyIfUndoRegistrationEnabled(int depth, bool propagate,
                                                                                                bool undoFlag)
{
    if (undoFlag && cvundo::isUndoingOrRedoing(undoManager()))
        return;
    if (m_children.empty() || depth < 1)
        return;
    // Every child's style changing asks again: during an import's tidying the
    // first child is still bare while its later siblings are done, and walking
    // all of them each time made a wide row's tidying quadratic. A bare or
    // missing style among them moves nothing; once the target is made, nothing
    // else would change either.
    if (madeStyleForDepth(depth)) {
        for (const auto &child : m_children) {
            const VSStyle *style = child->madeStyleForDepth(depth - 1);
            if (!style || style->isEmpty())
                return;
        }
    }
    Ref<CVItem> keepAlive(this);
    VSStyle::StyleList collected;
    for (const auto &child : m_children) {
        // A child without that style has none of the others' formatting:
        // moving theirs up would give it to this child too. One not made
        // yet holds nothing either, so nothing is common to all of them.
        VSStyle *style = child->madeStyleForDepth(depth - 1);
        if (!style)
            return;
        collected.append(Ref<VSStyle>(style));
    }
    VSStyle *target = styleForDepth(depth);

    bool moved = false;
    std::exception_ptr failure;
    {
        CVStyleNotificationsDisabled silence(target);
        for (const auto &style : collected)
            silence.add(style.get());
        try {
            moved = ext::mergeCommonFeaturesOfStyles(target, collected);
        } catch (...) {
            platform::log(QStringLiteral("%1:%2 -- Exception raised while merging style attributes")
                              .arg(QStringLiteral(__FILE__), QString::number(__LINE__)));
            failure = std::current_exception();
        }
        try {
            silence.enable();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (moved) {
        for (const auto &style : collected) {
            if (auto *owner = dynamic_cast<CVItem *>(style->owner()))
                owner->itemDidChange();
        }
        itemDidChange();
        if (m_outline && m_outline->rootItem() == this && m_outline->styleContext())
            m_outline->styleContext()->reloadApplicationDefinedStyles();
    }
    if (failure)
        std::rethrow_exception(failure);
    if (propagate && moved && m_parent)
        m_parent->_mergeIdenticalChildStylesAtDepthPropagateToParentOnlyIfUndoRegistrationEnabled(depth + 1, true,
                                                                                                   undoFlag);
}

void CVItem::removeRedundantStyleValues()
{
    // Styles not made yet hold no values to remove.
    std::vector<Ref<VSStyle>> styles;
    for (auto it = m_childStyles.rbegin(); it != m_childStyles.rend(); ++it) {
        if (*it)
            styles.push_back(*it);
    }
    if (m_style)
        styles.push_back(m_style);
    for (const auto &style : styles) {
        try {
            CVStyleNotificationsDisabled silence(style.get());
            style->removeRedundantValues();
            silence.enable();
        } catch (const platform::Exception &exception) {
            platform::log(QStringLiteral("Ignoring exception raised in _removeRedundantStyleValues -- %1").arg(exception.reason()));
        } catch (const std::exception &exception) {
            platform::log(QStringLiteral("Ignoring exception raised in _removeRedundantStyleValues -- %1")
                              .arg(QString::fromLocal8Bit(exception.what())));
        }
    }
    const Children children = m_children;
    for (const auto &child : children)
        child->removeRedundantStyleValues();
}

void CVItem::_recursivelyCleanupStylesBottomUp()
{
    const Children children = m_children;
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        (*it)->_recursivelyCleanupStylesBottomUp();
    const int levels = currentlyDefinedDescendantStyleCount();
    for (int depth = 1; depth <= levels; ++depth)
        _mergeIdenticalChildStylesAtDepthPropagateToParentOnlyIfUndoRegistrationEnabled(depth, false, false);
}

void CVItem::recursivelyCleanupStylesAfterImport()
{
    Ref<CVItem> keepAlive(this);
    _coalesceFullRangeTextStylesRecursivelyOnlyIfUndoRegistrationEnabled(true, false);
    _recursivelyCleanupStylesBottomUp();
    removeRedundantStyleValues();
}

void CVItem::setupDefaultStyles(bool preferPreviousSibling)
{
    if (m_style && !m_style->isEmpty())
        return;
    if (!m_parent)
        return;
    const Children &siblings = m_parent->m_children;
    if (siblings.size() > 1) {
        const qsizetype index = m_parent->indexOfChild(this);
        const qsizetype last = qsizetype(siblings.size()) - 1;
        qsizetype pick;
        if (index == NotFound)
            pick = preferPreviousSibling ? 0 : last;
        else if (preferPreviousSibling)
            pick = index > 0 ? index - 1 : index + 1;
        else
            pick = index < last ? index + 1 : index - 1;
        Ref<CVItem> sibling = siblings[size_t(pick)];
        const int depthCount = sibling->currentlyDefinedStyleDepth();
        for (int depth = 0; depth < depthCount; ++depth) {
            // An empty style gives nothing: the style only has to exist.
            _countStyleForDepth(depth);
            sibling->_countStyleForDepth(depth);
            if (VSStyle *from = sibling->madeStyleForDepth(depth); from && !from->isEmpty())
                styleForDepth(depth)->mergeStyleOnlyMissingOnlyLocal(from, false, false);
        }
    } else if (m_outline && m_parent != m_outline->rootItem()) {
        _countStyleForDepth(0);
        m_parent->_countStyleForDepth(0);
        if (VSStyle *from = m_parent->madeStyleForDepth(0); from && from->hasLocallyDefinedAttributeKeys())
            style()->mergeStyleOnlyMissingOnlyLocal(from, true, true);
    }
}
