#pragma once

#include <QVariant>

class CVScriptCommand;

// The "make" command: a new row, column, pop-up member, named style or XSLT
// plug-in, with its properties, put at the command's location ("at").
class CVScriptMake {
public:
    static QVariant make(CVScriptCommand &command);
};
