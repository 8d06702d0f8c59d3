// corvel-script: drives the running Corvel over the session bus.
#include "AppleScript/CVScriptClient.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    return CVScriptClient::run(QCoreApplication::arguments().mid(1));
}
