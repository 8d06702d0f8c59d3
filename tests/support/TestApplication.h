#pragma once

#include <QCoreApplication>

namespace corvel::test {

// The test fixtures' application object. Like the real application class it
// is the place where top-level event dispatch is bracketed, so undo grouping
// by event behaves in tests as it does in the program.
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
        return Base::notify(receiver, event);
    }
};

} // namespace corvel::test
