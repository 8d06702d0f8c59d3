/*
 * Event delivery runs inside a stack guard, so the scope closes on every way out of notify.
 */
#include "Application/CVApplication.h"

#include "Platform/Foundation/EventScope.h"

CVApplication::CVApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool CVApplication::notify(QObject *receiver, QEvent *event)
{
    platform::EventScope::Guard scope;
    return QApplication::notify(receiver, event);
}
