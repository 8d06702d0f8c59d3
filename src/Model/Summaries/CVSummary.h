#pragma once

#include <QString>

#include <vector>

class CVColumn;
class CVValue;

// A kind of column summary: the value a parent row shows is computed from its
// children. Kinds are stateless singletons compared by identity; the registry
// holds all six from its first use on and never shrinks.
class CVSummary {
public:
    enum class ValueClass { Plain, Average };

    virtual QString xmlName() const = 0;
    virtual QString humanReadableName() const = 0;
    // A four-character code, the first character in the high byte.
    virtual quint32 scriptCode() const = 0;
    virtual int displayOrder() const { return 0; }
    virtual bool validForType(int typeCode) const = 0;
    // The class of the cell value objects a summarised column's rows make.
    virtual ValueClass valueClass() const { return ValueClass::Plain; }
    // Computes the value's row from its children and stores it with the row's
    // value setter (undoable like any value change).
    virtual void calculateSummary(CVValue *value, CVColumn *column) const = 0;
    // Both simply recompute.
    void updateSummaryValueByAddingValueColumn(CVValue *summaryValue, CVValue *, CVColumn *column) const
    {
        calculateSummary(summaryValue, column);
    }
    void updateSummaryValueByRemovingValueColumn(CVValue *summaryValue, CVValue *, CVColumn *column) const
    {
        calculateSummary(summaryValue, column);
    }

    static constexpr quint32 fourCharCode(const char (&code)[5])
    {
        return quint32(quint8(code[0])) << 24 | quint32(quint8(code[1])) << 16 | quint32(quint8(code[2])) << 8 |
               quint32(quint8(code[3]));
    }

    // Appends a kind (once) and enters it under its XML name.
    static void registerSummary(const CVSummary *summary);
    // In registration order.
    static const std::vector<const CVSummary *> &summaries();
    static const CVSummary *summaryForXMLName(const QString &name);
    // The last registered kind with the code; null when none has it.
    static const CVSummary *summaryForScriptCode(quint32 code);
    // The kinds valid for a column type, by display order.
    static std::vector<const CVSummary *> validSummariesForType(int typeCode);
    // What older files mean by a "calculated" summary: the natural kind of
    // the column type (null for types that do not summarise).
    static const CVSummary *calculatedSummaryForType(int typeCode);

protected:
    CVSummary() = default;
    virtual ~CVSummary() = default;
};
