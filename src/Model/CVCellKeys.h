#pragma once

#include <QString>

// Rows keep their cells under a small number standing for the column's
// identifier rather than under the identifier itself: 4 bytes a cell instead
// of a string, compared as one integer. Equal identifiers get the same
// number for the life of the process (main thread only, like the model).
namespace cvcellkeys {

// The number of an identifier, made on first use; never 0.
quint32 keyForIdentifier(const QString &identifier);
// The number of an identifier already given one, else 0.
quint32 existingKeyForIdentifier(const QString &identifier);
// The identifier a number stands for.
const QString &identifierForKey(quint32 key);

} // namespace cvcellkeys
