#pragma once

#include <QString>
#include <QVariant>

#include <functional>

class CVTextStorage;
class VSAttributeMap;

namespace platform {
class UndoManager;
}

// Lets a script read and replace a rich-text value the model keeps behind a
// key (the document title): reads hand out the text's characters, writes
// build a new rich text in the current value's base style.
class CVTextStorageScriptProxy {
public:
    struct Binding {
        std::function<CVTextStorage *()> read;
        std::function<void(CVTextStorage *)> write;
        std::function<platform::UndoManager *()> undoManager;
    };

    CVTextStorageScriptProxy(QString valueKeyPath, Binding binding, VSAttributeMap *attributeMap = nullptr);
    ~CVTextStorageScriptProxy();
    CVTextStorageScriptProxy(const CVTextStorageScriptProxy &) = delete;
    CVTextStorageScriptProxy &operator=(const CVTextStorageScriptProxy &) = delete;

    const QString &valueKeyPath() const { return m_valueKeyPath; }
    QString text() const;
    // A string or a platform::AttributedString; anything else raises
    // NSInternalInconsistencyException.
    void setText(const QVariant &value);

private:
    QString m_valueKeyPath;
    Binding m_binding;
    VSAttributeMap *m_attributeMap;
};
