#pragma once

#include <QtGlobal>

#include <optional>

class CVEnumerationMember;
class CVScriptSpecifier;
class CVScriptObject;

// A pop-up list member as scripts see it: addressed by its index in its
// column's list, and moved by setting that (1-based) index.
class CVEnumerationMemberScriptability {
public:
    static void registerClass();
    static std::optional<CVScriptSpecifier> objectSpecifier(CVEnumerationMember *member);
    // 1-based; NotFound when the member is in no list.
    static qint64 scriptIndex(const CVEnumerationMember *member);
    static void setScriptIndex(CVEnumerationMember *member, qint64 index);
    static constexpr qint64 NotFound = 2147483647;
};
