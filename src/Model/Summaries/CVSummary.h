#pragma once

#include <QString>

#include <vector>

class CVColumn;
class CVValue;

// A kind of column summary: the value a parent row shows is computed from its
// children. Kinds are stateless singletons compared by identity.
class CVSummary {
public:
    enum class ValueClass { Plain, Average };

    virtual QString xmlName() const = 0;
    virtual QString humanReadableName() const = 0;
    virtual int displayOrder() const { return 0; }
    virtual bool validForType(int typeCode) const = 0;
    // The class of the cell value objects a summarised column's rows make.
    virtual ValueClass valueClass() const { return ValueClass::Plain; }
    // Computes the value's row from its children and stores it.
    virtual void calculateSummary(CVValue *value, CVColumn *column) const = 0;

    static void registerSummary(const CVSummary *summary);
    static const std::vector<const CVSummary *> &summaries();
    static const CVSummary *summaryForXMLName(const QString &name);

protected:
    CVSummary() = default;
    virtual ~CVSummary() = default;
};
