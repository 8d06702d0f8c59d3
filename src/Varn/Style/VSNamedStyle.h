#pragma once

#include "Varn/Style/VSStyle.h"

class VSNamedStyleList;

// A style with a name that users apply to other styles (which then inherit
// it). It belongs to its context's named-style list; it does not keep the
// context alive, since the context owns the list.
class VSNamedStyle : public VSStyle {
public:
    const QString &name() const { return m_name; }
    // Renames through the list, which keeps names unique; answers whether the name was taken as given.
    bool setName(const QString &name);
    const QString &identifier() const { return m_identifier; }
    // The list it is in, or null.
    VSNamedStyleList *namedStyleList() const { return m_list; }
    // The key that applies it ("1" to "9", "0"), by its place in the list; empty beyond the tenth.
    QString keyEquivalent() const;

private:
    friend class VSNamedStyleList;
    VSNamedStyle(VSStyleContext *context, const QString &name, const QString &identifier);
    ~VSNamedStyle() override;

    QString m_name;
    QString m_identifier;
    VSNamedStyleList *m_list = nullptr;
};
