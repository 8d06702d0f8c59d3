/*
 * Reads a theme bundle in two stages. _initialize() takes only the small files needed to list the
 * theme, and fails without metadata, a localization or a preview. The large XML waits until
 * masters or an output tree are first asked for: _ensureMasterSlides() then calls load() and
 * passes the root to the subclass's loadMasterSlides(), which hands its results back through
 * addMasterSlide(). Both stages keep what they read, so later calls work from memory. Relative
 * paths of bundle items are resolved by pathForBundleItem(), which accepts only existing items
 * inside the bundle.
 */
#include "Exporting/Keynote/CVKeynoteThemeFile.h"

#include "Exporting/Keynote/CVKeynoteImages.h"
#include "Exporting/Keynote/CVKeynoteMasterSlide.h"
#include "Platform/Foundation/DataExtensions.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyListSerialization.h"
#include "Varn/Foundation/VFString.h"
#include "Varn/Foundation/VFXMLDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLocale>
#include <QRegularExpression>
#include <QStringDecoder>

using platform::Ref;

namespace {

// The user's languages, most preferred first, matched against the bundle's
// localization names ("en", "en_US", "English").
QString preferredLocalization(const QStringList &available)
{
    if (available.isEmpty())
        return QString();
    QStringList wanted;
    const QStringList ui = QLocale::system().uiLanguages();
    for (const QString &language : ui) {
        QString name = language;
        name.replace(QLatin1Char('-'), QLatin1Char('_'));
        // Each language adds three spellings before the next one gets its turn: "de-DE" gives
        // "de_DE", "de" and then "German".
        wanted << name << name.section(QLatin1Char('_'), 0, 0);
        const QLocale locale(language);
        wanted << QLocale::languageToString(locale.language());
    }
    wanted << QStringLiteral("English") << QStringLiteral("en");
    // The wanted names form the outer loop so that the user's order decides, not the order of the
    // files. The bundle's own spelling is returned because file names are built from it.
    for (const QString &name : wanted)
        for (const QString &candidate : available)
            if (candidate.compare(name, Qt::CaseInsensitive) == 0)
                return candidate;
    // With no match at all the alphabetically first localization is used, so a bundle that has one
    // is never refused for its language.
    QStringList sorted = available;
    sorted.sort();
    return sorted.first();
}

QString decodeText(const QByteArray &data)
{
    // A byte order mark selects the encoding and is dropped by the decoder; text without one is
    // read as UTF-8.
    if (data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF") || data.startsWith("\xEF\xBB\xBF")) {
        auto encoding = QStringConverter::encodingForData(data);
        QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8));
        return decoder.decode(data);
    }
    return QString::fromUtf8(data);
}

// An unreadable or oversized file gives an invalid variant, which callers reject with the same
// dictionary test as wrong content.
QVariant readPropertyList(const QString &path)
{
    const std::optional<QByteArray> data = CVKeynoteThemeFile::readSmallFile(path);
    if (!data)
        return QVariant();
    return platform::PropertyListSerialization::propertyListWithData(*data);
}

} // namespace

CVKeynoteThemeFile::CVKeynoteThemeFile(CVKeynoteThemeLocation *location, const QString &path)
    : m_location(location), m_locationIdentifier(location ? location->identifier() : QString()), m_path(path)
{
}

CVKeynoteThemeFile::~CVKeynoteThemeFile() = default;

std::optional<QByteArray> CVKeynoteThemeFile::readSmallFile(const QString &path, qint64 limit)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > limit)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Asking for one byte more than the limit reveals a file that grew after the size check: with
    // a limit of 100, getting 101 bytes means it is too large.
    QByteArray data = file.read(limit + 1);
    if (data.size() > limit)
        return std::nullopt;
    return data;
}

QImage CVKeynoteThemeFile::readImageFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > MaximumImageFileBytes)
        return QImage();
    QImageReader reader(path);
    // The content decides the format, so a file whose extension does not fit its data can still
    // load.
    reader.setDecideFormatFromContent(true);
    // A small file may still claim a huge picture.
    const QSize size = reader.size();
    // The product is taken in 64 bits because two int dimensions can overflow an int. Up to 8192 *
    // 8192 = 67,108,864 pixels are accepted, in any shape; a format that reports no size goes
    // straight to reading.
    if (size.isValid() && qint64(size.width()) * size.height() > qint64(8192) * 8192)
        return QImage();
    return reader.read();
}

bool CVKeynoteThemeFile::_initialize()
{
    const QFileInfo bundle(m_path);
    const QString baseName = bundle.completeBaseName();
    // "10_Gradient_800x600" gives sort order 10 and identifier "Gradient". The last part is
    // matched but not used, since the size comes from the metadata; bundles that differ only there
    // share an identifier.
    static const QRegularExpression pattern(QStringLiteral("^([0-9]+)_([^_]+)_[0-9x]+$"));
    const QRegularExpressionMatch match = pattern.match(baseName);
    if (match.hasMatch()) {
        m_sortOrdering = match.captured(1).toUInt();
        m_identifier = match.captured(2);
    } else {
        // Any other name still makes a theme: it gets order 0, and its cleaned absolute path keeps
        // the identifier distinct from those of other bundles.
        m_sortOrdering = 0;
        m_identifier = QDir::cleanPath(bundle.absoluteFilePath());
    }

    const QDir dir(m_path);
    const QVariant metadata = readPropertyList(dir.filePath(QStringLiteral("themeMetaData")));
    if (!platform::PropertyListDictionary::isDictionary(metadata)) {
        platform::log(QStringLiteral("Unable to read theme metadata at '%1'").arg(dir.filePath(QStringLiteral("themeMetaData"))));
        return false;
    }
    const platform::PropertyListDictionary dictionary = platform::PropertyListDictionary::fromVariant(metadata);
    // Both dimensions must be present, as the size is part of how a theme is stored and found
    // again.
    if (!dictionary.contains(QStringLiteral("width"))) {
        platform::log(QStringLiteral("No 'width' key specified in theme metadata at '%1'")
                          .arg(dir.filePath(QStringLiteral("themeMetaData"))));
        return false;
    }
    if (!dictionary.contains(QStringLiteral("height"))) {
        platform::log(QStringLiteral("No 'height' key specified in theme metadata at '%1'")
                          .arg(dir.filePath(QStringLiteral("themeMetaData"))));
        return false;
    }
    m_size = QSizeF(double(dictionary.value(QStringLiteral("width")).toLongLong()),
                    double(dictionary.value(QStringLiteral("height")).toLongLong()));

    QStringList localizations;
    // The "*.name" files define which localizations exist: "en.name" stands for "en". The chosen
    // one then prefixes the other localized files.
    const QFileInfoList nameFiles =
        dir.entryInfoList({QStringLiteral("*.name")}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo &info : nameFiles)
        localizations.append(info.completeBaseName());
    m_language = preferredLocalization(localizations);
    if (m_language.isEmpty()) {
        platform::log(QStringLiteral("No localizations found in '%1'").arg(m_path));
        return false;
    }

    const std::optional<QByteArray> nameData = readSmallFile(dir.filePath(m_language + QStringLiteral(".name")));
    // A missing or blank name is not an error; the bundle's base name is shown instead.
    m_displayName = nameData ? VFString::stringByRemovingSurroundingWhitespace(decodeText(*nameData)) : QString();
    if (m_displayName.isEmpty())
        m_displayName = baseName;

    // The localized preview is tried before the common one. Unlike the name, a preview is
    // required, and the theme is refused without it.
    m_previewImage = readImageFile(dir.filePath(m_language + QStringLiteral(".preview.tiff")));
    if (m_previewImage.isNull())
        m_previewImage = readImageFile(dir.filePath(QStringLiteral("preview.tiff")));
    if (m_previewImage.isNull()) {
        platform::log(QStringLiteral("Unable to read preview from theme '%1'").arg(m_path));
        return false;
    }
    return true;
}

// Reads the names for the language _initialize() chose, so it must run after that. A missing or
// malformed file leaves an empty map, which is kept too, so the file is not tried again. Values
// that are not strings are skipped.
const QHash<QString, QString> &CVKeynoteThemeFile::masterSlideNameLocalizations()
{
    if (!m_masterSlideNameLocalizations) {
        QHash<QString, QString> names;
        const QVariant list = readPropertyList(QDir(m_path).filePath(m_language + QStringLiteral(".masterNames")));
        if (platform::PropertyListDictionary::isDictionary(list)) {
            const platform::PropertyListDictionary dictionary = platform::PropertyListDictionary::fromVariant(list);
            for (const QString &key : dictionary.keys())
                if (const QVariant value = dictionary.value(key); value.typeId() == QMetaType::QString)
                    names.insert(key, value.toString());
        }
        m_masterSlideNameLocalizations = names;
    }
    return *m_masterSlideNameLocalizations;
}

void CVKeynoteThemeFile::load()
{
    QString error;
    m_bundleWrapper = platform::FileWrapper::createWithPath(m_path, &error);
    platform::FileWrapper *entry = nullptr;
    if (m_bundleWrapper && m_bundleWrapper->isDirectory())
        entry = m_bundleWrapper->fileWrappers().value(xmlFileName()).get();
    if (!entry || !entry->isRegularFile()) {
        platform::log(QStringLiteral("Couldn't find '%1' in keynote wrapper.").arg(xmlFileName()));
        return;
    }
    QByteArray contents;
    // An entry above the limit is not read, and contents stays empty.
    if (entry->regularFileSize() <= MaximumXMLBytes)
        contents = entry->regularFileContents();
    // The bytes decide, not the file name, so plain XML under a compressed name loads as well. The
    // limit also applies to the inflated data, because a small entry can expand enormously. If
    // inflating fails, the bytes go to the parser as they are.
    if (platform::mightBeCompressed(contents)) {
        QString reason;
        if (std::optional<QByteArray> inflated = platform::decompressedData(contents, MaximumXMLBytes, &reason))
            contents = *inflated;
    }
    try {
        const Ref<VFXMLDocument> document = platform::make<VFXMLDocument>(contents, loadingWhitespaceBehavior());
        m_rootElement = document->rootElement();
    } catch (const platform::Exception &) {
        // A parse error is turned into a null root, which the rest of the class takes as "nothing
        // loaded".
        m_rootElement = nullptr;
    }
    // Only a missing root stops the loading; a root with another name is logged but kept and still
    // passed on to loadMasterSlides().
    if (!m_rootElement)
        platform::log(QStringLiteral("Error: Couldn't load '%1' from '%2'").arg(xmlFileName(), m_path));
    else if (m_rootElement->name() != rootElementName())
        platform::log(QStringLiteral("Error: Root element of '%1' is '%2' in '%3'")
                          .arg(xmlFileName(), m_rootElement->name(), m_path));
}

void CVKeynoteThemeFile::_ensureMasterSlides()
{
    if (m_masterSlides)
        return;
    // The list is created before loading, which marks the work as done: a failed load is not
    // repeated on every call, and a call back into masterSlides() during loading does not start it
    // again.
    m_masterSlides.emplace();
    load();
    if (m_rootElement)
        loadMasterSlides(m_rootElement.get());
    if (m_masterSlides->isEmpty())
        platform::log(QStringLiteral("Zero master slides loaded from '%1'").arg(m_path));
}

QList<Ref<CVKeynoteMasterSlide>> CVKeynoteThemeFile::masterSlides()
{
    _ensureMasterSlides();
    return *m_masterSlides;
}

CVKeynoteMasterSlide *CVKeynoteThemeFile::masterSlideWithIdentifier(const QString &identifier)
{
    _ensureMasterSlides();
    // Searching from the back makes the last master added win among equal identifiers.
    for (qsizetype i = m_masterSlides->size() - 1; i >= 0; --i)
        if (m_masterSlides->at(i)->identifier() == identifier)
            return m_masterSlides->at(i).get();
    return nullptr;
}

void CVKeynoteThemeFile::addMasterSlide(CVKeynoteMasterSlide *masterSlide)
{
    // An existing list counts as loaded for _ensureMasterSlides(), so a master added before that
    // has run would keep the XML from being read.
    if (!m_masterSlides)
        m_masterSlides.emplace();
    if (masterSlide)
        m_masterSlides->append(Ref<CVKeynoteMasterSlide>(masterSlide));
}

Ref<VFXMLElement> CVKeynoteThemeFile::createOutputElement()
{
    // Loading the masters is also what fills the root element. The copy is deep so that the tree
    // kept here can serve further exports.
    _ensureMasterSlides();
    if (!m_rootElement)
        return nullptr;
    return m_rootElement->deepCopyWithName(outputRootElementName());
}

QString CVKeynoteThemeFile::pathForBundleItem(const QString &relativePath) const
{
    if (relativePath.isEmpty() || QDir::isAbsolutePath(relativePath) || relativePath.contains(QChar(0)))
        return QString();
    // Cleaning resolves inner steps first, so "a/../../b" becomes "../b" and is refused, while
    // "a/../b" becomes "b" and may pass. The slash in the test keeps a name such as "..b" allowed.
    const QString cleaned = QDir::cleanPath(relativePath);
    if (cleaned == QLatin1String("..") || cleaned.startsWith(QLatin1String("../")) || cleaned == QLatin1String("."))
        return QString();
    const QString path = QDir(m_path).filePath(cleaned);
    // A link inside the bundle must not lead out of it either.
    const QString canonicalBundle = QFileInfo(m_path).canonicalFilePath();
    // The canonical path has links resolved and is empty for an item that does not exist, so such
    // items are refused too. The slash in the comparison keeps "/t/AB/x" from passing as part of
    // the bundle "/t/A".
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonicalBundle.isEmpty() || canonical.isEmpty()
        || !canonical.startsWith(canonicalBundle + QLatin1Char('/')))
        return QString();
    return path;
}

QImage CVKeynoteThemeFile::imageForBundleItem(const QString &relativePath) const
{
    const QString path = pathForBundleItem(relativePath);
    return path.isEmpty() ? QImage() : readImageFile(path);
}

QImage CVKeynoteThemeFile::masterSlideThumbnailForBundleItem(const QString &relativePath,
                                                             const QString &masterSlideName) const
{
    const QImage image = imageForBundleItem(relativePath);
    // A missing thumbnail is logged and given back as a null image; the master slide itself can
    // still be used.
    if (image.isNull()) {
        platform::log(QStringLiteral("Unable to load thumbnail image from '%1' for master slide '%2'")
                          .arg(QDir(m_path).filePath(relativePath), masterSlideName));
        return QImage();
    }
    // The frame goes on first so that the shadow surrounds the framed picture. A 120 by 90
    // thumbnail keeps its size with the frame and ends up 124 by 94 with the shadow.
    return CVKeynoteCreateShadowedImage(CVKeynoteCreateImageByAddingWhiteBorder(image, 1));
}
