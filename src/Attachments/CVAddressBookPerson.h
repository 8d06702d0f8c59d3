#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// One contact: what the address-book attachments read of it. Made from a
// vCard (versions 2.1, 3.0 and 4.0) or by an address book.
class CVAddressBookPerson : public platform::RefCounted {
public:
    // Null when the bytes hold no vCard (no BEGIN:VCARD ... END:VCARD, or an
    // entry beyond the sizes a contact card has).
    static platform::Ref<CVAddressBookPerson> createWithVCardRepresentation(const QByteArray &vCard);

    QString uniqueId() const { return m_uniqueId; }
    void setUniqueId(const QString &uniqueId) { m_uniqueId = uniqueId; }
    QString firstName() const { return m_firstName; }
    QString lastName() const { return m_lastName; }
    QString organization() const { return m_organization; }
    QString formattedName() const { return m_formattedName; }
    QStringList emails() const { return m_emails; }
    QString homePage() const { return m_homePage; }
    // The picture's bytes (any image format); empty without one.
    QByteArray imageData() const { return m_imageData; }
    void setImageData(const QByteArray &data) { m_imageData = data; }
    void setNames(const QString &first, const QString &last, const QString &organization);

    // The card as read, or one written from the fields (vCard 3.0) for a
    // person made otherwise.
    QByteArray vCardRepresentation() const;

    static constexpr qsizetype MaxVCardBytes = 4 << 20;

private:
    QString m_uniqueId;
    QString m_firstName;
    QString m_lastName;
    QString m_organization;
    QString m_formattedName;
    QStringList m_emails;
    QString m_homePage;
    QByteArray m_imageData;
    QByteArray m_vCard;
};
