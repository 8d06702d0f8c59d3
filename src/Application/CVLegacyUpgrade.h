#pragma once

#include <QString>

#include <functional>

class CVDocument;

// The question after a file of the previous version has been read, and the
// upgrade: the legacy file is copied beside itself as "NAME [backup]", the
// outline is written in the native format, and only when the new file is in
// place does the legacy one go. Every failure leaves the legacy file as it was.
namespace CVLegacyUpgrade {

// 1: upgraded (editable), 0: open read-only, -1: cancel the opening.
int askAndUpgrade(CVDocument &document);

struct Paths {
    QString legacy;   // P
    QString upgraded; // P with the native extension
    QString backup;   // "NAME [backup]" with P's extension, beside P
};
Paths pathsFor(const QString &legacyPath);

// Tests: called before each step that changes the disk ("backup", "write",
// "replace", "remove"); answering false makes that step fail.
void setStepHook(std::function<bool(const QString &step)> hook);

} // namespace CVLegacyUpgrade
