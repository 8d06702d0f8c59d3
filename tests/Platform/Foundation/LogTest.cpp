/*
 * Swaps in a log handler that collects lines, logs one, then puts the previous handler back, since
 * the lambda refers to a list local to the test.
 */
#include "Platform/Foundation/Localization.h"
#include "Platform/Foundation/Log.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace platform;

TEST(Log, HandlerCatchesTheFixedTexts)
{
    QStringList lines;
    auto previous = setLogHandler([&](const QString &t) { lines << t; });
    log(QStringLiteral("Caught %1").arg(QStringLiteral("%2 stays")));
    setLogHandler(previous);
    EXPECT_EQ(lines, QStringList({"Caught %2 stays"}));
    // Without a translation the English text is the text.
    EXPECT_EQ(tr("Untitled"), "Untitled");
}
