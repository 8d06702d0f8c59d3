/*
 * Stores details of a read OPML file in hashes keyed by row address, and finds the record itself
 * through a process-wide hash keyed by outline address. An entry holds a weak reference beside its
 * pointer key, and lookups compare the two, so an entry whose object is gone reads as absent even
 * when a new object takes the address. The keep methods go through entryForRow or markupForRow,
 * which start a stale entry afresh. The getters never create entries.
 */
#include "XML/CVOPMLRecord.h"

#include "Model/CVItem.h"
#include "Model/CVOutline.h"

namespace {

struct OutlineRecord {
    platform::WeakRef<CVOutline> outline;
    std::shared_ptr<CVOPMLRecord> record;
};

// Beside the outline rather than in it: only outlines read from OPML have one.
QHash<const CVOutline *, OutlineRecord> &records()
{
    static QHash<const CVOutline *, OutlineRecord> all;
    return all;
}

} // namespace

void CVOPMLRecord::setColumnAttribute(const QString &columnIdentifier, const QString &attribute, const QString &title)
{
    m_columnAttributes.insert(columnIdentifier, {attribute, title});
}

QString CVOPMLRecord::attributeForColumn(const QString &columnIdentifier, const QString &title) const
{
    // Both the identifier and the title have to match. A column read from "due" under the title
    // "Due" gives "due"; retitled "Deadline", it gives a null string.
    const auto it = m_columnAttributes.constFind(columnIdentifier);
    return it != m_columnAttributes.constEnd() && it->second == title ? it->first : QString();
}

CVOPMLRecord::Row &CVOPMLRecord::entryForRow(CVItem *row)
{
    // The subscript creates a missing entry with an empty weak reference, so new and stale entries
    // both take the branch below. The reference returned lasts only until the next insertion into
    // m_rows.
    Row &entry = m_rows[row];
    if (entry.row.get() != row) {
        entry.row.reset(row);
        // Fields are reset one by one, so a field added to Row needs its reset here, or a new row
        // at a reused address would inherit the old row's value.
        entry.values.clear();
        entry.order.clear();
        entry.raw.reset();
        entry.endTag = EndTag::None;
        entry.leading = QString();
    }
    return entry;
}

void CVOPMLRecord::keepEndTag(CVItem *row, EndTag endTag)
{
    entryForRow(row).endTag = endTag;
}

CVOPMLRecord::EndTag CVOPMLRecord::endTag(const CVItem *row) const
{
    const auto it = m_rows.constFind(row);
    return it == m_rows.constEnd() || it->row.get() != row ? EndTag::None : it->endTag;
}

void CVOPMLRecord::keepValue(CVItem *row, const KeptValue &value)
{
    entryForRow(row).values.append(value);
}

void CVOPMLRecord::settleShown(CVItem *row, const QString &attribute, const QString &shown)
{
    // Looks the row up instead of calling entryForRow, so a row with nothing kept gains no entry.
    const auto it = m_rows.find(row);
    if (it == m_rows.end() || it->row.get() != row)
        return;
    for (KeptValue &value : it->values)
        if (value.attribute == attribute)
            value.shown = shown;
}

void CVOPMLRecord::keepAttributeOrder(CVItem *row, const QStringList &names)
{
    // Equal orders share one list: the row takes a copy of the stored list, and Qt's implicit
    // sharing makes that copy a reference to the same data.
    auto shared = m_orders.constFind(names);
    if (shared == m_orders.constEnd())
        shared = m_orders.insert(names, names);
    entryForRow(row).order = *shared;
}

void CVOPMLRecord::keepRawTag(CVItem *row, const QString &text, const QList<std::pair<QString, QString>> &attributes,
                              const QList<std::pair<QString, QString>> &declarations)
{
    entryForRow(row).raw = std::make_shared<RawTag>(RawTag{text, attributes, declarations});
}

const CVOPMLRecord::RawTag *CVOPMLRecord::rawTag(const CVItem *row) const
{
    const auto it = m_rows.constFind(row);
    if (it == m_rows.constEnd() || it->row.get() != row)
        return nullptr;
    return it->raw.get();
}

const QStringList *CVOPMLRecord::rowAttributeOrder(const CVItem *row) const
{
    const auto it = m_rows.constFind(row);
    if (it == m_rows.constEnd() || it->row.get() != row || it->order.isEmpty())
        return nullptr;
    // Points into m_rows, so it must be used before another row is added.
    return &it->order;
}

const QString *CVOPMLRecord::keptValue(const CVItem *row, const QString &attribute, const QString &shown) const
{
    const auto it = m_rows.constFind(row);
    if (it == m_rows.constEnd() || it->row.get() != row)
        return nullptr;
    // The first entry for the attribute decides. With "1" kept and shown as "true", a cell showing
    // "true" gives "1", and one now showing "false" gives nullptr.
    for (const KeptValue &value : it->values)
        if (value.attribute == attribute)
            return value.shown == shown ? &value.value : nullptr;
    return nullptr;
}

void CVOPMLRecord::keepLeading(CVItem *row, QString leading)
{
    entryForRow(row).leading = std::move(leading);
}

const QString *CVOPMLRecord::leading(const CVItem *row) const
{
    const auto it = m_rows.constFind(row);
    // Null and empty differ here: null means nothing was kept, while an empty string is a kept
    // leading with no characters in it.
    return it == m_rows.constEnd() || it->row.get() != row || it->leading.isNull() ? nullptr : &it->leading;
}

CVOPMLRecord::RowMarkup &CVOPMLRecord::markupForRow(CVItem *row)
{
    RowMarkup &entry = m_markup[row];
    if (entry.row.get() != row)
        entry = RowMarkup{platform::WeakRef<CVItem>(row), {}, {}};
    return entry;
}

const CVOPMLRecord::RowMarkup *CVOPMLRecord::markupOf(const CVItem *row) const
{
    const auto it = m_markup.constFind(row);
    return it == m_markup.constEnd() || it->row.get() != row ? nullptr : &*it;
}

void CVOPMLRecord::keepMarkupBefore(CVItem *row, const QString &markup)
{
    markupForRow(row).before.append(markup);
    // This second list is not tied to a row, so the markup stays in it after the row is gone.
    bodyMarkup.append(markup);
}

void CVOPMLRecord::keepMarkupAtEnd(CVItem *row, const QString &markup)
{
    markupForRow(row).end.append(markup);
    bodyMarkup.append(markup);
}

const QStringList *CVOPMLRecord::markupBefore(const CVItem *row) const
{
    const RowMarkup *entry = markupOf(row);
    // An entry may exist only for markup at the row's end, so an empty list is reported as none.
    return entry && !entry->before.isEmpty() ? &entry->before : nullptr;
}

const QStringList *CVOPMLRecord::markupAtEnd(const CVItem *row) const
{
    const RowMarkup *entry = markupOf(row);
    return entry && !entry->end.isEmpty() ? &entry->end : nullptr;
}

QString CVOPMLRecord::markupAtOwnIndent(const QString &indent, const QString &markup)
{
    // An indent of two spaces gives form feed, two spaces, form feed, then the markup.
    return QLatin1Char('\f') + indent + QLatin1Char('\f') + markup;
}

// The views point into the kept string, which must outlive them. For a two-space indent the
// closing form feed is at 3: the indent is the 2 characters from 1, the markup starts at 4. An
// empty indent still returns true.
bool CVOPMLRecord::splitOwnIndent(const QString &kept, QStringView *indent, QStringView *markup)
{
    // Text without a leading form feed, or with no second one, counts as plain markup and comes
    // back whole.
    const qsizetype close = kept.startsWith(QLatin1Char('\f')) ? kept.indexOf(QLatin1Char('\f'), 1) : -1;
    if (close < 0) {
        *indent = QStringView();
        *markup = kept;
        return false;
    }
    *indent = QStringView(kept).sliced(1, close - 1);
    *markup = QStringView(kept).sliced(close + 1);
    return true;
}

std::shared_ptr<CVOPMLRecord> CVOPMLRecord::recordForOutline(const CVOutline *outline)
{
    const auto it = records().constFind(outline);
    if (it == records().constEnd() || it->outline.get() != outline)
        return nullptr;
    return it->record;
}

void CVOPMLRecord::setRecordForOutline(CVOutline *outline, std::shared_ptr<CVOPMLRecord> record)
{
    // Outlines closed since leave their entries behind until the next file is read.
    for (auto it = records().begin(); it != records().end();)
        it = it->outline.get() ? std::next(it) : records().erase(it);
    // A null outline asks for the sweep above and nothing else.
    if (!outline)
        return;
    // A null record removes the outline's entry, so recordForOutline then returns nullptr for it.
    if (record)
        records().insert(outline, {platform::WeakRef<CVOutline>(outline), std::move(record)});
    else
        records().remove(outline);
}
