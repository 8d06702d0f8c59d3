#pragma once

#include "Varn/Style/VSStyle.h"

#include <vector>

// Silences a set of styles for a scope. Enabling again tells listeners about
// nothing that could fail, but a listener may still raise: the destructor
// swallows that (an exception leaving a destructor ends the process), and
// callers that must hear it call enable() themselves first.
class CVStyleNotificationsDisabled {
public:
    CVStyleNotificationsDisabled() = default;
    explicit CVStyleNotificationsDisabled(VSStyle *style) { add(style); }
    CVStyleNotificationsDisabled(const CVStyleNotificationsDisabled &) = delete;
    CVStyleNotificationsDisabled &operator=(const CVStyleNotificationsDisabled &) = delete;
    ~CVStyleNotificationsDisabled();

    void add(VSStyle *style);
    // Enables every style again now; the first exception is passed on after
    // all of them are enabled.
    void enable();

private:
    std::vector<platform::Ref<VSStyle>> m_styles;
};
