/*
 * Holds the installed address book in one process-wide pointer, null until one is set.
 */
#include "Attachments/CVAddressBook.h"

const QString CVAddressBook::DatabaseChangedExternallyNotification =
    QStringLiteral("kABDatabaseChangedExternallyNotification");

namespace {
CVAddressBook *sharedBook = nullptr;
}

CVAddressBook::~CVAddressBook()
{
    // Destroying a book that is not the installed one leaves the pointer alone.
    if (sharedBook == this)
        sharedBook = nullptr;
}

CVAddressBook *CVAddressBook::sharedAddressBook()
{
    return sharedBook;
}

void CVAddressBook::setSharedAddressBook(CVAddressBook *book)
{
    sharedBook = book;
}
