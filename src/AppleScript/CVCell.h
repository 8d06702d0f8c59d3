#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QString>
#include <QVariant>

#include <memory>

class CVColumn;
class CVItem;
class CVTextStorageScriptProxy;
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
    // The cell's text for scripts that edit parts of it: a rich-text cell's
    // own text changes in place; other text cells take back the edited
    // characters through setText. Edits name the open undo group actionName.
    std::shared_ptr<CVTextStorageScriptProxy> textScriptProxy(const QString &actionName = QStringLiteral("Change Cell Text"));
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
