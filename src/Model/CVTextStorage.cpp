#include "Model/CVTextStorage.h"

#include "Model/CVTextStorageFastDelegate.h"

CVTextStorage::CVTextStorage(const QString &string) : m_string(string) {}

CVTextStorage::~CVTextStorage() = default;

void CVTextStorage::replaceCharactersInRange(platform::Range range, const QString &string)
{
    const qsizetype location = std::clamp<qsizetype>(range.location, 0, m_string.size());
    const qsizetype length = std::clamp<qsizetype>(range.length, 0, m_string.size() - location);
    m_string.replace(location, length, string);
    processEditing();
}

void CVTextStorage::setString(const QString &string)
{
    m_string = string;
    processEditing();
}

void CVTextStorage::processEditing()
{
    if (m_fastDelegate)
        m_fastDelegate->fastDelegateTextStorageDidProcessEditing(this);
}
