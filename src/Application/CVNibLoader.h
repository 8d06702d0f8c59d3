#pragma once

#include <QString>

#include <functional>

class QWidget;

// Loads a view described by name. Views are built in code, so a "nib" is a
// factory registered under its name; a name nobody registered loads nothing.
class CVNibLoader {
public:
    using Factory = std::function<QWidget *()>;
    static void registerNib(const QString &nibName, Factory factory);
    static void unregisterNib(const QString &nibName);
    // The new view (the caller owns it), or null.
    static QWidget *loadNibNamed(const QString &nibName);
};
