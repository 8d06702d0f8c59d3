#pragma once

#include "Platform/Foundation/PropertyListDictionary.h"
#include "Platform/Foundation/RefCounted.h"
#include "Platform/Text/AttributedString.h"
#include "Platform/Text/TextAttachment.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class CVAttachmentCellProxyBase;
class CVAttachmentXMLReadContext;
class CVAttachmentXMLWriteContext;
class CVDocumentInterface;
class VFXMLCursor;
class VFXMLDocument;

namespace platform {
class FileWrapper;
class TextStorage;
class UndoManager;
} // namespace platform

// The attachment of the system's rich text: either embedded (a file wrapper
// stored in the document package) or linked (an external URL). Every one
// belongs to one document, which it points to without owning it and which
// keeps it in its attachment set for the callbacks below.
//
// The cluster factories pick the concrete kind. The kinds that show images,
// movies and address-book cards come with the attachment subsystem and join
// through registerKind(); the kind of any other file or URL
// (CVURLTextAttachment) and the variable placeholder live here.
class CVTextAttachment : public platform::TextAttachment {
public:
    using FileWrapperRef = platform::Ref<platform::FileWrapper>;

    // ---- Cluster creation (null when no kind accepts the content)
    static platform::Ref<CVTextAttachment> createWithFileWrapperDocument(const FileWrapperRef &fileWrapper,
                                                                         CVDocumentInterface *document);
    static platform::Ref<CVTextAttachment> createWithURLDocument(const QUrl &url, CVDocumentInterface *document);
    static platform::Ref<CVTextAttachment> createWithPathDocument(const QString &path, CVDocumentInterface *document);

    enum class Kind { Image, Movie, AddressBook };
    // Made with (wrapper or null, URL or empty, document); null refuses.
    using KindFactory = std::function<platform::Ref<CVTextAttachment>(const FileWrapperRef &, const QUrl &, CVDocumentInterface *)>;
    // Installs the factory of a kind; the image kind also says which file
    // types it supports. An empty factory removes the kind.
    static void registerKind(Kind kind, KindFactory factory,
                             std::function<bool(const QString &fileType)> supportsFileType = {});

    // One attachment character carrying the attachment and the attributes.
    static platform::AttributedString attributedStringWithAttachmentAttributes(
        const platform::Ref<platform::TextAttachment> &attachment, const platform::AttributeDictionary &attributes);

    // ---- Accessors
    // Null once the document closed or went away (layout managers may keep attachments longer).
    CVDocumentInterface *document() const { return m_documentIsCounted && m_documentLife.expired() ? nullptr : m_document; }
    virtual platform::UndoManager *undoManager() const;
    // The display name; kinds fall back to something taken from their content.
    virtual QString name() const { return m_name; }
    const QString &storedName() const { return m_name; }
    // Undoable (the caller names the action); a null string clears the name.
    void setName(const QString &name);
    const QUrl &externalURL() const { return m_externalURL; }
    QString externalURLString() const;
    void setExternalURL(const QUrl &url); // undoable
    // Logs and leaves the attachment alone when the text is no URL.
    void setExternalURLFromString(const QString &string);
    bool isExpanded() const { return m_isExpanded; }
    void setIsExpanded(bool flag);
    // The HFS type of a linked file, else the type of the embedded file; empty when neither.
    QString fileType() const;
    bool isRepresentedOnFilesystem() const { return m_isRepresentedOnFilesystem; }
    // The embedded file inside the saved package; empty until it is there.
    QString fullPathToWrapper() const;
    // Puts attachment in this one's place at characterIndex of text; undoable (undo swaps back).
    void replaceWithAttachmentTextStorageCharacterIndex(CVTextAttachment *attachment, platform::TextStorage *text,
                                                        qsizetype characterIndex);

    // ---- Stored forms
    virtual QString xmlCellType() const { return QString(); }
    virtual void appendXMLForNonDefaultCellInformation(VFXMLDocument *) const {}
    // Fills in the attributes of the attachment element open in document.
    virtual void appendXMLContext(VFXMLDocument *document, const CVAttachmentXMLWriteContext *context) const;
    // The attachment an element describes, or null.
    static platform::Ref<CVTextAttachment> readAttachmentFromXMLCursorAttachmentsContext(
        VFXMLCursor *cursor, const CVAttachmentXMLReadContext *attachments, CVDocumentInterface *document);

    // The dictionary form of synchronisation records (file data, codes, link, name).
    virtual platform::PropertyListDictionary createPropertyListRepresentation() const;
    // Null (logged) when the file data does not read.
    static platform::Ref<CVTextAttachment> createAttachmentFromPropertyListRepresentationDocument(
        const platform::PropertyListDictionary &dictionary, CVDocumentInterface *document);

    // The name ("Unnamed Attachment" without one), then " <URL>" for a link.
    virtual QString createPlainTextRepresentation() const;
    QString plainTextRepresentation() const override { return createPlainTextRepresentation(); }
    std::optional<platform::AttributedString> createCustomRTFRepresentationWithAttributes(
        const platform::AttributeDictionary &attributes) const override;

    // A copy of the same kind bound to document (sharing the file wrapper); null when it cannot be copied.
    virtual platform::Ref<CVTextAttachment> copyWithDocument(CVDocumentInterface *document) const;

    // ---- Variables: only placeholders answer (mode 0 renames, mode 1 answers the value).
    virtual bool isVariablePlaceholder() const { return false; }
    virtual std::optional<platform::AttributedString> resolveVariableAttributes(
        int mode, const platform::AttributeDictionary *attributes);

    // ---- Document callbacks
    virtual void documentDidLoadFromAutosave(CVDocumentInterface *document, bool fromAutosave);
    // saveType: 0 save, 1 save as, 2 save to.
    virtual void documentDidSaveSaveTypeIsAutosaveMainFileWrapper(CVDocumentInterface *document, int saveType, bool isAutosave,
                                                                  const platform::FileWrapper *mainFileWrapper);
    virtual void documentClosing(CVDocumentInterface *document);
    virtual void documentFailedToLoad(CVDocumentInterface *document);
    virtual void documentEditorStateChangedShowsAttachmentTags(CVDocumentInterface *document);

    // ---- Cells
    // The proxy cell (made on first need by the installed factory); null without one.
    platform::TextAttachmentCell *attachmentCell() const override;
    // The registered name of the real cell class that draws this kind; empty for the base cell.
    virtual QString attachmentCellClass() const { return QString(); }
    // Drops every real cell of the attachment, laying its text out again when asked.
    void discardCellsAndInvalidateLayout(bool invalidate);

    // Told whenever what the attachment shows changed (the cells redraw).
    void setChangeHandler(std::function<void(CVTextAttachment *)> handler) { m_changeHandler = std::move(handler); }

protected:
    // Designated constructor of every kind: joins the document's attachment set.
    CVTextAttachment(const FileWrapperRef &fileWrapper, const QUrl &externalURL, CVDocumentInterface *document);
    ~CVTextAttachment() override;

    void attachmentChanged();
    // The root's element attributes; kinds may call it and add their own.
    void appendStandardXML(VFXMLDocument *document, const CVAttachmentXMLWriteContext *context) const;

private:
    QString m_name;
    bool m_isExpanded = false;
    QUrl m_externalURL;
    CVDocumentInterface *m_document = nullptr; // not retained; cleared when it closes
    platform::WeakRef<platform::RefCounted> m_documentLife; // notices a counted document's end
    bool m_documentIsCounted = false;
    bool m_isRepresentedOnFilesystem = false;
    std::function<void(CVTextAttachment *)> m_changeHandler;
    mutable std::unique_ptr<CVAttachmentCellProxyBase> m_cell;
};
