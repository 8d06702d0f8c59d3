#pragma once

// The scripting suite: registers every scriptable class and the
// application's commands (once; later calls do nothing).
class CVScriptSuite {
public:
    static void install();
};
