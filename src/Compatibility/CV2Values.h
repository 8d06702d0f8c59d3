#pragma once

#include "Model/CVObjectValue.h"
#include "Platform/Foundation/RefCounted.h"

#include <QString>
#include <QVariant>

class CVColumn;
class CVItem;
class CVTextStorage;
class VSStyle;

namespace platform {
class AttributedString;
}

// Cell values as the previous version archived them: rich text as RTF, states
// and numbers as their text or number, dates as "%Y-%m-%d", pop-up members by
// name, and "" for no value.

// The archived object of the row's value in the column ("" when there is none).
QVariant cv2_archivedObjectForItem(CVColumn *column, CVItem *item);

// The value an archived object stands for in the column; none for "" (and,
// in files before version 6, for "*empty*"). What cannot be read is logged.
CVObjectValue cv2_valueFromArchivedObject(CVColumn *column, const QVariant &archived, CVItem *item, int version);

// Rich text in and out of RTF; a string that is not RTF is taken as plain text.
// The text's runs cascade from the base style (the row's style for the column).
platform::Ref<CVTextStorage> cv2_textStorageFromArchivedString(const QString &string, VSStyle *baseStyle = nullptr);
QString cv2_rtfStringForTextStorage(const CVTextStorage *text);
platform::Ref<CVTextStorage> cv2_textStorageFromAttributedString(const platform::AttributedString &string,
                                                                  VSStyle *baseStyle = nullptr);
