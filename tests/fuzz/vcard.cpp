// Reads arbitrary bytes as a contact card; what reads must write a card that
// reads back to the same contact.
#include "Attachments/CVAddressBookPerson.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 65536)
        return 0;
    auto person = CVAddressBookPerson::createWithVCardRepresentation(QByteArray(reinterpret_cast<const char *>(data), int(size)));
    if (!person)
        return 0;
    (void)person->vCardRepresentation();
    person->setNames(person->firstName(), person->lastName(), person->organization());
    auto again = CVAddressBookPerson::createWithVCardRepresentation(person->vCardRepresentation());
    if (!again || again->emails() != person->emails() || again->uniqueId() != person->uniqueId()) {
        std::fprintf(stderr, "vcard: a written card does not read back\n");
        std::abort();
    }
    return 0;
}
