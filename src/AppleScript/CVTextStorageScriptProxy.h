#pragma once

#include "Platform/Foundation/Range.h"
#include "Platform/Foundation/RefCounted.h"
#include "Platform/Text/AttributedString.h"

#include <QString>
#include <QVariant>

#include <functional>

class CVTextStorage;
class VSAttributeMap;
class VSStyledTextStorage;
class VSStyleAttribute;

namespace platform {
class UndoManager;
}

// Lets a script read and edit a rich-text value the model keeps behind a key
// (the document title, a cell's text). setText replaces the whole value with
// a new rich text in the current value's base style. Edits of a stretch go
// into the model's own text in place when the binding gives it (its edits
// record their inverses and tell the row), else into a copy that is written
// back whole; either way the open undo group gets the proxy's action name.
class CVTextStorageScriptProxy {
public:
    struct Binding {
        std::function<platform::Ref<VSStyledTextStorage>()> read;
        std::function<void(CVTextStorage *)> write;
        std::function<platform::UndoManager *()> undoManager;
        // The model's own text to edit in place; empty or null: copy and write back.
        std::function<CVTextStorage *()> live;
        // Before any edit (the owner starts queuing its change notices).
        std::function<void()> willEdit;
        // Stores an edited copy's characters in place of write (values a column
        // converts from text); such a value keeps no styles of its own.
        std::function<void(const QString &)> writeString;
    };

    CVTextStorageScriptProxy(QString valueKeyPath, Binding binding, VSAttributeMap *attributeMap = nullptr,
                             QString actionName = QStringLiteral("Change Document Title"));
    ~CVTextStorageScriptProxy();
    CVTextStorageScriptProxy(const CVTextStorageScriptProxy &) = delete;
    CVTextStorageScriptProxy &operator=(const CVTextStorageScriptProxy &) = delete;

    const QString &valueKeyPath() const { return m_valueKeyPath; }
    const QString &actionName() const { return m_actionName; }
    QString text() const;
    // The value as it stands now (null when there is none).
    platform::Ref<VSStyledTextStorage> currentText() const;
    // A string or a platform::AttributedString; anything else raises
    // NSInternalInconsistencyException.
    void setText(const QVariant &value);

    // Ranges are clamped to the text.
    void replaceCharactersInRange(platform::Range range, const QString &string);
    // Raises when the value keeps no styles of its own.
    void setValueForAttributeRange(const QVariant &value, const VSStyleAttribute *attribute, platform::Range range);
    bool keepsStyles() const { return !m_binding.writeString; }

private:
    void edit(const std::function<void(CVTextStorage *)> &change);
    void nameAction() const;

    QString m_valueKeyPath;
    Binding m_binding;
    VSAttributeMap *m_attributeMap;
    QString m_actionName;
};
