// The outline's styles: the base style at the root of the cascade, the
// styles it offers the style palette besides the named ones and the names
// the palette shows for them, and the view colours.

#include "Model/CVOutline.h"

#include "Model/Attachments/CVVariableTextAttachment.h"
#include "Model/CVColumn.h"
#include "Model/CVDocumentInterface.h"
#include "Model/CVDocumentDelegate.h"
#include "Model/CVItem.h"
#include "Model/CVOutlineNotifications.h"
#include "Model/CVOutlineStyle.h"
#include "Model/CVSelection.h"
#include "Model/CVSelectionStyleNames.h"
#include "Model/CVStyleNotificationsDisabled.h"
#include "Model/CVTextStorage.h"
#include "Model/CVUndo.h"
#include "Model/CVVariableIdentifiers.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Localization.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Text/AttributeNames.h"
#include "Varn/Style/VSBoolStyleAttribute.h"
#include "Varn/Style/VSColorStyleAttribute.h"
#include "Varn/Style/VSEnumStyleAttribute.h"
#include "Varn/Style/VSNumberStyleAttribute.h"
#include "Varn/Style/VSStyleAttributeRegistry.h"
#include "Varn/Style/VSStyleChange.h"
#include "Varn/Style/VSStyleContext.h"
#include "Varn/Style/VSTextStyleAttributes.h"

#include <QPair>
#include <QSet>

#include <algorithm>

using platform::Ref;

namespace {
// Counted in QString's UTF-16 units before the dots are added: a name of 40 is shown as its first
// 32 and "...", 35 in all.
constexpr qsizetype MaximumRowNameLength = 32;

bool isNone(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

// A colour argument: none, or a colour; anything else is refused with message.
QColor colorArgument(const QVariant &value, const char *message)
{
    if (isNone(value))
        return QColor();
    // The type must match exactly, so a colour name in a QString is refused, not converted.
    if (value.metaType() != QMetaType::fromType<QColor>())
        platform::Exception::raise(platform::Exception::InvalidArgumentException, platform::tr(message));
    return value.value<QColor>();
}

// The text storage a title value carries, whichever counted type holds it.
const platform::TextStorage *textStorageInVariant(const QVariant &value)
{
    // The pointer is borrowed: the Ref that value() returns is gone when the statement ends, so
    // the storage lives on through the variant and must not be used after it. Each counted type is
    // tested by itself because a variant's type is compared exactly, with no regard to base
    // classes.
    if (value.metaType() == QMetaType::fromType<Ref<CVTextStorage>>())
        return value.value<Ref<CVTextStorage>>().get();
    if (value.metaType() == QMetaType::fromType<Ref<VSStyledTextStorage>>())
        return value.value<Ref<VSStyledTextStorage>>().get();
    if (value.metaType() == QMetaType::fromType<Ref<platform::TextStorage>>())
        return value.value<Ref<platform::TextStorage>>().get();
    if (value.metaType() == QMetaType::fromType<CVObjectValue>())
        return value.value<CVObjectValue>().textStorage();
    return nullptr;
}

// The reverse of colorArgument: an invalid colour becomes no value again, so an undo hands the
// setter the same "none" a caller would.
QVariant colorVariant(const QColor &color)
{
    return color.isValid() ? QVariant(color) : QVariant();
}

QString selectionRelativeName(int depth, const QString &rowName)
{
    const bool named = !rowName.isEmpty();
    switch (depth) {
    case 0:
        return named ? platform::tr("Row \"%1\"").arg(rowName) : platform::tr("Selected row");
    case 1:
        return named ? platform::tr("Children of row \"%1\"").arg(rowName) : platform::tr("Children of selected row");
    case 2:
        return named ? platform::tr("Grandchildren of row \"%1\"").arg(rowName)
                     : platform::tr("Grandchildren of selected row");
    case 3:
        return named ? platform::tr("Great-grandchildren of row \"%1\"").arg(rowName)
                     : platform::tr("Great-grandchildren of selected row");
    // The number is one more than the depth, so depth 4 reads "All level 5 descendants". Negative
    // depths land here too.
    default:
        // Both places are filled by one arg call, so a row name that itself contains "%1" or "%2"
        // is shown as typed.
        return named ? platform::tr("All level %1 descendants of row \"%2\"").arg(QString::number(depth + 1), rowName)
                     : platform::tr("All level %1 descendants of selected row").arg(depth + 1);
    }
}
} // namespace

// ---- Base style

CVOutlineStyle *CVOutline::baseStyle() const
{
    // Made on first use, even from const callers. The temporary Ref keeps the new style alive
    // until _setBaseStyle has stored it.
    if (!m_baseStyle)
        const_cast<CVOutline *>(this)->_setBaseStyle(platform::make<CVOutlineStyle>(m_styleContext.get()).get());
    return m_baseStyle.get();
}

void CVOutline::_setBaseStyle(CVOutlineStyle *style)
{
    if (style == m_baseStyle.get())
        return;
    // The old style gives up its owner before the new one takes the same key, so the outline is
    // not left as owner of a style it has dropped.
    if (m_baseStyle)
        m_baseStyle->setOwnerContainerKey(nullptr, QString());
    m_baseStyle = style;
    // With no style the member stays empty, and the next baseStyle() call makes a fresh one.
    if (!style)
        return;
    style->enableUndo();
    style->setOwnerContainerKey(this, QStringLiteral("baseStyle"));
    style->setSelectionRelativeName(platform::tr("Whole Document"));
}

// Leaves the outline without a base style only until someone calls baseStyle(), which would make
// another; teardown code must not ask for it after this.
void CVOutline::_clearBaseStyle()
{
    if (m_baseStyle)
        m_baseStyle->setOwnerContainerKey(nullptr, QString());
    m_baseStyle = nullptr;
}

// Column titles take the root row's own style, the one at depth 0, which is why that depth is
// named "Column Titles" further down.
VSStyle *CVOutline::columnTitleStyle() const
{
    return m_rootItem ? m_rootItem->style() : nullptr;
}

CVSelection CVOutline::createColumnTitleSelection() const
{
    return CVSelection::columnTitleSelection(m_rootItem.get());
}

void CVOutline::_setUpStyles()
{
    // Building an outline is never an undo step.
    platform::UndoManager::DisabledRegistration noUndo(undoManager());
    if (m_noteColumn) {
        VSStyle *note = m_noteColumn->_style();
        note->setValueForAttribute(11.0, VSFontSizeStyleAttribute);
        note->setValueForAttribute(QColor::fromRgbF(0.33f, 0.33f, 0.33f, 1.0f), VSFontFillColorStyleAttribute);
        note->setValueForAttribute(true, VSFontItalicStyleAttribute);
    }
    if (!m_rootItem)
        return;
    VSStyle *titles = m_rootItem->style();
    // Stands outside the try block so that it covers both settings and lasts until the method
    // returns.
    CVStyleNotificationsDisabled silence(titles);
    // A failure costs no more than the look of the titles: it is logged and the set-up goes on. If
    // the weight raises, the underline is skipped too. The note column above has no such cover, so
    // an exception there reaches the caller.
    try {
        titles->setValueForAttribute(9.0, VSFontWeightStyleAttribute);
        titles->setValueForAttribute(QStringLiteral("single"), VSUnderlineStyleStyleAttribute);
    } catch (const platform::Exception &exception) {
        platform::log(QStringLiteral("Ignoring exception while setting up default title style: %1").arg(exception.reason()));
    }
}

// ---- Style context data source and owner callbacks

int CVOutline::applicationDefinedStyleCountForStyleContext(VSStyleContext *context)
{
    if (context != m_styleContext.get() || !m_rootItem)
        return 0;
    // The base style, one style for each column, and the root row's depths: 3 columns and 2 depths
    // give 3 + 2 + 1 = 6. The order in styleContextApplicationDefinedStyleAtIndex has to stay in
    // step with this sum.
    return int(columnCount()) + m_rootItem->currentlyDefinedStyleDepth() + 1;
}

VSStyle *CVOutline::styleContextApplicationDefinedStyleAtIndex(VSStyleContext *context, int index)
{
    if (context != m_styleContext.get() || index < 0)
        return nullptr;
    if (index == 0)
        return baseStyle();
    if (index <= columnCount())
        return columnAtIndex(index - 1)->style();
    // With 3 columns and 2 depths, index 0 is the base style, 1 to 3 are columns 0 to 2, and 4 and
    // 5 are depths 0 and 1. Index 6 gives depth 2, which fails the test below and answers null.
    const int depth = index - int(columnCount()) - 1;
    if (m_rootItem && depth < m_rootItem->currentlyDefinedStyleDepth())
        return m_rootItem->styleForDepth(depth);
    return nullptr;
}

void CVOutline::styleDidChange(VSStyle *style, const VSStyleChange &change)
{
    if (!m_baseStyle || style != m_baseStyle.get())
        return;
    // Any change to the base style reloads the palette's list, while the colour notice below is
    // kept for changes that include the background. It also covers a background set on the style
    // directly, without setBackgroundColor.
    if (m_styleContext)
        m_styleContext->reloadApplicationDefinedStyles();
    if (change.entryForKey(VSBackgroundColorStyleAttribute->key()))
        _outlineDidChangeBackgroundColor();
}

void CVOutline::rootItemChangedStyleCount()
{
    // Names come before the reload, so that a style at a newly defined depth already has its name
    // when the list is read again.
    _updateSelectionRelativeStyleNamesForRoot();
    if (m_styleContext)
        m_styleContext->reloadApplicationDefinedStyles();
}

// ---- Names of the styles in the palette

QString CVOutline::selectionRelativeStyleNameForRootRowChildDepth(int depth)
{
    // Depth 0 is the root row itself, whose style serves the column titles; depth 1 is the top
    // rows, so they read "All level 1 rows".
    if (depth == 0)
        return platform::tr("Column Titles");
    return platform::tr("All level %1 rows").arg(depth);
}

void CVOutline::_updateSelectionRelativeStyleNamesForRoot()
{
    if (!m_rootItem)
        return;
    // The root row's styles are named here because the walks up from a selection stop before
    // reaching the root.
    for (int depth = m_rootItem->currentlyDefinedStyleDepth() - 1; depth >= 0; --depth)
        m_rootItem->styleForDepth(depth)->setSelectionRelativeName(selectionRelativeStyleNameForRootRowChildDepth(depth));
}

namespace {

// Depths past this many are made to be named, as they were before styles could be promised.
constexpr int DepthsNamedWhenMade = 64;

QString selectionRelativeNameOfRow(CVItem *row, VSStyle *style, int depth)
{
    QString name = row->ownerNameForStyle(style);
    // Shortened before it goes into the phrase, so the words around the name stay whole.
    if (name.size() > MaximumRowNameLength)
        name = name.left(MaximumRowNameLength) + QLatin1String("...");
    return selectionRelativeName(depth, name);
}

void giveSelectionRelativeName(CVItem *row, VSStyle *style, int depth)
{
    style->setSelectionRelativeName(selectionRelativeNameOfRow(row, style, depth));
}

void nameStyleRelativeToSelection(CVOutline *outline, CVItem *row, int depth)
{
    // Depths outside 0 to 63 have no bit to hold a promise, so their style is made at once and
    // named.
    if (depth >= DepthsNamedWhenMade || depth < 0) {
        giveSelectionRelativeName(row, row->styleForDepth(depth), depth);
        return;
    }
    // Counted as making it would count it; a promised style is named when made.
    row->styleForReadingAtDepth(depth);
    // A style that exists is named now. Otherwise the name is promised, and _styleWasMade gives it
    // when the style comes into being.
    if (VSStyle *made = row->madeStyleForDepth(depth))
        giveSelectionRelativeName(row, made, depth);
    else
        outline->_nameStyleWhenMade(row, depth);
}

} // namespace

// Depths 1 to 63 take one bit each of the row's quint64: promising depths 1 and 3 stores 2 + 8 =
// 10. The caller must keep depth within 0 to 63, as nameStyleRelativeToSelection does, because a
// shift by 64 or more is undefined in C++.
void CVOutline::_nameStyleWhenMade(CVItem *row, int depth)
{
    // Select All promises every row's own style a name: a flag on the row
    // rather than a million entries in the table.
    if (depth == 0)
        row->m_namesRowStyleWhenMade = true;
    else
        m_stylesToNameWhenMade[row] |= quint64(1) << depth;
}

// Keeps the promises made by _nameStyleWhenMade. Each is used up once, so a style made without one
// is left unnamed.
void CVOutline::_styleWasMade(CVItem *row, int depth, VSStyle *style)
{
    if (depth == 0) {
        if (!row->m_namesRowStyleWhenMade)
            return;
        row->m_namesRowStyleWhenMade = false;
        giveSelectionRelativeName(row, style, depth);
        return;
    }
    // The empty test spares a lookup when nothing is promised, and the range test keeps the shift
    // below defined.
    if (m_stylesToNameWhenMade.isEmpty() || depth < 0 || depth >= DepthsNamedWhenMade)
        return;
    const auto it = m_stylesToNameWhenMade.find(row);
    const quint64 bit = quint64(1) << depth;
    if (it == m_stylesToNameWhenMade.end() || !(*it & bit))
        return;
    // Takes off this depth's bit and drops the row's entry once none is left. From 6 (depths 1 and
    // 2), making depth 1 leaves 4 and the entry stays; making depth 2 then leaves 0 and erases it.
    // The iterator is no longer valid after that, so the naming below works from the arguments.
    if (!(*it &= ~bit))
        m_stylesToNameWhenMade.erase(it);
    giveSelectionRelativeName(row, style, depth);
}

// The table is keyed by the row's address. An entry that outlived its row could pass its promises
// to another row made later at the same address.
void CVOutline::_forgetStyleNamesOfRow(CVItem *row)
{
    row->m_namesRowStyleWhenMade = false;
    if (!m_stylesToNameWhenMade.isEmpty())
        m_stylesToNameWhenMade.remove(row);
}

// Walks from the selected row up to the top, one depth more at each step, since a style for the
// children of a row is also one for the grandchildren of its parent. A selection at depth 1 on row
// C, inside B, inside A, names "Children of" C, "Grandchildren of" B and "Great-grandchildren of"
// A. The root is left out because its styles are named by level.
void CVOutline::updateSelectionRelativeStyleNames(const CVSelection &selection)
{
    int depth = selection.depth();
    // Selections hold the view's opaque items: ours are rows.
    for (CVItem *row = static_cast<CVItem *>(selection.item()); row && row != m_rootItem.get(); row = row->parent(), ++depth)
        nameStyleRelativeToSelection(this, row, depth);
}

void CVUpdateSelectionRelativeStyleNames(CVOutline *outline, const QList<CVSelection> &selections)
{
    CVItem *root = outline->rootItem();
    // A row's style at a depth always gets the same name, so each is named
    // once. A walk up from a selection stops at the first style named before:
    // the walk that named it went on to the top. With every row selected this
    // names each style once instead of once per selected descendant.
    // A row's own style (depth 0) is reached only by a walk starting at the
    // row, never from below (depths grow going up), so it is named without
    // being remembered: with every row selected that keeps a million entries
    // out of the set. Naming it twice for a row selected twice is harmless.
    const bool fromBelowZero = std::any_of(selections.cbegin(), selections.cend(),
                                           [](const CVSelection &selection) { return selection.depth() < 0; });
    QSet<QPair<const CVItem *, int>> named;
    for (const CVSelection &selection : selections) {
        int depth = selection.depth();
        for (CVItem *row = static_cast<CVItem *>(selection.item()); row && row != root; row = row->parent(), ++depth) {
            // A walk that starts below zero can arrive at depth 0 on an ancestor: from depth -1 on
            // a row, its parent is at 0. Then depth 0 has to be remembered as well, or the early
            // stop would miss it.
            if (depth != 0 || fromBelowZero) {
                const qsizetype before = named.size();
                named.insert({row, depth});
                // An unchanged size means the pair was already there. With two sibling rows
                // selected at depth 0, the second walk names its own row and stops at the parent,
                // which the first walk named at depth 1.
                if (named.size() == before)
                    break;
            }
            nameStyleRelativeToSelection(outline, row, depth);
        }
    }
}

// ---- Colours

QColor CVOutline::controlBackgroundColor()
{
    return QColor(Qt::white);
}

QColor CVOutline::backgroundColor() const
{
    const VSStyleAttribute *attribute = VSBackgroundColorStyleAttribute;
    const QVariant value = baseStyle()->valueForAttribute(attribute);
    // The attribute's default stands for "no colour chosen" and is answered as the control
    // background, whatever colour the default itself holds.
    if (attribute->valuesEqual(value, attribute->defaultValue()))
        return controlBackgroundColor();
    return value.value<QColor>();
}

void CVOutline::setBackgroundColor(const QVariant &color)
{
    // Raises for a wrong type before anything is changed. No colour and white are both stored
    // below as the attribute's default, which backgroundColor() answers as white, so setting white
    // is the same as clearing.
    const QColor newColor = colorArgument(color, "Background color must be a color.");
    const VSStyleAttribute *attribute = VSBackgroundColorStyleAttribute;
    // The base style records the change with its own undo.
    if (!newColor.isValid() || newColor == controlBackgroundColor())
        baseStyle()->setValueForAttribute(attribute->defaultValue(), attribute);
    else
        baseStyle()->setValueForAttribute(newColor, attribute);
    _outlineDidChangeBackgroundColor();
}

// The inverse goes through this setter again, so carrying out an undo registers an inverse of its
// own in turn.
void CVOutline::setAlternateColor(const QVariant &color)
{
    const QColor newColor = colorArgument(color, "Alternate color must be a color.");
    // Registered before the no-change test: setting the same colour is still an undo step.
    cvundo::registerInverse<CVOutline>(undoManager(), this,
                                       [old = m_alternateColor](CVOutline &self) { self.setAlternateColor(colorVariant(old)); });
    // Two invalid colours both mean none, so that pair counts as no change too.
    if (newColor == m_alternateColor || (!newColor.isValid() && !m_alternateColor.isValid()))
        return;
    m_alternateColor = newColor;
    _outlineDidChangeAlternateColor();
}

void CVOutline::setHorizontalGridColor(const QVariant &color)
{
    const QColor newColor = colorArgument(color, "Grid color must be a color.");
    // Tested before the inverse is registered, so setting the same grid colour leaves no undo
    // step, unlike setAlternateColor.
    if (newColor == m_horizontalGridColor || (!newColor.isValid() && !m_horizontalGridColor.isValid()))
        return;
    // The old colour is captured by value here, before the assignment below overwrites it.
    cvundo::registerInverse<CVOutline>(undoManager(), this, [old = m_horizontalGridColor](CVOutline &self) {
        self.setHorizontalGridColor(colorVariant(old));
    });
    m_horizontalGridColor = newColor;
    _outlineDidChangeGridColor();
}

void CVOutline::setVerticalGridColor(const QVariant &color)
{
    const QColor newColor = colorArgument(color, "Grid color must be a color.");
    if (newColor == m_verticalGridColor || (!newColor.isValid() && !m_verticalGridColor.isValid()))
        return;
    cvundo::registerInverse<CVOutline>(undoManager(), this, [old = m_verticalGridColor](CVOutline &self) {
        self.setVerticalGridColor(colorVariant(old));
    });
    m_verticalGridColor = newColor;
    // The same announcement as for the horizontal colour; it does not say which of the two
    // changed.
    _outlineDidChangeGridColor();
}

// ---- Title

namespace {
// Compares what each style sets for itself, not what it inherits, so a difference that comes from
// a parent style goes unnoticed.
bool sameLocalValues(const VSStyle *a, const VSStyle *b)
{
    // Two missing styles are alike; a missing one and a present one are not.
    if (!a || !b)
        return a == b;
    const QStringList keys = a->copyLocallyDefinedAttributeKeys();
    // Compared as lists, so the order of the keys counts as well as the keys.
    if (keys != b->copyLocallyDefinedAttributeKeys())
        return false;
    for (const QString &key : keys) {
        const VSStyleAttribute *attribute = a->registry()->attributeWithKey(key);
        // A key the registry does not know cannot be compared, and the styles then count as
        // different.
        if (!attribute || !attribute->valuesEqual(a->localValueForAttributeKey(key), b->localValueForAttributeKey(key)))
            return false;
    }
    return true;
}

// The look of a title's first character: its attributes without the
// attachment, with the run style compared by its values (each text keeps
// run styles of its own).
bool sameLook(const CVTextStorage *a, const CVTextStorage *b)
{
    // Both texts need at least one character. hasDefaultOutlineTitle has checked that the current
    // title's length is 1 before it calls this.
    const platform::AttributeDictionary left = a->attributesAtIndex(0);
    const platform::AttributeDictionary right = b->attributesAtIndex(0);
    if (left.without(platform::AttachmentAttributeName).without(VSStyleAttributeName)
        != right.without(platform::AttachmentAttributeName).without(VSStyleAttributeName))
        return false;
    return sameLocalValues(a->styleAtIndex(0).get(), b->styleAtIndex(0).get());
}
} // namespace

Ref<CVTextStorage> CVOutline::_createDefaultOutlineTitle() const
{
    // Restored also when making the title raises.
    platform::UndoManager::DisabledRegistration noUndo(undoManager());
    Ref<CVTextStorage> title = CVVariableTextAttachment::createTextStorageWithVariableIdentifierDocument(
        CVDocumentFilenameVariableIdentifier, m_document, baseStyle());
    VSEnumStyleAttribute *alignment = VSParagraphAlignmentStyleAttribute;
    title->setValueForAttributeRange(alignment->nameForEnumValue(2), alignment, platform::Range(0, title->length()));
    // Done last, on the finished title. documentFilenameChanged does the same again for the
    // current title when the file name changes.
    title->resolveVariableAttachments(0);
    return title;
}

CVTextStorage *CVOutline::outlineTitle()
{
    // The default title is put in place directly, not through setOutlineTitle, so first asking for
    // the title is neither an undo step nor a change to announce. The delegates are set after the
    // title is complete, which keeps the edits made while building it from reaching the outline.
    if (!m_outlineTitle) {
        m_outlineTitle = _createDefaultOutlineTitle();
        m_outlineTitle->setDelegate(this);
        m_outlineTitle->setFastDelegate(this);
    }
    return m_outlineTitle.get();
}

void CVOutline::setOutlineTitle(CVTextStorage *title)
{
    // Handing back the current title does nothing. Any other storage is read for its text and
    // attributes and is not itself adopted. A null title sets an empty text.
    if (title && title == m_outlineTitle.get())
        return;
    setOutlineTitle(title ? title->attributedString() : platform::AttributedString());
}

void CVOutline::setOutlineTitle(const QString &title)
{
    setOutlineTitle(platform::AttributedString(title));
}

void CVOutline::setOutlineTitleValue(const QVariant &value)
{
    // No value gives an empty title. A value with no text in it, such as a number, falls through
    // to the exception before the title is touched.
    if (isNone(value))
        setOutlineTitle(QString());
    else if (value.metaType() == QMetaType::fromType<QString>())
        setOutlineTitle(value.toString());
    else if (value.metaType() == QMetaType::fromType<platform::AttributedString>())
        setOutlineTitle(value.value<platform::AttributedString>());
    else if (const platform::TextStorage *text = textStorageInVariant(value))
        setOutlineTitle(text->attributedString());
    else
        platform::Exception::raise(platform::Exception::InvalidArgumentException,
                                   QStringLiteral("Outline title must be a text value"));
}

CVTextStorage *CVOutline::blankTextStorage() const
{
    // One storage serves all callers, so an edit made by one of them would show for the others.
    if (!m_blankTextStorage)
        m_blankTextStorage = platform::make<CVTextStorage>(QString(), baseStyle(), nullptr);
    return m_blankTextStorage.get();
}

void CVOutline::setOutlineTitle(const platform::AttributedString &title)
{
    // The inverse holds a counted reference, so the old storage lives as long as its undo step
    // does.
    Ref<CVTextStorage> old = m_outlineTitle;
    cvundo::registerInverse<CVOutline>(undoManager(), this, [old](CVOutline &self) { self.setOutlineTitle(old.get()); });
    Ref<CVTextStorage> made = platform::make<CVTextStorage>(title, baseStyle(), nullptr);
    made->setDelegate(this);
    made->setFastDelegate(this);
    // The attachments are replaced before the new storage becomes m_outlineTitle. Edits this
    // causes do reach the delegate, but fastDelegateTextStorageDidProcessEditing passes over a
    // storage that is not the current title, so the change is announced by the one call at the
    // end.
    made->replaceTextAttachments();
    made->replaceAttachmentsForDocument(m_document);
    // The old storage may live on in the undo step, so it is cut off from the outline; later edits
    // to it must not call back here.
    if (old) {
        old->setDelegate(nullptr);
        old->setFastDelegate(nullptr);
    }
    m_outlineTitle = made;
    _titleChanged();
}

bool CVOutline::hasDefaultOutlineTitle() const
{
    // A title not made yet would come out as the default one.
    if (!m_outlineTitle)
        return true;
    // The default title is a single character that carries the file name attachment, so any other
    // length rules it out without building one to compare.
    if (m_outlineTitle->length() != 1)
        return false;
    const platform::Ref<platform::TextAttachment> attachment = m_outlineTitle->attributesAtIndex(0).attachment();
    auto *variable = dynamic_cast<CVVariableTextAttachment *>(attachment.get());
    if (!variable || variable->variableIdentifier() != CVDocumentFilenameVariableIdentifier)
        return false;
    // The right attachment is not enough: a file name title that was given another look is no
    // longer the default. A fresh default is built to compare with, and _createDefaultOutlineTitle
    // keeps that out of undo.
    const Ref<CVTextStorage> fresh = _createDefaultOutlineTitle();
    return sameLook(fresh.get(), m_outlineTitle.get());
}

void CVOutline::documentFilenameChanged()
{
    // A title not made yet needs nothing, as it is resolved when it is made.
    if (m_outlineTitle)
        m_outlineTitle->resolveVariableAttachments(0);
}

void CVOutline::fastDelegateTextStorageDidProcessEditing(CVTextStorage *textStorage)
{
    // Storages other than the current title, such as one setOutlineTitle is still preparing, are
    // passed over.
    if (textStorage && textStorage == m_outlineTitle.get())
        _titleChanged();
}

void CVOutline::fastDelegateTextStorageWillUndoOrRedo(CVTextStorage *textStorage)
{
    // Only an undo or redo in the current title concerns the document's delegate, which is told
    // before the text changes.
    if (!textStorage || textStorage != m_outlineTitle.get() || !m_document)
        return;
    if (CVDocumentDelegate *delegate = m_document->delegate())
        delegate->documentTitleWillUndoOrRedo(m_document);
}

// Looks for a style already made and does not ask for a new one, so reading a name leaves the
// row's styles as they were. No row gives an empty name.
QString CVSelectionRelativeStyleNameOfRow(CVItem *row, int depth)
{
    // The owner's name does not depend on which of its styles is named.
    return row ? selectionRelativeNameOfRow(row, row->madeStyleForDepth(depth), depth) : QString();
}
