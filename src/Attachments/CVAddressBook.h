#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QByteArray>
#include <QString>

#include <functional>

class CVAddressBookPerson;

// The user's address book as the address-book attachments use it. This
// desktop has no shared one: sharedAddressBook() answers null unless a book
// is installed (tests install one), and the attachments then know their
// contacts only from the vCards they carry.
class CVAddressBook {
public:
    virtual ~CVAddressBook();

    static CVAddressBook *sharedAddressBook();
    // Not owned; null removes it.
    static void setSharedAddressBook(CVAddressBook *book);

    // Posted (no object) when the book changed outside this process.
    static const QString DatabaseChangedExternallyNotification; // "kABDatabaseChangedExternallyNotification"

    virtual platform::Ref<CVAddressBookPerson> recordForUniqueId(const QString &uniqueId) = 0;
    // Adds the person and gives it a unique identifier.
    virtual bool addRecord(CVAddressBookPerson *person) = 0;
    virtual bool save() = 0;

    // Fetches the person's picture; the client is called later on the main
    // thread with the data and the tag answered here (0: nothing will come).
    using ImageClient = std::function<void(const QByteArray &data, int tag)>;
    virtual int beginLoadingImageDataForClient(CVAddressBookPerson *person, ImageClient client) = 0;
    virtual void cancelLoadingImageDataForTag(int tag) = 0;
};
