/*
 * Pairs each disable with one enable and holds the styles strongly in between. A style added twice
 * is disabled twice and enabled twice.
 */
#include "Model/CVStyleNotificationsDisabled.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Log.h"

#include <exception>

CVStyleNotificationsDisabled::~CVStyleNotificationsDisabled()
{
    try {
        enable();
    } catch (const platform::Exception &exception) {
        platform::log(QStringLiteral("Ignoring exception raised while enabling style notifications -- %1").arg(exception.reason()));
    } catch (...) {
        platform::log(QStringLiteral("Ignoring exception raised while enabling style notifications"));
    }
}

void CVStyleNotificationsDisabled::add(VSStyle *style)
{
    if (!style)
        return;
    style->disableChangeNotifications();
    m_styles.emplace_back(style);
}

void CVStyleNotificationsDisabled::enable()
{
    // The list is emptied before the loop, so a second call, such as the destructor's after an
    // explicit enable(), finds nothing and cannot enable a style twice.
    std::vector<platform::Ref<VSStyle>> styles;
    styles.swap(m_styles);
    std::exception_ptr first;
    for (const auto &style : styles) {
        try {
            style->enableChangeNotifications();
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}
