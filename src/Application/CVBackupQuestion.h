#pragma once

namespace platform {
class Alert;
}

namespace CVBackupQuestion {

// The answer to a question about a backup, run modal. Only Return, Alt and a
// button's letter, or the mouse answer it: typing answers nothing.
int ask(const platform::Alert &question);

} // namespace CVBackupQuestion
