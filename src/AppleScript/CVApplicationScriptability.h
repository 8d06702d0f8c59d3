#pragma once

#include <QList>
#include <QString>

class CVDocument;

// The application as scripts see it: open documents by unique identifier
// and by name, the document types it reads and writes, its build number, two
// process-wide options, and the XSLT plug-ins as elements.
class CVApplicationScriptability {
public:
    static void registerClass();

    // Open documents, front window first; documents without a window after them.
    static QList<CVDocument *> orderedDocuments();
    // From the last to the first; never makes identifiers.
    static CVDocument *valueInOrderedDocumentsWithUniqueIDIgnoringDocument(const QString &identifier,
                                                                            const CVDocument *ignoring);
    static CVDocument *valueInOrderedDocumentsWithName(const QString &name);
    static QString buildNumber();
};
