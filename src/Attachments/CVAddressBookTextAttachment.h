#pragma once

#include "Model/Attachments/CVTextAttachment.h"

#include <QImage>

class CVAddressBookPerson;

// A contact in rich text: linked by an "addressbook" URL of the contact's
// identifier and carrying the contact's vCard as its file, so a document
// opened elsewhere still knows the contact. Without an address book (this
// desktop has none) the contact comes from that vCard and counts as not
// defined in the book.
class CVAddressBookTextAttachment : public CVTextAttachment {
public:
    // "uid:ABPerson" as the old platform's pasteboard gave it.
    static platform::Ref<CVAddressBookTextAttachment> createWithPasteboardString(const QString &string,
                                                                                 CVDocumentInterface *document);
    // A contact card (a dropped or pasted .vcf file); null when it holds none.
    static platform::Ref<CVAddressBookTextAttachment> createWithVCardData(const QByteArray &vCard,
                                                                          CVDocumentInterface *document);
    // Takes only "addressbook" URLs whose contact is found (in the book, or in the wrapper's vCard).
    static platform::Ref<CVAddressBookTextAttachment> create(const FileWrapperRef &fileWrapper, const QUrl &externalURL,
                                                             CVDocumentInterface *document);

    CVAddressBookPerson *person() const { return m_person.get(); }
    QString attachmentCellClass() const override { return QStringLiteral("CVAddressBookAttachmentCell"); }
    bool isDefinedInAddressBook() const { return m_isDefinedInAddressBook; }
    const QImage &customImage() const { return m_customImage; }
    // Adds the contact to the address book; false when there is none or it fails.
    bool addToAddressBook();

    // "Name <e-mail>", else the home page or the URL in the brackets.
    QString createPlainTextRepresentation() const override;
    std::optional<platform::AttributedString> createCustomRTFRepresentationWithAttributes(
        const platform::AttributeDictionary &attributes) const override;
    platform::Ref<CVTextAttachment> copyWithDocument(CVDocumentInterface *document) const override;

    // Looks the contact up again; false when none was found.
    bool _refreshPerson();
    // The address book's picture callback.
    void consumeImageDataForTag(const QByteArray &data, int tag);

    // The vCard wrapper's name for a display name: "name.vcf", path parts joined by blanks.
    static QString vCardFileNameForName(const QString &name);

protected:
    CVAddressBookTextAttachment(const FileWrapperRef &fileWrapper, const QUrl &externalURL, CVDocumentInterface *document);
    ~CVAddressBookTextAttachment() override;

private:
    void cancelImageLoading();

    platform::Ref<CVAddressBookPerson> m_person;
    int m_imageLoadingTag = 0;
    QImage m_customImage;
    bool m_isDefinedInAddressBook = false;
};
