/*
 * Gives scripting tests a document controller, the installed script suite and a timer source they
 * move by hand. Tests write targets as text; spec() parses them, and run() builds a command from
 * the result, executes it and returns its value. get() and set() are short forms of run(), while
 * failure() turns a thrown platform exception into a reason and an error number.
 */
#pragma once

#include "AppleScript/CVDocumentScriptability.h"
#include "AppleScript/CVScriptCommand.h"
#include "AppleScript/CVScriptErrors.h"
#include "AppleScript/CVScriptLocation.h"
#include "AppleScript/CVScriptObject.h"
#include "AppleScript/CVScriptSpecifier.h"
#include "AppleScript/CVScriptSuite.h"
#include "Application/CVDocumentTestSupport.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/ManualTimerSource.h"
#include "Platform/Foundation/Timer.h"

namespace scripttest {

using platform::Ref;

// Documents in a fresh document controller, commands run as a script would
// run them, and the undo-group timer on a clock the test advances.
class ScriptFixture : public doctest::DocumentFixture {
protected:
    void SetUp() override
    {
        doctest::DocumentFixture::SetUp();
        CVScriptSuite::install();
        platform::TimerSource::setShared(&timers);
    }
    void TearDown() override
    {
        // The pending timer goes first, while its source is still installed; the source is then
        // detached because it is a member and dies with the fixture.
        CVScriptCommand::invalidatePendingUndoGroupTimer();
        platform::TimerSource::setShared(nullptr);
        doctest::DocumentFixture::TearDown();
    }

    Ref<CVDocument> openDocument(const QStringList &rows = {QStringLiteral("one"), QStringLiteral("two")})
    {
        Ref<CVDocument> doc = newDocument(rows);
        platform::DocumentController::shared()->addDocument(doc.get());
        return doc;
    }

    static CVScriptSpecifier spec(const QString &text)
    {
        QString error;
        auto parsed = CVScriptSpecifier::parse(text, &error);
        EXPECT_TRUE(parsed.has_value()) << qPrintable(text) << ": " << qPrintable(error);
        // A parse error is reported without stopping the test, which carries on with an empty
        // specifier.
        return parsed.value_or(CVScriptSpecifier());
    }
    static QVariant ref(const QString &text) { return spec(text).toVariant(); }
    static QVariant location(CVScriptLocation::Position position, const QString &of)
    {
        return CVScriptLocation(position, spec(of)).toVariant();
    }

    // Runs a command; the target is both receiver and direct parameter.
    QVariant run(const QString &name, const QString &target, const QVariantMap &arguments = {},
                 const QVariant &direct = QVariant())
    {
        lastCommand = CVScriptCommand::create(name);
        if (!target.isEmpty())
            lastCommand->setReceiversSpecifier(spec(target));
        // An explicit direct parameter wins over the target; with neither, the command gets an
        // invalid QVariant.
        lastCommand->setDirectParameter(direct.isValid() ? direct : (target.isEmpty() ? QVariant() : ref(target)));
        lastCommand->setArguments(arguments);
        return lastCommand->executeCommand();
    }
    QVariant get(const QString &target) { return run(QStringLiteral("get"), target); }
    void set(const QString &target, const QVariant &value) { run(QStringLiteral("set"), target, {{QStringLiteral("value"), value}}); }

    // The failure's reason, empty when the command succeeded.
    template <class F>
    QString failure(F &&f)
    {
        try {
            f();
        } catch (const platform::Exception &e) {
            // Only platform exceptions are turned into a reason; others pass through to the test
            // runner.
            lastErrorNumber = CVScriptErrors::numberForException(e);
            return e.reason();
        }
        return QString();
    }

    static QString docSpec(CVDocument *doc) { return CVDocumentScriptability::objectSpecifier(doc).toString(); }

    platform::ManualTimerSource timers;
    // Outlives run() so a test can inspect the command afterwards; the next run() replaces it.
    std::unique_ptr<CVScriptCommand> lastCommand;
    // Changes only when failure() catches something, so a success leaves the earlier number in
    // place.
    int lastErrorNumber = 0;
};

} // namespace scripttest
