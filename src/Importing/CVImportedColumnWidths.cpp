#include "Importing/CVImportedColumnWidths.h"

#include "Model/CVColumn.h"
#include "Model/CVColumnType.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Platform/Foundation/TextEncoding.h"
#include "Varn/Style/VSStyle.h"

#include <QFontMetricsF>
#include <QHash>
#include <QStringView>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Room for the handle and a level's indentation beside the topic's text,
// and the cell's margins.
constexpr double TopicGutter = 36;
constexpr double IndentPerLevel = 16;
constexpr double CellMargins = 12;
// A long address or a run of characters without a space wraps all the same.
constexpr double MaximumWidth = 320;

bool isPatternSpace(char16_t c)
{
    return c == u' ' || (c >= 0x09 && c <= 0x0D);
}

// Each word's advance, laid out once. The words sit back to back in one
// buffer, and an open table of eight-byte slots numbers them: a hundred
// thousand distinct words (row numbers) made as many strings and hash nodes,
// most of the walk's time. Text never holds 2^32 characters (the import bounds).
class WordAdvances {
public:
    double advance(QStringView word, const QFontMetricsF &metrics)
    {
        if ((m_words.size() + 1) * 2 > m_slots.size())
            grow();
        const size_t mask = m_slots.size() - 1;
        const auto hash = quint32(qHash(word));
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot &slot = m_slots[i];
            if (slot.word == 0) {
                m_words.push_back({quint32(m_chars.size()), quint32(word.size()),
                                   metrics.horizontalAdvance(QString::fromRawData(word.data(), word.size()))});
                m_chars.append(word);
                slot = {hash, quint32(m_words.size())};
                return m_words.back().advance;
            }
            if (slot.hash != hash)
                continue;
            const Word &known = m_words[slot.word - 1];
            if (known.length == word.size() && QStringView(m_chars).sliced(known.offset, known.length) == word)
                return known.advance;
        }
    }

private:
    struct Slot {
        quint32 hash = 0;
        quint32 word = 0; // its number from 1; 0 for a free slot
    };
    struct Word {
        quint32 offset;
        quint32 length;
        double advance;
    };
    void grow()
    {
        std::vector<Slot> table(std::max<size_t>(64, m_slots.size() * 2));
        const size_t mask = table.size() - 1;
        for (const Slot &slot : m_slots) {
            if (slot.word == 0)
                continue;
            size_t i = slot.hash & mask;
            while (table[i].word != 0)
                i = (i + 1) & mask;
            table[i] = slot;
        }
        m_slots.swap(table);
    }
    std::vector<Slot> m_slots;
    std::vector<Word> m_words;
    QString m_chars;
};

} // namespace

namespace {

// A column's font, the advance of each word met in it (imported rows
// repeat their words, and laying out a word is what this walk costs)
// and the widest it needs so far. Lengths are points: the text engine
// lays out at a unit a point.
class ColumnFits {
public:
    ColumnFits(CVOutline *outline, bool makesStyles) : m_makesStyles(makesStyles), m_topic(outline->outlineColumn())
    {
        for (CVColumn *column : outline->columns())
            if (!column->isNoteColumn() && column->typeCode() == CVRichTextColumnType)
                m_fits.push_back({column, std::nullopt, {}, 0, {}, false});
    }
    bool isEmpty() const { return m_fits.empty(); }

    // Every row of the outline.
    void addRows(CVOutline *outline)
    {
        struct Entry {
            CVItem *row;
            int depth;
        };
        std::vector<Entry> stack;
        for (const auto &child : outline->rootItem()->children())
            stack.push_back({child.get(), 0});
        while (!stack.empty()) {
            const Entry entry = stack.back();
            stack.pop_back();
            if (!m_someRow)
                m_someRow = entry.row;
            for (const auto &child : entry.row->children())
                stack.push_back({child.get(), entry.depth + 1});
            for (Fit &fit : m_fits) {
                // Past the widest a column takes, nothing wider changes it.
                if (fit.widest >= MaximumWidth)
                    continue;
                const QString text = entry.row->stringValueForColumn(fit.column);
                if (!text.isEmpty())
                    add(fit, text, entry.depth, entry.row);
            }
        }
    }
    // A text still to be made, in the column's font on the rows made (on
    // any of them when none holds a text of the column yet: a column only
    // later rows fill shows at its width from the first screen on).
    void addText(CVColumn *column, const QString &text, int depth)
    {
        for (Fit &fit : m_fits) {
            if (fit.column != column || text.isEmpty())
                continue;
            if (!fit.metrics && m_someRow)
                takeFont(fit, m_someRow);
            if (!fit.metrics)
                fit.missedText = true;
            else if (fit.widest < MaximumWidth)
                add(fit, text, depth, nullptr);
        }
    }
    // The fonts a walk of every row takes, from the rows it would take them
    // from (making their styles as it would), without laying out a word.
    void takeFonts(CVOutline *outline)
    {
        std::vector<CVItem *> stack;
        for (const auto &child : outline->rootItem()->children())
            stack.push_back(child.get());
        size_t withFont = 0;
        while (!stack.empty() && withFont < m_fits.size()) {
            CVItem *row = stack.back();
            stack.pop_back();
            for (const auto &child : row->children())
                stack.push_back(child.get());
            for (Fit &fit : m_fits)
                if (!fit.metrics && !row->stringValueForColumn(fit.column).isEmpty()) {
                    takeFont(fit, row);
                    ++withFont;
                }
        }
    }
    // When these fits took every text of the outline in the fonts `whole`
    // took, `whole` takes their widths: the walk would lay out the same words.
    bool takeWidthsFrom(const ColumnFits &given)
    {
        if (given.m_fits.size() != m_fits.size())
            return false;
        for (size_t i = 0; i < m_fits.size(); ++i) {
            const Fit &mine = m_fits[i], &theirs = given.m_fits[i];
            if (mine.column != theirs.column || theirs.missedText || mine.metrics.has_value() != theirs.metrics.has_value()
                || (mine.metrics && mine.font != theirs.font))
                return false;
        }
        for (size_t i = 0; i < m_fits.size(); ++i)
            m_fits[i].widest = given.m_fits[i].widest;
        return true;
    }
    void apply()
    {
        for (const Fit &fit : m_fits) {
            CVColumn *column = fit.column;
            const double width = std::min(std::ceil(fit.widest), MaximumWidth);
            if (width <= 0)
                continue;
            if (column == m_topic) {
                if (width > column->minimumWidth())
                    column->setMinimumWidth(float(width));
            } else if (width > column->width()) {
                column->setWidth(float(width));
            }
        }
    }

private:
    struct Fit {
        CVColumn *column;
        std::optional<QFontMetricsF> metrics;
        WordAdvances words;
        double widest = 0;
        QFont font; // of the metrics
        bool missedText = false; // a text given before the column had a font
    };

    void takeFont(Fit &fit, CVItem *row)
    {
        const platform::Ref<VSStyle> style = m_makesStyles ? row->createStyleForValueInColumn(fit.column)
                                                           : row->baseStyleForTextInColumn(fit.column);
        QFont font = style ? style->fontWithAttributeMap(nullptr) : QFont();
        if (font.pointSizeF() > 0)
            font.setPixelSize(std::max(1, qRound(font.pointSizeF())));
        fit.metrics.emplace(font);
        fit.font = font;
    }

    void add(Fit &fit, const QString &text, int depth, CVItem *row)
    {
        if (!fit.metrics)
            takeFont(fit, row);
        double word = widestWord(fit, text);
        if (fit.column == m_topic)
            word += TopicGutter + IndentPerLevel * depth;
        fit.widest = std::max(fit.widest, word + CellMargins);
    }

    static double widestWord(Fit &fit, const QString &text)
    {
        double word = 0;
        const auto take = [&](QStringView piece) {
            word = std::max(word, fit.words.advance(piece, *fit.metrics));
        };
        const char16_t *const begin = reinterpret_cast<const char16_t *>(text.utf16());
        const char16_t *const end = begin + text.size();
        // Words end at white space as Qt's "\s" has it (ASCII's six; no
        // other script's spaces). A pattern does not match text that is not
        // UTF-16, so such text was one word whole, and stays so.
        if (!platform::TextEncoding::surrogatesArePaired(text)) {
            take(text);
            return word;
        }
        const char16_t *start = nullptr;
        for (const char16_t *c = begin; c != end; ++c) {
            if (!isPatternSpace(*c)) {
                if (!start)
                    start = c;
            } else if (start) {
                take(QStringView(start, c));
                start = nullptr;
            }
        }
        if (start)
            take(QStringView(start, end));
        return word;
    }

    bool m_makesStyles;
    CVColumn *m_topic;
    CVItem *m_someRow = nullptr; // the first that addRows met
    std::vector<Fit> m_fits;
};

} // namespace

void CVFitImportedColumnsToWords(CVOutline *outline)
{
    if (!outline)
        return;
    ColumnFits fits(outline, true);
    if (fits.isEmpty())
        return;
    fits.addRows(outline);
    fits.apply();
}

std::function<void(bool)> CVFitImportedColumnsToFirstRows(CVOutline *outline,
                                                          const std::function<void(const CVImportedTextSink &)> &remaining)
{
    if (!outline)
        return [](bool) {};
    struct Kept {
        platform::Ref<CVColumn> column;
        float width;
        float minimumWidth;
    };
    std::vector<Kept> kept;
    for (CVColumn *column : outline->columns())
        kept.push_back({platform::Ref<CVColumn>(column), column->width(), column->minimumWidth()});
    auto fits = std::make_shared<ColumnFits>(outline, false);
    if (!fits->isEmpty()) {
        fits->addRows(outline);
        if (remaining)
            remaining([&](CVColumn *column, const QString &text, int depth) { fits->addText(column, text, depth); });
        fits->apply();
    }
    return [outline, kept = std::move(kept), fits](bool asGiven) {
        for (const Kept &k : kept) {
            k.column->setMinimumWidth(k.minimumWidth);
            k.column->setWidth(k.width);
        }
        if (!asGiven) {
            CVFitImportedColumnsToWords(outline);
            return;
        }
        // As CVFitImportedColumnsToWords fits: the same styles made, the same widths.
        ColumnFits whole(outline, true);
        if (whole.isEmpty())
            return;
        whole.takeFonts(outline);
        if (!whole.takeWidthsFrom(*fits))
            whole.addRows(outline);
        whole.apply();
    };
}
