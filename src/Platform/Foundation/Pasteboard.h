#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <optional>

class QMimeData;

namespace platform {

class Pasteboard;

// Pasteboard names.
extern const QString GeneralPboard; // "Apple CFPasteboard general": the system clipboard
extern const QString DragPboard;    // "Apple CFPasteboard drag"
extern const QString FindPboard;    // "Apple CFPasteboard find"
extern const QString FontPboard;    // "Apple CFPasteboard font"
extern const QString RulerPboard;   // "Apple CFPasteboard ruler"

// The platform's own types (their values are the old platform's).
extern const QString StringPboardType;       // text/plain
extern const QString RTFPboardType;          // text/rtf
extern const QString RTFDPboardType;
extern const QString HTMLPboardType;         // text/html
extern const QString FilenamesPboardType;    // property list of paths; text/uri-list of file URLs
extern const QString URLPboardType;          // property list [url string, title]
extern const QString TIFFPboardType;         // image/tiff
extern const QString PDFPboardType;          // application/pdf
extern const QString PostScriptPboardType;   // application/postscript
extern const QString FileContentsPboardType;
extern const QString ColorPboardType;
extern const QString FontPboardType;
extern const QString RulerPboardType;
extern const QString TabularTextPboardType;

// Gives the data of promised types when a reader first asks for them.
// Destroying an owner withdraws its promises from every pasteboard.
class PasteboardOwner {
public:
    virtual ~PasteboardOwner();
    // Put the data with one of the pasteboard's set...ForType calls.
    virtual void pasteboardProvideDataForType(Pasteboard &sender, const QString &type) = 0;
    // The pasteboard was declared anew by someone else.
    virtual void pasteboardChangedOwner(Pasteboard &) {}

protected:
    PasteboardOwner() = default;
    PasteboardOwner(const PasteboardOwner &) = default;
    PasteboardOwner &operator=(const PasteboardOwner &) = default;
};

// Named types holding data, strings or property lists. The general
// pasteboard is the system clipboard (QClipboard): what we declare is offered
// to other programs under MIME types, promised types are made when someone
// asks, and what other programs offer reads back under our type names. The
// other named pasteboards (drag, find, font, ruler, unique ones) live in this
// process. Main thread only.
class Pasteboard : public RefCounted {
public:
    static Pasteboard *generalPasteboard();
    // The same object for the same name, for the life of the process.
    static Pasteboard *pasteboardWithName(const QString &name);
    static Ref<Pasteboard> pasteboardWithUniqueName();
    // A read-only view of data another program (or a drag) offers.
    static Ref<Pasteboard> pasteboardWithMimeData(const QMimeData *data);

    QString name() const { return m_name; }

    // Clears the pasteboard and declares the types, all promised by owner
    // (null: the data follows at once). Answers the new change count.
    int declareTypesOwner(const QStringList &types, PasteboardOwner *owner);
    // Adds types not yet declared, promised by owner, and gives declared
    // types still without data to owner; the change count stays.
    int addTypesOwner(const QStringList &types, PasteboardOwner *owner);
    int changeCount() const;

    QStringList types() const;
    // The first of `types` that the pasteboard holds, or a null string.
    QString availableTypeFromArray(const QStringList &types) const;

    // False when the type was not declared.
    bool setDataForType(const QByteArray &data, const QString &type);
    bool setStringForType(const QString &string, const QString &type);
    bool setPropertyListForType(const QVariant &propertyList, const QString &type);

    // A promised type is asked of its owner first, once. Missing data is
    // empty / a null string / an invalid QVariant.
    QByteArray dataForType(const QString &type) const;
    QString stringForType(const QString &type) const;
    QVariant propertyListForType(const QString &type) const;

    // Mime data that follows this pasteboard (for QDrag and the clipboard);
    // promised types are made when the receiver reads them.
    QMimeData *createMimeData();

    // Property lists cross to other processes through these: XML property
    // lists unless replaced; null functions keep them in this process.
    static void setPropertyListCoder(std::function<QByteArray(const QVariant &)> encode,
                                     std::function<std::optional<QVariant>(const QByteArray &)> decode);

    // The MIME type a pasteboard type travels under, and back.
    static QString mimeTypeForType(const QString &type);
    static QString typeForMimeType(const QString &mimeType);

    ~Pasteboard() override;

private:
    friend class PasteboardOwner;
    friend class PasteboardMimeData;
    struct Item;
    struct Store;
    explicit Pasteboard(const QString &name);

    Store &store() const;
    bool readsForeign() const;
    void takeClipboard();
    void clipboardChanged();
    Item *find(const QString &type) const;
    // The declared item of a type, made ready for a concrete value; null on a read-only view.
    Item *itemForWriting(const QString &type);
    void provide(Item &item) const;
    QByteArray dataForMimeType(const QString &mimeType) const;
    QStringList mimeTypes() const;

    QString m_name;
    Store *m_store;
};

// The URL on the pasteboard (URLPboardType, else the first file name), or an
// empty URL; and writing one (declares nothing: the type must be declared).
QUrl URLFromPasteboard(const Pasteboard &pasteboard);
bool writeURLToPasteboard(const QUrl &url, Pasteboard &pasteboard);

} // namespace platform
