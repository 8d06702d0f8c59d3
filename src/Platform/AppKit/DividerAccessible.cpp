/*
 * Gives splitter handles a separator role and fallback texts for screen readers. Qt asks the
 * registered factory when it needs an interface for an object, and the factory answers only for
 * splitter handles.
 */
#include "Platform/AppKit/DividerAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QSplitter>
#include <QSplitterHandle>

namespace platform {

namespace {

class DividerAccessible : public QAccessibleWidget {
public:
    explicit DividerAccessible(QSplitterHandle *handle) : QAccessibleWidget(handle, QAccessible::Separator) {}

    QSplitterHandle *handle() const { return static_cast<QSplitterHandle *>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        QString text = QAccessibleWidget::text(t);
        if (text.isEmpty() && t == QAccessible::Name)
            text = QCoreApplication::translate("Platform", "Divider");
        // The orientation is the splitter's, not the drawn line's: Qt::Vertical stacks the panes,
        // so its handle moves up and down.
        if (text.isEmpty() && t == QAccessible::Description)
            text = handle()->orientation() == Qt::Vertical
                       ? QCoreApplication::translate("Platform", "Drag up or down to resize the panes above and below")
                       : QCoreApplication::translate("Platform", "Drag left or right to resize the panes beside it");
        return text;
    }
};

QAccessibleInterface *dividerAccessible(const QString &, QObject *object)
{
    auto *handle = qobject_cast<QSplitterHandle *>(object);
    // Null leaves any other object to Qt's remaining factories; Qt owns the interface returned.
    return handle ? new DividerAccessible(handle) : nullptr;
}

} // namespace

void installDividerAccessibility()
{
    QAccessible::installFactory(dividerAccessible);
}

} // namespace platform
