/*
 * Keeps a list for order and a pointer set for quick membership tests; both must change together,
 * and the list's references are what hold the styles.
 */
#include "Varn/Style/VSStyleSet.h"

#include "Varn/Style/VSStyle.h"

VSStyleSet::~VSStyleSet() = default;

bool VSStyleSet::addStyle(VSStyle *style)
{
    if (!style || m_members.contains(style))
        return false;
    m_members.insert(style);
    m_styles.append(platform::Ref<VSStyle>(style));
    return true;
}

void VSStyleSet::removeStyle(VSStyle *style)
{
    if (!m_members.remove(style))
        return;
    for (qsizetype i = 0; i < m_styles.size(); ++i) {
        if (m_styles[i].get() == style) {
            m_styles.removeAt(i);
            break;
        }
    }
}
