#pragma once

#include "Platform/Foundation/Range.h"
#include "Platform/Foundation/RefCounted.h"

#include <QString>

class CVTextStorageFastDelegate;

// The rich text of a cell, a note or the outline title. Compared by identity,
// never by content: two cells never share one.
class CVTextStorage : public platform::RefCounted {
public:
    explicit CVTextStorage(const QString &string = QString());
    ~CVTextStorage() override;

    const QString &string() const { return m_string; }
    qsizetype length() const { return m_string.size(); }

    // An edit; the fast delegate hears of it when it has been processed.
    void replaceCharactersInRange(platform::Range range, const QString &string);
    void setString(const QString &string);

    CVTextStorageFastDelegate *fastDelegate() const { return m_fastDelegate; }
    void setFastDelegate(CVTextStorageFastDelegate *delegate) { m_fastDelegate = delegate; }

    // Whether the edit being processed came from a change of the base style
    // rather than from the user.
    bool currentEditDueToBaseStyleChange() const { return m_editDueToBaseStyleChange; }

private:
    void processEditing();

    QString m_string;
    CVTextStorageFastDelegate *m_fastDelegate = nullptr; // not retained
    bool m_editDueToBaseStyleChange = false;
};
