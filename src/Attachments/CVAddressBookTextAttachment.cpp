/*
 * Ties a contact to rich text through an "addressbook" URL and a vCard file, and keeps the two in
 * step with the address book. The factories lead to create, which accepts an attachment only if
 * _refreshPerson finds its contact, and then runs that lookup again whenever the book reports an
 * outside change. The lookup prefers the book over the carried card and sets person, name and file
 * together. A picture from the book arrives later through a callback matched by tag, so a pending
 * load is cancelled before a new one starts and on destruction. The remaining methods add the
 * contact to the book, export it as plain or rich text, or copy it.
 */
#include "Attachments/CVAddressBookTextAttachment.h"

#include "Attachments/CVAddressBook.h"
#include "Attachments/CVAddressBookPerson.h"
#include "Model/CVDocumentInterface.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/Localization.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/MutableAttributedString.h"
#include "Platform/Text/TextAttachment.h"

#include <QBuffer>
#include <QImageWriter>
#include <QRegularExpression>
#include <QUuid>

using platform::AttributedString;
using platform::FileWrapper;
using platform::Ref;

namespace {

const QString AddressBookScheme = QStringLiteral("addressbook");

// Gives the "file:line" prefix of the log messages.
QString here(const char *file, int line)
{
    return QStringLiteral("%1:%2").arg(QString::fromLatin1(file), QString::number(line));
}

// Takes the first of these that is not empty: both names, one name, the organization, then a fixed
// word. The result is never empty unless a translation is, so the file name made from it has a
// stem. The pattern for both names is translated too, which lets a language change their order.
QString displayName(const CVAddressBookPerson *person)
{
    const QString first = person->firstName();
    const QString last = person->lastName();
    if (!first.isEmpty() && !last.isEmpty())
        return platform::tr("%1 %2").arg(first, last);
    if (!first.isEmpty())
        return first;
    if (!last.isEmpty())
        return last;
    if (!person->organization().isEmpty())
        return person->organization();
    return platform::tr("Unnamed");
}

// "addressbook://uid:ABPerson" is no URL here: the colon after the
// authority would be a port. The identifier is written without the
// authority slashes instead ("addressbook:uid:ABPerson"), and both forms read.
QUrl urlForUniqueId(const QString &uniqueId)
{
    return QUrl(QStringLiteral("addressbook:") + uniqueId);
}

// A picture as a file: TIFF where Qt writes it, else PNG.
Ref<FileWrapper> pictureWrapper(const QImage &image, const QString &name)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QString extension = QStringLiteral("tiff");
    QImageWriter writer(&buffer, "tiff");
    writer.setCompression(1); // LZW
    // A missing TIFF plugin shows in canWrite, a failed encoding in write. Either way the partial
    // bytes are dropped and the buffer is rewound, so the PNG starts at the beginning.
    if (!writer.canWrite() || !writer.write(image)) {
        bytes.clear();
        buffer.seek(0);
        extension = QStringLiteral("png");
        // Null tells the caller to leave the picture out.
        if (!image.save(&buffer, "PNG"))
            return {};
    }
    Ref<FileWrapper> wrapper = FileWrapper::createRegularFileWithContents(bytes);
    wrapper->setPreferredFilename(name + u'.' + extension);
    return wrapper;
}

} // namespace

QString CVAddressBookTextAttachment::vCardFileNameForName(const QString &name)
{
    const QString withExtension = name + QStringLiteral(".vcf");
    // A slash would separate path parts in a file name: "A/B" becomes "A/B.vcf", then "A B.vcf".
    // Empty parts are skipped, so doubled slashes leave no extra blanks.
    QStringList parts = withExtension.split(u'/', Qt::SkipEmptyParts);
    return parts.join(u' ');
}

Ref<CVAddressBookTextAttachment> CVAddressBookTextAttachment::createWithPasteboardString(const QString &string,
                                                                                        CVDocumentInterface *document)
{
    const QStringList parts = string.split(u':');
    // Exactly one colon is accepted, so an identifier that itself contains a colon is refused.
    if (parts.size() != 2) {
        platform::log(QStringLiteral("%1 -- Invalid pasteboard string '%2'.").arg(here(__FILE__, __LINE__), string));
        return {};
    }
    if (parts[1] != QLatin1String("ABPerson")) {
        platform::log(QStringLiteral("%1 -- Pasteboard string '%2' doesn't represent a ABPerson.")
                          .arg(here(__FILE__, __LINE__), string));
        return {};
    }
    // The whole string, with its ":ABPerson" ending, becomes the identifier in the URL. There is
    // no file wrapper here, so only the address book can supply the contact; without one the
    // result is null.
    return create({}, urlForUniqueId(string), document);
}

Ref<CVAddressBookTextAttachment> CVAddressBookTextAttachment::createWithVCardData(const QByteArray &vCard,
                                                                                 CVDocumentInterface *document)
{
    Ref<CVAddressBookPerson> person = CVAddressBookPerson::createWithVCardRepresentation(vCard);
    // Bytes that are not a complete card are refused before any wrapper or identifier is made.
    if (!person)
        return {};
    QString uniqueId = person->uniqueId();
    // The identifier becomes the URL's host part: only what a URL keeps as it is.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._~-]+$"));
    // The substitute identifier is computed from the card's bytes, so the same card gets the same
    // identifier each time, while a changed byte gives another.
    if (uniqueId.isEmpty() || !plain.match(uniqueId).hasMatch())
        uniqueId = QUuid::createUuidV5(QUuid(), vCard).toString(QUuid::WithoutBraces).toUpper();
    // The wrapper holds the bytes as received; create reads them again when the book does not know
    // the identifier.
    Ref<FileWrapper> wrapper = FileWrapper::createRegularFileWithContents(vCard);
    wrapper->setPreferredFilename(vCardFileNameForName(displayName(person.get())));
    return create(wrapper, urlForUniqueId(uniqueId + QStringLiteral(":ABPerson")), document);
}

Ref<CVAddressBookTextAttachment> CVAddressBookTextAttachment::create(const FileWrapperRef &fileWrapper,
                                                                     const QUrl &externalURL, CVDocumentInterface *document)
{
    // The scheme is compared without regard to case. Null tells the caller that this URL belongs
    // to another kind of attachment.
    if (externalURL.scheme().compare(AddressBookScheme, Qt::CaseInsensitive) != 0)
        return {};
    auto attachment =
        Ref<CVAddressBookTextAttachment>::adopt(new CVAddressBookTextAttachment(fileWrapper, externalURL, document));
    // Runs before the observer is added, so a refused attachment is released without ever having
    // been registered.
    if (!attachment->_refreshPerson())
        return {};
    CVAddressBookTextAttachment *raw = attachment.get();
    // The callback holds a plain pointer and does not keep the attachment alive; the destructor
    // removes the observer before that pointer goes stale.
    platform::NotificationCenter::defaultCenter().addObserver(
        raw, CVAddressBook::DatabaseChangedExternallyNotification, nullptr,
        [raw](const platform::Notification &) { raw->_refreshPerson(); });
    return attachment;
}

CVAddressBookTextAttachment::CVAddressBookTextAttachment(const FileWrapperRef &fileWrapper, const QUrl &externalURL,
                                                         CVDocumentInterface *document)
    : CVTextAttachment(fileWrapper, externalURL, document)
{
}

CVAddressBookTextAttachment::~CVAddressBookTextAttachment()
{
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    // The book's picture callback also holds a plain pointer to this object, so the load must not
    // outlive it.
    cancelImageLoading();
}

void CVAddressBookTextAttachment::cancelImageLoading()
{
    // Zero means that no load is pending, which makes a repeated call harmless.
    if (m_imageLoadingTag) {
        if (CVAddressBook *book = CVAddressBook::sharedAddressBook())
            book->cancelLoadingImageDataForTag(m_imageLoadingTag);
        m_imageLoadingTag = 0;
    }
}

bool CVAddressBookTextAttachment::_refreshPerson()
{
    Ref<CVAddressBookPerson> person;
    QString name;
    CVAddressBook *book = CVAddressBook::sharedAddressBook();
    const QString specifier = externalURL().toString(QUrl::RemoveScheme);
    bool specifierValid = true;
    if (specifier.isEmpty() || specifier == QLatin1String("//")) {
        platform::log(QStringLiteral("%1 -- URL resource specifier '%2' doesn't begin with '//'")
                          .arg(here(__FILE__, __LINE__), specifier));
        specifierValid = false;
    }
    // Both URL forms end up alike: "//X:ABPerson" and "X:ABPerson" each look up "X:ABPerson".
    const QString uniqueId = specifier.startsWith(QLatin1String("//")) ? specifier.mid(2) : specifier;
    bool fromVCard = false;
    if (specifierValid) {
        if (book)
            person = book->recordForUniqueId(uniqueId);
        // Without a book, or with one that lacks the contact, the card the
        // attachment carries stands in for it.
        if (!person) {
            if (Ref<FileWrapper> wrapper = fileWrapper(); wrapper && wrapper->isRegularFile()) {
                person = CVAddressBookPerson::createWithVCardRepresentation(wrapper->regularFileContents());
                if (!person) {
                    platform::log(QStringLiteral("%1 -- Unable to create person from vcard.").arg(here(__FILE__, __LINE__)));
                } else {
                    fromVCard = true;
                    // An icon on the wrapper replaces the picture read from the card.
                    // consumeImageDataForTag puts the book's picture there, so it remains usable
                    // if the contact later comes from the card alone.
                    if (!wrapper->icon().isNull()) {
                        QByteArray data;
                        QBuffer buffer(&data);
                        buffer.open(QIODevice::WriteOnly);
                        wrapper->icon().save(&buffer, "PNG");
                        person->setImageData(data);
                    }
                }
            } else if (book) {
                platform::log(QStringLiteral("%1 -- Unable to get ABPerson for uid '%2'.")
                                  .arg(here(__FILE__, __LINE__), uniqueId));
            } else {
                platform::log(QStringLiteral("%1 -- Unable to get shared ABAddressBook.").arg(here(__FILE__, __LINE__)));
            }
        }
    }
    if (person) {
        name = displayName(person.get());
        // A person that did not come from the card came from the book, so the book pointer is not
        // null in this branch.
        if (!fromVCard) {
            // The carried card is renewed from the book's record, so the document takes along the
            // contact's current data.
            Ref<FileWrapper> wrapper = FileWrapper::createRegularFileWithContents(person->vCardRepresentation());
            wrapper->setPreferredFilename(vCardFileNameForName(name));
            // Only one tag is stored. Starting a second load over it would leave the first with no
            // way to cancel it.
            cancelImageLoading();
            CVAddressBookTextAttachment *self = this;
            m_imageLoadingTag = book->beginLoadingImageDataForClient(
                person.get(), [self](const QByteArray &data, int tag) { self->consumeImageDataForTag(data, tag); });
            CVTextAttachment::setFileWrapper(wrapper);
            m_isDefinedInAddressBook = true;
        } else {
            m_isDefinedInAddressBook = false;
        }
    }
    // Set even when nothing was found: a contact that has vanished leaves no person and an empty
    // name, not the old ones.
    m_person = person;
    {
        // The book changed, not the document: nothing to undo.
        platform::UndoManager::DisabledRegistration off(undoManager());
        setName(name);
    }
    // Comes last, so that whoever reacts to the change sees the new person, file and name
    // together.
    attachmentChanged();
    return bool(m_person);
}

void CVAddressBookTextAttachment::consumeImageDataForTag(const QByteArray &data, int tag)
{
    // A picture from a cancelled or replaced load carries an old tag and is ignored.
    if (tag != m_imageLoadingTag)
        return;
    m_imageLoadingTag = 0;
    QImage image;
    if (!data.isEmpty() && !image.loadFromData(data))
        platform::log(QStringLiteral("Unable to handle image data from address book for '%1'").arg(name()));
    // Empty or unreadable data leaves a null image here, which clears an earlier picture and the
    // wrapper's icon as well.
    m_customImage = image;
    if (Ref<FileWrapper> wrapper = fileWrapper())
        wrapper->setIcon(image);
    attachmentChanged();
}

bool CVAddressBookTextAttachment::addToAddressBook()
{
    if (m_isDefinedInAddressBook)
        return true;
    CVAddressBook *book = CVAddressBook::sharedAddressBook();
    // The checks run in order and stop at the first failure, so the URL and the defined state
    // change only once the book has been saved.
    if (!book || !m_person || !book->addRecord(m_person.get()) || !book->save())
        return false;
    {
        platform::UndoManager::DisabledRegistration off(undoManager());
        try {
            // The book may have given the contact another identifier, so the link is rewritten
            // from the person. If that throws, the contact is still in the book and still counts
            // as defined.
            setExternalURL(urlForUniqueId(m_person->uniqueId()));
        } catch (const platform::Exception &) {
        }
    }
    // Undo registration was off for the new URL, so the document is told of its change here.
    if (CVDocumentInterface *doc = document())
        doc->markChangeDone();
    m_isDefinedInAddressBook = true;
    return true;
}

QString CVAddressBookTextAttachment::createPlainTextRepresentation() const
{
    // Uses the stored name and falls back to a fixed text. For the brackets the first e-mail wins,
    // then the home page, then the URL; when all are empty the name stands alone.
    QString text = storedName();
    if (text.isEmpty())
        text = platform::tr("Unnamed Attachment");
    QString detail;
    if (m_person) {
        if (!m_person->emails().isEmpty())
            detail = m_person->emails().first();
        else
            detail = m_person->homePage();
    }
    if (detail.isEmpty())
        detail = externalURLString();
    if (detail.isEmpty())
        return text;
    return QStringLiteral("%1 <%2>").arg(text, detail);
}

// Builds up to three runs in order: the card as a file, the picture if there is one, and the name
// as text.
std::optional<AttributedString> CVAddressBookTextAttachment::createCustomRTFRepresentationWithAttributes(
    const platform::AttributeDictionary &attributes) const
{
    platform::MutableAttributedString result;
    if (Ref<FileWrapper> card = fileWrapper()) {
        // The export gets its own wrapper, so later changes to this attachment's wrapper, such as
        // its icon, do not reach it.
        Ref<FileWrapper> copy = FileWrapper::createRegularFileWithContents(card->regularFileContents());
        copy->setPreferredFilename(card->preferredFilename());
        result.appendAttributedString(
            AttributedString::attributedStringWithAttachment(platform::make<platform::TextAttachment>(copy), {}));
    }
    QString text = storedName();
    if (text.isEmpty())
        text = platform::tr("Unnamed Attachment");
    if (!m_customImage.isNull()) {
        if (Ref<FileWrapper> picture = pictureWrapper(m_customImage, text))
            result.appendAttributedString(
                AttributedString::attributedStringWithAttachment(platform::make<platform::TextAttachment>(picture), {}));
    }
    platform::AttributeDictionary nameAttributes = attributes;
    // The attributes may come from the attachment's own character; left in, they would mark the
    // name's text as an attachment too.
    nameAttributes.removeValue(platform::AttachmentAttributeName);
    result.appendAttributedString(AttributedString(text, nameAttributes));
    return AttributedString(result);
}

Ref<CVTextAttachment> CVAddressBookTextAttachment::copyWithDocument(CVDocumentInterface *document) const
{
    // Going through create looks the contact up anew and gives the copy its own observer and
    // picture load. It also means that a copy fails when the contact can no longer be found.
    Ref<CVAddressBookTextAttachment> copy = create(fileWrapper(), externalURL(), document);
    if (!copy)
        return {};
    copy->setIsExpanded(isExpanded());
    return copy;
}
