#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QString>
#include <QVariant>

class CVColumn;
class CVItem;
class VFEnumNameTable;

// The address of one cell (a row and a column) and the scripting object that
// reads and writes its text, typed value and checkbox state. It holds no
// value itself: reads go to the row, writes through the row and column.
class CVCell : public platform::RefCounted {
public:
    CVCell(CVItem *item, CVColumn *column);
    ~CVCell() override;

    platform::Ref<CVCell> copy() const;

    CVItem *item() const { return m_item.get(); }
    CVColumn *column() const { return m_column.get(); }
    QString scriptIdentifier() const;
    QString name() const;

    // The checkbox state names ("unchecked", ...) and their codes.
    static VFEnumNameTable *cellStateScriptCodes();

    // Rich text: a string or a platform::AttributedString.
    QString text() const;
    void setText(const QVariant &value);
    QVariant value() const;
    void setValue(const QVariant &value);
    // Four-character codes as text ("CVS2", "CVno").
    QString state() const;
    void setState(const QString &code);
    void setStateCode(quint32 code);

    QVariant _plainValue() const;
    void _setPlainValue(const QVariant &value);

private:
    bool isTextColumn() const;
    bool isPlainValueColumn() const;
    void checkTextColumn() const;

    platform::Ref<CVItem> m_item;
    platform::Ref<CVColumn> m_column;
};
