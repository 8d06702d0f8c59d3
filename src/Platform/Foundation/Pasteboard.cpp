/*
 * Keeps typed data in per-pasteboard item lists and links the general one to Qt's clipboard. A
 * writer declares types, which creates the items, then stores values or leaves an owner to supply
 * them; a reader finds the item, has a pending promise kept and converts the value. When a
 * pasteboard reads foreign data, its items are bypassed and QMimeData is translated instead. In
 * the other direction a mime data object calls back into the pasteboard, so receivers get values
 * as they stand when read. Owners are raw pointers, cleared by the owner's destructor through a
 * registry of live pasteboards.
 */
#include "Platform/Foundation/Pasteboard.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Log.h"

#include "Platform/Foundation/PropertyListSerialization.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHash>
#include <QMimeData>
#include <QPointer>
#include <QSet>

namespace platform {

const QString GeneralPboard = QStringLiteral("Apple CFPasteboard general");
const QString DragPboard = QStringLiteral("Apple CFPasteboard drag");
const QString FindPboard = QStringLiteral("Apple CFPasteboard find");
const QString FontPboard = QStringLiteral("Apple CFPasteboard font");
const QString RulerPboard = QStringLiteral("Apple CFPasteboard ruler");

const QString StringPboardType = QStringLiteral("NSStringPboardType");
const QString RTFPboardType = QStringLiteral("NeXT Rich Text Format v1.0 pasteboard type");
const QString RTFDPboardType = QStringLiteral("NeXT RTFD pasteboard type");
const QString HTMLPboardType = QStringLiteral("Apple HTML pasteboard type");
const QString FilenamesPboardType = QStringLiteral("NSFilenamesPboardType");
const QString URLPboardType = QStringLiteral("Apple URL pasteboard type");
const QString TIFFPboardType = QStringLiteral("NeXT TIFF v4.0 pasteboard type");
const QString PDFPboardType = QStringLiteral("Apple PDF pasteboard type");
const QString PostScriptPboardType = QStringLiteral("NeXT Encapsulated PostScript v1.2 pasteboard type");
const QString FileContentsPboardType = QStringLiteral("NXFileContentsPboardType");
const QString ColorPboardType = QStringLiteral("NSColor pasteboard type");
const QString FontPboardType = QStringLiteral("NeXT font pasteboard type");
const QString RulerPboardType = QStringLiteral("NeXT ruler pasteboard type");
const QString TabularTextPboardType = QStringLiteral("NeXT tabular text pasteboard type");

namespace {

const QString UriListMime = QStringLiteral("text/uri-list");
const QString PlainTextMime = QStringLiteral("text/plain");
const QString OwnMimePrefix = QStringLiteral("application/x-corvel-");

struct MimePair {
    const QString *type;
    const char *mime;
};
// Searched in both directions, so each type and each MIME name may appear once. URLPboardType is
// left out because it shares text/uri-list with file names; mimeTypes() and dataForMimeType()
// handle that pair themselves.
const MimePair mimeTable[] = {
    {&StringPboardType, "text/plain"},       {&RTFPboardType, "text/rtf"},
    {&HTMLPboardType, "text/html"},          {&FilenamesPboardType, "text/uri-list"},
    {&TIFFPboardType, "image/tiff"},         {&PDFPboardType, "application/pdf"},
    {&PostScriptPboardType, "application/postscript"}, {&ColorPboardType, "application/x-color"},
};

// Property lists leave the process as XML property lists and come back from
// any form the reader knows, bounded like every outside input.
std::function<QByteArray(const QVariant &)> &plistEncoder()
{
    static std::function<QByteArray(const QVariant &)> f = [](const QVariant &plist) {
        return PropertyListSerialization::dataWithPropertyList(plist, PropertyListXMLFormat_v1_0);
    };
    return f;
}

// Answers a reference to the stored function, so setPropertyListCoder() can replace it; it may be
// empty, and callers test it before the call.
std::function<std::optional<QVariant>(const QByteArray &)> &plistDecoder()
{
    static std::function<std::optional<QVariant>(const QByteArray &)> f = [](const QByteArray &data) -> std::optional<QVariant> {
        PropertyListLimits limits;
        limits.maxBytes = 64 * 1024 * 1024;
        limits.maxDepth = 128;
        QVariant plist = PropertyListSerialization::propertyListWithData(data, nullptr, nullptr, limits);
        // An invalid variant is the reader's sign of failure; it becomes nullopt here and an
        // invalid QVariant again in propertyListForType().
        if (!plist.isValid())
            return std::nullopt;
        return plist;
    };
    return f;
}

// Outlives the named pasteboards, which are destroyed at exit.
QSet<Pasteboard *> &allPasteboards()
{
    static auto *set = new QSet<Pasteboard *>;
    return *set;
}

QHash<QString, Ref<Pasteboard>> &namedPasteboards()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static QHash<QString, Ref<Pasteboard>> &map = *new QHash<QString, Ref<Pasteboard>>;
    return map;
}

// Null in a program without a QGuiApplication, where the general pasteboard then works inside the
// process like the others.
QClipboard *systemClipboard()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

// Skips URLs that are not local files, so a result shorter than the input tells types() that the
// list was mixed.
QVariantList pathsFromUrls(const QList<QUrl> &urls)
{
    QVariantList paths;
    for (const QUrl &url : urls) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    return paths;
}

} // namespace

// One declared type and its value. `kind` names the valid field among data, string and
// propertyList; a later set with another kind leaves the old field filled, so readers must switch
// on `kind`. With kind None, a non-null owner is an open promise and a null one means there is
// nothing to give.
struct Pasteboard::Item {
    enum class Kind { None, Data, String, PropertyList };
    Item(const QString &t, PasteboardOwner *o) : type(t), owner(o) {}
    QString type;
    PasteboardOwner *owner = nullptr; // promised and not yet asked
    Kind kind = Kind::None;
    QByteArray data;
    QString string;
    QVariant propertyList;
};

struct Pasteboard::Store {
    QList<Item> items;
    PasteboardOwner *owner = nullptr;
    int changeCount = 0;
    bool isGeneral = false;
    bool isView = false;
    // A QPointer turns null when Qt deletes the object, so a stale address is never compared with
    // the current clipboard data.
    QPointer<QMimeData> published;        // what the general pasteboard gave the clipboard
    // Not owned: once the source is deleted the view reads as empty.
    QPointer<const QMimeData> foreign;    // what a view reads
};

// Mime data that reads through to a pasteboard; promised types are made when
// a receiver (another program, a drop target) asks for them.
class PasteboardMimeData : public QMimeData {
public:
    explicit PasteboardMimeData(Pasteboard *pasteboard) : m_pasteboard(pasteboard) {}
    Pasteboard *pasteboard() const { return m_pasteboard.get(); }

    QStringList formats() const override { return m_pasteboard->mimeTypes(); }
    bool hasFormat(const QString &mimeType) const override { return formats().contains(mimeType); }

protected:
    // Gives bytes whatever type is asked for; QMimeData converts byte arrays itself for calls such
    // as text() and urls().
    QVariant retrieveData(const QString &mimeType, QMetaType) const override
    {
        return m_pasteboard->dataForMimeType(mimeType);
    }

private:
    // Keeps the pasteboard alive for as long as the clipboard or a drag holds this object.
    Ref<Pasteboard> m_pasteboard;
};

// Clears both the declaring owner and each single promise, since addTypesOwner() can give items an
// owner other than the store's. The types stay declared but read as empty.
PasteboardOwner::~PasteboardOwner()
{
    for (Pasteboard *pb : allPasteboards()) {
        Pasteboard::Store &s = pb->store();
        if (s.owner == this)
            s.owner = nullptr;
        for (Pasteboard::Item &item : s.items) {
            if (item.owner == this)
                item.owner = nullptr;
        }
    }
}

Pasteboard::Pasteboard(const QString &name) : m_name(name), m_store(new Store)
{
    // Views and unique pasteboards register too, so a dying owner can reach its pointers wherever
    // they are held.
    allPasteboards().insert(this);
}

Pasteboard::~Pasteboard()
{
    allPasteboards().remove(this);
    delete m_store;
}

Pasteboard::Store &Pasteboard::store() const
{
    return *m_store;
}

Pasteboard *Pasteboard::generalPasteboard()
{
    return pasteboardWithName(GeneralPboard);
}

Pasteboard *Pasteboard::pasteboardWithName(const QString &name)
{
    auto &named = namedPasteboards();
    auto it = named.find(name);
    if (it != named.end())
        return it->get();
    Ref<Pasteboard> pb = Ref<Pasteboard>::adopt(new Pasteboard(name));
    if (name == GeneralPboard) {
        pb->m_store->isGeneral = true;
        if (QClipboard *clipboard = systemClipboard()) {
            // The raw pointer can be captured because the map below keeps the general pasteboard
            // for the life of the process. The connection is made at creation alone, so the
            // application object must exist before the first call for this name.
            Pasteboard *raw = pb.get();
            QObject::connect(clipboard, &QClipboard::dataChanged, clipboard, [raw] { raw->clipboardChanged(); });
        }
    }
    named.insert(name, pb);
    return pb.get();
}

// Not entered in the named map: the object lives by its references, and asking
// pasteboardWithName() for the same name creates a different one.
Ref<Pasteboard> Pasteboard::pasteboardWithUniqueName()
{
    static int counter = 0;
    return Ref<Pasteboard>::adopt(new Pasteboard(QStringLiteral("Corvel unique pasteboard %1").arg(++counter)));
}

// For data that is not ours the view keeps a pointer without owning it, and null data gives an
// empty view. For our own data the caller gets the live pasteboard, including its property lists
// and open promises, with no trip through MIME types.
Ref<Pasteboard> Pasteboard::pasteboardWithMimeData(const QMimeData *data)
{
    // Our own data (a drag inside the program) reads straight from its pasteboard.
    if (auto *own = dynamic_cast<const PasteboardMimeData *>(data))
        return Ref<Pasteboard>(own->pasteboard());
    Ref<Pasteboard> view = Ref<Pasteboard>::adopt(new Pasteboard(QString()));
    view->m_store->isView = true;
    view->m_store->foreign = data;
    return view;
}

// Decides for every read whether the item list or outside mime data counts. The general pasteboard
// is foreign while the clipboard holds an object other than the one we published, which includes
// the time before our first declaration. A true answer for a pasteboard that is no view implies a
// clipboard exists, and the readers dereference systemClipboard() on that ground.
bool Pasteboard::readsForeign() const
{
    if (m_store->isView)
        return true;
    if (!m_store->isGeneral)
        return false;
    QClipboard *clipboard = systemClipboard();
    if (!clipboard)
        return false;
    const QMimeData *current = clipboard->mimeData();
    return current && current != m_store->published.data();
}

void Pasteboard::takeClipboard()
{
    if (!m_store->isGeneral)
        return;
    if (QClipboard *clipboard = systemClipboard()) {
        auto *data = new PasteboardMimeData(this);
        // Must be set before setMimeData(): that call can signal dataChanged at once, and
        // clipboardChanged() would otherwise take our own data for foreign and clear the items
        // just declared.
        m_store->published = data;
        clipboard->setMimeData(data); // takes ownership
    }
}

void Pasteboard::clipboardChanged()
{
    QClipboard *clipboard = systemClipboard();
    if (!clipboard || (m_store->published && clipboard->mimeData() == m_store->published.data()))
        return;
    // Another program (or another part of this one) took the clipboard.
    m_store->published = nullptr;
    m_store->items.clear();
    // The owner is detached and the count raised before the callback, so an owner that declares
    // types again from inside it starts from a finished state.
    PasteboardOwner *previous = std::exchange(m_store->owner, nullptr);
    ++m_store->changeCount;
    if (previous)
        previous->pasteboardChangedOwner(*this);
}

// Replaces the contents in a fixed order: the items are complete before the clipboard is taken,
// because a listener may ask for the formats straight away, and the previous owner is told last,
// when it can already see the new state. Declaring again with the same owner sends no notice.
int Pasteboard::declareTypesOwner(const QStringList &types, PasteboardOwner *owner)
{
    if (m_store->isView)
        return m_store->changeCount;
    PasteboardOwner *previous = m_store->owner;
    m_store->items.clear();
    m_store->owner = owner;
    ++m_store->changeCount;
    for (const QString &type : types) {
        // Duplicates are dropped and the first position kept: A, B, A declares A and B.
        if (!find(type))
            m_store->items.append(Item(type, owner));
    }
    takeClipboard();
    if (previous && previous != owner)
        previous->pasteboardChangedOwner(*this);
    return m_store->changeCount;
}

// Leaves the store's owner alone, so the notice of a later change still goes to whoever declared
// the pasteboard, not to the owner who added types.
int Pasteboard::addTypesOwner(const QStringList &types, PasteboardOwner *owner)
{
    if (m_store->isView)
        return m_store->changeCount;
    // If another program holds the clipboard, our items are not being read, so the additions would
    // stay unseen unless the clipboard is taken back.
    const bool mustTake = readsForeign();
    for (const QString &type : types) {
        if (Item *item = find(type)) {
            // A declared type still without data is promised by the new owner.
            if (item->kind == Item::Kind::None)
                item->owner = owner;
        } else {
            m_store->items.append(Item(type, owner));
        }
    }
    if (mustTake)
        takeClipboard();
    return m_store->changeCount;
}

// For the general pasteboard this also rises when another program copies something. Storing a
// value does not move it, and a view stays at 0.
int Pasteboard::changeCount() const
{
    return m_store->changeCount;
}

// The pointer goes into the item list, so adding or clearing items invalidates it; look the type
// up again after any call that can reach an owner.
Pasteboard::Item *Pasteboard::find(const QString &type) const
{
    for (Item &item : m_store->items) {
        if (item.type == type)
            return &item;
    }
    return nullptr;
}

// Keeps an open promise by calling its owner, which answers through the set calls. The owner is
// detached first, so a read of the same type from inside the callback finds no promise and cannot
// recurse. The callback may also change the item list, so callers must not use their item
// afterwards without a new find().
void Pasteboard::provide(Item &item) const
{
    if (item.kind != Item::Kind::None || !item.owner)
        return;
    // Asked once: a provider that puts nothing is not asked again.
    PasteboardOwner *owner = std::exchange(item.owner, nullptr);
    // Readers include the clipboard code of the widget toolkit, which must
    // never see an exception: a failing owner is logged and gives nothing.
    try {
        owner->pasteboardProvideDataForType(*const_cast<Pasteboard *>(this), item.type);
    } catch (const Exception &exception) {
        log(exception.reason());
    } catch (const std::exception &exception) {
        log(QString::fromUtf8(exception.what()));
    }
}

// Own types are listed whether or not their data exists yet, and listing makes no promise due.
// Foreign formats are mapped to our names without duplicates, so text/plain and
// text/plain;charset=utf-8 give one StringPboardType.
QStringList Pasteboard::types() const
{
    if (!readsForeign()) {
        QStringList result;
        for (const Item &item : m_store->items)
            result.append(item.type);
        return result;
    }
    const QMimeData *data = m_store->isView ? m_store->foreign.data() : systemClipboard()->mimeData();
    QStringList result;
    if (!data)
        return result;
    auto add = [&result](const QString &type) {
        if (!type.isEmpty() && !result.contains(type))
            result.append(type);
    };
    for (const QString &mime : data->formats()) {
        if (mime == UriListMime) {
            const QList<QUrl> urls = data->urls();
            // File names are offered when every URL is a local file. Two file URLs give both
            // types; one file and one web address give 1 path for 2 URLs, and so the URL type
            // alone.
            if (!urls.isEmpty() && pathsFromUrls(urls).size() == urls.size())
                add(FilenamesPboardType);
            if (!urls.isEmpty())
                add(URLPboardType);
        } else if (mime.startsWith(PlainTextMime) || mime == QLatin1String("UTF8_STRING") || mime == QLatin1String("STRING")) {
            // Names without a slash, such as the X11 target names, are dropped unless they are the
            // two text targets tested here.
            add(StringPboardType);
        } else if (mime.contains(QLatin1Char('/'))) {
            add(typeForMimeType(mime));
        }
    }
    return result;
}

// The caller's order decides, not the pasteboard's: wanting RTF then string picks RTF even if
// string was declared first.
QString Pasteboard::availableTypeFromArray(const QStringList &wanted) const
{
    const QStringList have = types();
    for (const QString &type : wanted) {
        if (have.contains(type))
            return type;
    }
    return {};
}

// Dropping the owner cancels the promise, so a value stored early is not asked for again.
Pasteboard::Item *Pasteboard::itemForWriting(const QString &type)
{
    Item *item = m_store->isView ? nullptr : find(type);
    if (item)
        item->owner = nullptr;
    return item;
}

bool Pasteboard::setDataForType(const QByteArray &data, const QString &type)
{
    Item *item = itemForWriting(type);
    if (!item)
        return false;
    // Written straight into the item without a new announcement; published mime data reads
    // through, so the clipboard offers the new value at once.
    item->kind = Item::Kind::Data;
    item->data = data;
    return true;
}

bool Pasteboard::setStringForType(const QString &string, const QString &type)
{
    Item *item = itemForWriting(type);
    if (!item)
        return false;
    item->kind = Item::Kind::String;
    item->string = string;
    return true;
}

bool Pasteboard::setPropertyListForType(const QVariant &propertyList, const QString &type)
{
    Item *item = itemForWriting(type);
    if (!item)
        return false;
    item->kind = Item::Kind::PropertyList;
    item->propertyList = propertyList;
    return true;
}

// Strings come back as UTF-8 and property lists through the encoder, which gives an empty array
// when no encoder is set.
QByteArray Pasteboard::dataForType(const QString &type) const
{
    if (readsForeign()) {
        const QMimeData *data = m_store->isView ? m_store->foreign.data() : systemClipboard()->mimeData();
        if (!data)
            return {};
        if (type == StringPboardType)
            return data->text().toUtf8();
        // A URI list is not in the form our own types use, so it is turned into the property list
        // a local writer would have stored and then encoded.
        if (type == FilenamesPboardType || type == URLPboardType) {
            const QVariant list = propertyListForType(type);
            return plistEncoder() ? plistEncoder()(list) : QByteArray();
        }
        return data->data(mimeTypeForType(type));
    }
    Item *item = find(type);
    if (!item)
        return {};
    provide(*item);
    item = find(type); // the provider may have declared anew
    if (!item)
        return {};
    switch (item->kind) {
    case Item::Kind::Data:
        return item->data;
    case Item::Kind::String:
        return item->string.toUtf8();
    case Item::Kind::PropertyList:
        return plistEncoder() ? plistEncoder()(item->propertyList) : QByteArray();
    case Item::Kind::None:
        break;
    }
    return {};
}

// Stored bytes are read as UTF-8, the reverse of dataForType(). A property list counts as text
// just when it is a single string.
QString Pasteboard::stringForType(const QString &type) const
{
    if (readsForeign()) {
        const QMimeData *data = m_store->isView ? m_store->foreign.data() : systemClipboard()->mimeData();
        if (!data)
            return {};
        if (type == StringPboardType)
            return data->hasText() ? data->text() : QString();
        if (type == HTMLPboardType) // the clipboard layer knows the charsets browsers use
            return data->hasHtml() ? data->html() : QString();
        const QByteArray bytes = data->data(mimeTypeForType(type));
        // Null bytes mean the format is missing and give a null string, apart from a format that
        // is present but empty.
        return bytes.isNull() ? QString() : QString::fromUtf8(bytes);
    }
    Item *item = find(type);
    if (!item)
        return {};
    provide(*item);
    item = find(type);
    if (!item)
        return {};
    switch (item->kind) {
    case Item::Kind::String:
        return item->string;
    case Item::Kind::Data:
        return QString::fromUtf8(item->data);
    case Item::Kind::PropertyList:
        return item->propertyList.typeId() == QMetaType::QString ? item->propertyList.toString() : QString();
    case Item::Kind::None:
        break;
    }
    return {};
}

// Values set as property lists or strings return unchanged, without encoding; raw bytes go through
// the decoder, and bytes it rejects give an invalid variant.
QVariant Pasteboard::propertyListForType(const QString &type) const
{
    if (readsForeign()) {
        const QMimeData *data = m_store->isView ? m_store->foreign.data() : systemClipboard()->mimeData();
        if (!data)
            return {};
        if (type == FilenamesPboardType) {
            const QVariantList paths = pathsFromUrls(data->urls());
            return paths.isEmpty() ? QVariant() : QVariant(paths);
        }
        if (type == URLPboardType) {
            const QList<QUrl> urls = data->urls();
            // Same shape as writeURLToPasteboard() stores, address then title; the title is empty
            // and URLs after the first are left out.
            return urls.isEmpty() ? QVariant() : QVariant(QVariantList {urls.first().toString(), QString()});
        }
        if (type == StringPboardType)
            return data->hasText() ? QVariant(data->text()) : QVariant();
        const QByteArray bytes = data->data(mimeTypeForType(type));
        if (bytes.isEmpty() || !plistDecoder())
            return {};
        return plistDecoder()(bytes).value_or(QVariant());
    }
    Item *item = find(type);
    if (!item)
        return {};
    provide(*item);
    item = find(type);
    if (!item)
        return {};
    switch (item->kind) {
    case Item::Kind::PropertyList:
        return item->propertyList;
    case Item::Kind::String:
        return item->string;
    case Item::Kind::Data:
        return plistDecoder() ? plistDecoder()(item->data).value_or(QVariant()) : QVariant();
    case Item::Kind::None:
        break;
    }
    return {};
}

// Each call makes a new object that the caller owns until it hands it on.
QMimeData *Pasteboard::createMimeData()
{
    return new PasteboardMimeData(this);
}

// Applies to every pasteboard in the process at once. Without an encoder, dataForType() gives
// nothing for property lists; without a decoder, raw bytes cannot be read as one, though the bytes
// themselves stay readable.
void Pasteboard::setPropertyListCoder(std::function<QByteArray(const QVariant &)> encode,
                                      std::function<std::optional<QVariant>(const QByteArray &)> decode)
{
    plistEncoder() = std::move(encode);
    plistDecoder() = std::move(decode);
}

QString Pasteboard::mimeTypeForType(const QString &type)
{
    for (const MimePair &pair : mimeTable) {
        if (*pair.type == type)
            return QLatin1String(pair.mime);
    }
    // A MIME type used as a type name stays itself.
    if (type.contains(QLatin1Char('/')) && !type.contains(QLatin1Char(' ')))
        return type;
    // Percent encoding makes the name legal and reversible: "NeXT RTFD pasteboard type" travels as
    // application/x-corvel-NeXT%20RTFD%20pasteboard%20type, and typeForMimeType() restores it.
    return OwnMimePrefix + QString::fromLatin1(QUrl::toPercentEncoding(type));
}

QString Pasteboard::typeForMimeType(const QString &mimeType)
{
    // Parameters are cut off for the table lookup, so text/html;charset=utf-8 finds
    // HTMLPboardType. An unknown MIME type is returned whole, parameters included.
    const QString base = mimeType.section(QLatin1Char(';'), 0, 0).trimmed();
    for (const MimePair &pair : mimeTable) {
        if (base == QLatin1String(pair.mime))
            return *pair.type;
    }
    if (base == QLatin1String("application/rtf"))
        return RTFPboardType;
    if (mimeType.startsWith(OwnMimePrefix))
        return QString::fromUtf8(QByteArray::fromPercentEncoding(mimeType.mid(OwnMimePrefix.size()).toLatin1()));
    return mimeType;
}

// Builds the format list offered to receivers without asking any owner for data.
QStringList Pasteboard::mimeTypes() const
{
    QStringList result;
    auto add = [&result](const QString &mime) {
        if (!result.contains(mime))
            result.append(mime);
    };
    const QStringList all = types();
    for (const QString &type : all) {
        if (type == URLPboardType) {
            // With file names also declared, their branch adds the URI list and dataForMimeType()
            // fills it from the paths.
            if (!all.contains(FilenamesPboardType))
                add(UriListMime);
            continue;
        }
        if (type == FilenamesPboardType) {
            add(UriListMime);
            continue;
        }
        if (type != StringPboardType && !readsForeign()) {
            // A property list that cannot be encoded stays in this process.
            const Item *item = find(type);
            // A promise not yet kept has kind None and passes this test, so its type is still
            // offered.
            if (item && item->kind == Item::Kind::PropertyList && !plistEncoder())
                continue;
        }
        add(mimeTypeForType(type));
    }
    return result;
}

QByteArray Pasteboard::dataForMimeType(const QString &mimeType) const
{
    if (mimeType == UriListMime) {
        QList<QUrl> urls;
        if (types().contains(FilenamesPboardType)) {
            for (const QVariant &path : propertyListForType(FilenamesPboardType).toList())
                urls.append(QUrl::fromLocalFile(path.toString()));
        } else {
            const QUrl url = URLFromPasteboard(*this);
            if (url.isValid())
                urls.append(url);
        }
        QByteArray out;
        for (const QUrl &url : urls)
            out += url.toEncoded() + "\r\n";
        return out;
    }
    const QString type = typeForMimeType(mimeType);
    // Goes through stringForType() so that a string stored as a property list leaves as plain
    // text, not as an encoded list.
    if (type == StringPboardType)
        return stringForType(StringPboardType).toUtf8();
    return dataForType(type);
}

// Accepts the [address, title] list as well as a bare string. An empty list or empty text falls
// through to the file names.
QUrl URLFromPasteboard(const Pasteboard &pasteboard)
{
    const QStringList types = pasteboard.types();
    if (types.contains(URLPboardType)) {
        const QVariant value = pasteboard.propertyListForType(URLPboardType);
        const QString text = value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList
            ? value.toList().value(0).toString()
            : value.toString();
        if (!text.isEmpty())
            return QUrl(text);
    }
    if (types.contains(FilenamesPboardType)) {
        const QVariantList paths = pasteboard.propertyListForType(FilenamesPboardType).toList();
        if (!paths.isEmpty())
            return QUrl::fromLocalFile(paths.first().toString());
    }
    return {};
}

bool writeURLToPasteboard(const QUrl &url, Pasteboard &pasteboard)
{
    return pasteboard.setPropertyListForType(QVariantList {url.toString(), QString()}, URLPboardType);
}

} // namespace platform
