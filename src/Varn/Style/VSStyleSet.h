#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QList>
#include <QSet>

class VSStyle;

// An ordered collection of styles that keeps each style once (the styles a
// command acts on, gathered from several selections).
class VSStyleSet : public platform::RefCounted {
public:
    VSStyleSet() = default;

    // Answers whether the style was new to the set; null is ignored.
    bool addStyle(VSStyle *style);
    void removeStyle(VSStyle *style);
    bool containsStyle(const VSStyle *style) const { return m_members.contains(style); }
    int count() const { return int(m_styles.size()); }
    // In the order they were first added.
    const QList<platform::Ref<VSStyle>> &allObjects() const { return m_styles; }

private:
    ~VSStyleSet() override;
    QList<platform::Ref<VSStyle>> m_styles;
    QSet<const VSStyle *> m_members;
};
