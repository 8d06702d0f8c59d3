#pragma once

#include "Platform/Foundation/EventScope.h"

#include <QCoreApplication>

namespace corvel::test {

// The test fixtures' application object. Like the real application class it
// brackets every dispatched event, so undo grouping by event behaves in tests
// as it does in the program.
template <class Base>
class TestApplication : public Base {
public:
    TestApplication(int &argc, char **argv) : Base(argc, argv)
    {
        QCoreApplication::setApplicationName(QStringLiteral("Corvel 3 Tests"));
        QCoreApplication::setOrganizationName(QStringLiteral("CorvelTests"));
    }

    bool notify(QObject *receiver, QEvent *event) override
    {
        platform::EventScope::Guard scope;
        return Base::notify(receiver, event);
    }
};

} // namespace corvel::test
