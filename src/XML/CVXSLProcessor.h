#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>

class CVXSLPluginBundle;

// What runs plug-in stylesheets: the XSLT layer's one shared processor.
// Compiles and transformations run on the main thread, never overlapping.
class CVXSLProcessor {
public:
    virtual ~CVXSLProcessor();
    // The compiled stylesheet, destroyed with its last reference; null when
    // it does not compile (logged). Raises "Error compiling stylesheet '%1'"
    // when it compiled while the parser reported anything. Files the
    // stylesheet includes come from the bundle.
    virtual std::shared_ptr<void> compileStylesheet(const QString &stylesheet, CVXSLPluginBundle *bundle,
                                                    const QString &stylesheetPath) = 0;
    // The result bytes; nothing after a failure (logged).
    virtual std::optional<QByteArray> transform(const std::shared_ptr<void> &compiled, const QByteArray &input,
                                                const QMap<QString, QString> &parameters) = 0;
};
