#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Corvel 3"));
    QCoreApplication::setOrganizationName(QStringLiteral("Corvel"));
    // The document machinery is not here yet: start, settle, leave cleanly.
    return 0;
}
