/*
 * Turns the bytes of an Acta file into rows of an outline, with their fonts, faces, colours,
 * pictures and expansion. Loading goes over the bytes twice: a first walk only measures nesting,
 * so that a file nested too deep is turned away before the outline is touched, and a second makes
 * a row per record. Both passes must step over a record by the same arithmetic, or the first would
 * judge levels the second never meets. Data that ends early keeps its complete rows, tells the
 * registered reporter and still counts as loaded; a passed bound makes the load return false with
 * a reason.
 */
#include "Importing/CVOutlineActa.h"

#include "Importing/CVBigEndianReader.h"
#include "Importing/CVImportedPicture.h"
#include "Importing/CVImportedRows.h"
#include "Importing/CVMacRoman.h"
#include "Model/Attachments/CVTextAttachment.h"
#include "Model/CVColumn.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/Log.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSTextStyleAttributes.h"

#include <QColor>
#include <QCoreApplication>
#include <QPointF>

using platform::Ref;

namespace {

// Bits of the face byte, which has the same meaning in a record's header and in a style run.
// Outline is honoured in runs only, since drawing it takes the run's colour.
enum Face : quint8 { Bold = 0x01, Italic = 0x02, Underline = 0x04, Outline = 0x08, Shadow = 0x10 };
// A record of some other kind is its header alone: it still makes a row, with no topic set.
enum Kind : quint16 { TextTopic = 1, PictureTopic = 2 };

constexpr double BoldWeight = 9;
constexpr double OutlineStrokeWidth = 3;
const QPointF ShadowOffset(2, 2);
constexpr double ShadowBlurRadius = 2;

QColor shadowColour()
{
    return QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1.0f);
}

// Holds the one handler for the whole process, made on first use. It is empty until one is set, so
// callers test it before calling.
CVOutlineActa::DamagedFileReporter &reporter()
{
    static CVOutlineActa::DamagedFileReporter handler;
    return handler;
}

// Thrown when the data ends inside a record or before the closing zero level; caught in
// _loadActaDocument, which keeps the rows already complete.
struct CutShort {};
// A bound passed: the file is refused whole.
struct Refused {
    QString told;
};

// Unwraps a read that may have run past the end of the data. Use it only inside the try block of
// _loadActaDocument; the nesting walk stands outside it and tests each optional by hand.
template <class T>
T need(const std::optional<T> &value)
{
    if (!value)
        throw CutShort{};
    return *value;
}

// Scales 16-bit channels to the 0 to 1 range: 65535 gives 1.0, and 13107 gives 0.2.
QColor colourOf(quint16 red, quint16 green, quint16 blue)
{
    return QColor::fromRgbF(float(red / 65535.0), float(green / 65535.0), float(blue / 65535.0), 1.0f);
}

// The face bits a row style or a run carries; later runs override earlier
// ones, so a bit that is off takes the value away again.
void applyFace(quint8 face, const std::function<void(const QVariant &, VSStyleAttribute *)> &set)
{
    set(face & Bold ? QVariant(BoldWeight) : QVariant(), VSFontWeightStyleAttribute);
    set(face & Italic ? QVariant(true) : QVariant(), VSFontItalicStyleAttribute);
    set(face & Underline ? QVariant(QStringLiteral("single")) : QVariant(), VSUnderlineStyleStyleAttribute);
    set(face & Shadow ? QVariant(ShadowOffset) : QVariant(), VSShadowVectorStyleAttribute);
    set(face & Shadow ? QVariant(ShadowBlurRadius) : QVariant(), VSShadowBlurRadiusStyleAttribute);
    set(face & Shadow ? QVariant(shadowColour()) : QVariant(), VSShadowColorStyleAttribute);
}

} // namespace

void CVOutlineActa::setDamagedFileReporter(DamagedFileReporter handler)
{
    reporter() = std::move(handler);
}

QString CVOutlineActa::damagedFileTitle()
{
    return QCoreApplication::translate("CVOutline", "Error loading ACTA file");
}

QString CVOutlineActa::damagedFileMessage()
{
    return QCoreApplication::translate(
        "CVOutline", "There was a problem interpreting your file as ACTA data.  The resulting import is incomplete.  If "
                     "you'd like to send us your file click \"Send Feedback\" and we may be able to fix the problem in a "
                     "future release.");
}

// Gives a null string for a number outside the table; the row style then keeps the family it has.
QString CVOutlineActa::familyNameForFontNumber(int number)
{
    // The classic system's fixed family numbers.
    switch (number) {
    case 0: return QStringLiteral("Chicago");
    case 1:
    case 3: return QStringLiteral("Geneva");
    case 2: return QStringLiteral("New York");
    case 4: return QStringLiteral("Monaco");
    case 20: return QStringLiteral("Times");
    case 21: return QStringLiteral("Helvetica");
    case 22: return QStringLiteral("Courier");
    case 23: return QStringLiteral("Symbol");
    default: return QString();
    }
}

bool CVOutlineActa::loadActaDocument(CVOutline *outline, platform::FileWrapper *wrapper, QString *failureReason)
{
    if (!outline || !wrapper || !wrapper->isRegularFile())
        return false;
    outline->startQueuingNotifications();
    // The size is checked before the contents are asked for, so an oversized file is refused
    // without going through its bytes.
    if (wrapper->regularFileSize() > MaxFileBytes) {
        platform::log(QStringLiteral("Unable to read Acta file: larger than %1 bytes").arg(MaxFileBytes));
        if (failureReason)
            *failureReason = CVImportLimits::tooLargeReason();
        return false;
    }
    return _loadActaDocument(outline, wrapper->regularFileContents(), failureReason);
}

// False without a reason means the data is not of this format (it must open with the word 3);
// false with one means a bound was passed. True covers a file cut short as well.
bool CVOutlineActa::_loadActaDocument(CVOutline *outline, const QByteArray &data, QString *failureReason)
{
    const CVBigEndianReader reader(data);
    if (data.isEmpty() || reader.u16(0) != quint16(3))
        return false;
    // Nesting past the bound refuses the file before any row is made; the
    // walk stops where the records stop making sense, as the reading will.
    {
        CVImportedRows::Depths depths;
        qint64 position = 2;
        // The count keeps the walk finite. A file with more records than this is left to the
        // second pass, which counts rows itself.
        for (qint64 records = 0; records <= MaxRows; ++records) {
            const std::optional<qint16> level = reader.s16(position);
            const std::optional<quint16> kind = reader.u16(position + 2);
            // The payload length sits 18 bytes into the record: 2 for the level, then 16 into the
            // header.
            const std::optional<quint32> length = reader.u32(position + 18);
            if (!level || *level == 0 || !kind || !length)
                break;
            // Levels in the file start at 1 for top rows, depths at 0.
            if (!depths.add(*level - 1)) {
                platform::log(QStringLiteral("Unable to read Acta file: records nested deeper than %1 levels").arg(MaxDepth));
                if (failureReason)
                    *failureReason = CVImportLimits::tooDeepReason();
                return false;
            }
            // For a text record at 2 with 5 bytes of text, 20 bytes of style and nothing to skip,
            // the text is at 24, the style length at 29, the runs at 35, the skip count at 55 and
            // the next record at 57.
            position += 22; // other kinds carry no payload
            if (*kind == TextTopic) {
                position += qint64(*length);
                const std::optional<quint32> styleLength = reader.u32(position);
                if (!styleLength)
                    break;
                position += 6 + qint64(*styleLength);
            } else if (*kind == PictureTopic) {
                position += qint64(*length) + 2;
            } else {
                continue;
            }
            const std::optional<quint16> skipped = reader.u16(position);
            if (!skipped)
                break;
            position += 2 + *skipped;
        }
    }
    CVColumn *topicColumn = outline->outlineColumn();
    CVImportedRows rows(outline->rootItem(), MaxDepth, MaxRows);
    qint64 position = 2;
    CVItem *pending = nullptr;
    // Lives outside the loop and is passed by address, so that the pictures of one file draw on a
    // single allowance.
    qint64 pictureBudget = CVImportedPicture::maxPixelsPerFile();
    // Each row brings its own style: no level style may be made from the first one.
    const bool autogenerate = outline->autogenerateLevelStyles();
    // Each way out from here on has to put the saved setting back, as both the refusal and the
    // normal end do.
    outline->setAutogenerateLevelStyles(false);
    try {
        for (;;) {
            const qint16 level = need(reader.s16(position));
            if (level == 0)
                break;
            const qint64 header = position + 2;
            // This one check covers the whole 20-byte header, which is why the reads below
            // dereference without testing.
            if (!reader.contains(header, 20))
                throw CutShort{};
            const quint16 kind = *reader.u16(header);
            const qint16 fontNumber = *reader.s16(header + 4);
            const quint8 face = *reader.u8(header + 6);
            const quint16 fontSize = *reader.u16(header + 8);
            const bool expanded = *reader.u8(header + 13) != 0;
            const quint32 payloadLength = *reader.u32(header + 16);
            position = header + 20;

            if (!rows.countRows(1)) {
                platform::log(QStringLiteral("Unable to read Acta file: more than %1 rows").arg(MaxRows));
                throw Refused{CVImportLimits::tooManyRowsReason()};
            }
            if (!rows.fitsAtDepth(level - 1)) {
                platform::log(QStringLiteral("Unable to read Acta file: records nested deeper than %1 levels").arg(MaxDepth));
                throw Refused{CVImportLimits::tooDeepReason()};
            }
            const Ref<CVItem> row = outline->newItem();
            rows.addRowAtDepth(row.get(), level - 1);
            // From here until the record has been read to its end the row is provisional: if the
            // data runs out, the handler takes it out again.
            pending = row.get();

            if (kind == TextTopic) {
                VSStyle *rowStyle = row->style();
                if (fontSize != 0)
                    rowStyle->setValueForAttribute(double(fontSize), VSFontSizeStyleAttribute);
                if (const QString family = familyNameForFontNumber(fontNumber); !family.isEmpty())
                    rowStyle->setValueForAttribute(family, VSFontFamilyNameStyleAttribute);
                // Bits that are off arrive as invalid values and are skipped, so the row style
                // gets only what the face turns on. The runs further down pass them through
                // instead, to clear what an earlier run set.
                applyFace(face & (Bold | Italic | Underline | Shadow), [&](const QVariant &value, VSStyleAttribute *attribute) {
                    if (value.isValid())
                        rowStyle->setValueForAttribute(value, attribute);
                });

                const QByteArray bytes = need(reader.bytes(position, payloadLength));
                position += payloadLength;
                const quint32 styleLength = need(reader.u32(position));
                const quint16 runCount = need(reader.u16(position + 4));
                const qint64 runs = position + 6;
                // Each run takes 20 bytes. The product is made in 64 bits, and passing this check
                // lets the loop read the run fields without testing them.
                if (!reader.contains(runs, qint64(runCount) * 20))
                    throw CutShort{};

                const Ref<VSStyle> cellStyle = row->createStyleForValueInColumn(topicColumn);
                const Ref<CVTextStorage> text = platform::make<CVTextStorage>(CVMacRoman::decode(bytes), cellStyle.get());
                const qsizetype length = text->length();
                for (quint16 r = 0; r < runCount; ++r) {
                    const qint64 run = runs + qint64(r) * 20;
                    // The start is the low half of a four-byte field, read as signed; a negative
                    // one, or one at or past the end of the text, has no characters to style.
                    const qint16 first = qint16(quint16(*reader.u32(run) & 0xFFFF));
                    if (first < 0 || first >= length)
                        continue;
                    // A run has no end of its own, so it styles everything to the end of the text
                    // and the next one overrides it from its start. In 12 characters with runs at
                    // 0 and 5, the first covers all 12, then the second restyles the last 7.
                    const platform::Range range(first, length - first);
                    const auto set = [&](const QVariant &value, VSStyleAttribute *attribute) {
                        text->setValueForAttributeRange(value, attribute, range);
                    };
                    set(familyNameForFontNumber(*reader.s16(run + 8)), VSFontFamilyNameStyleAttribute);
                    // A size of zero, or one negative when read as signed, leaves the size set
                    // before in place.
                    if (const quint16 size = *reader.u16(run + 12); qint16(size) > 0)
                        set(double(size), VSFontSizeStyleAttribute);
                    const quint8 runFace = *reader.u8(run + 10);
                    applyFace(runFace, set);
                    const QColor colour = colourOf(*reader.u16(run + 14), *reader.u16(run + 16), *reader.u16(run + 18));
                    // Outlined text is a stroke in the run's colour around a transparent fill. The
                    // other branch must clear the stroke as well as set the fill, because an
                    // earlier outlined run reaches to the end of the text.
                    if (runFace & Outline) {
                        set(OutlineStrokeWidth, VSFontStrokeWidthStyleAttribute);
                        set(colour, VSFontStrokeColorStyleAttribute);
                        set(QColor(Qt::transparent), VSFontFillColorStyleAttribute);
                    } else {
                        set(QVariant(), VSFontStrokeWidthStyleAttribute);
                        set(QVariant(), VSFontStrokeColorStyleAttribute);
                        set(colour, VSFontFillColorStyleAttribute);
                    }
                }
                row->setValueForColumn(CVObjectValue(text), topicColumn);

                // Goes on from the stated style length, not from the number of runs, as the
                // nesting walk does.
                position = runs + qint64(styleLength);
                const quint16 skipped = need(reader.u16(position));
                if (!reader.contains(position + 2, skipped))
                    throw CutShort{};
                position += 2 + skipped;
            } else if (kind == PictureTopic) {
                const QByteArray picture = need(reader.bytes(position, payloadLength));
                position += payloadLength;
                const Ref<VSStyle> cellStyle = row->createStyleForValueInColumn(topicColumn);
                const Ref<CVTextStorage> topic = platform::make<CVTextStorage>(QString(), cellStyle.get());
                QString reason;
                // A picture that cannot be drawn gives a null image, not an exception, so it costs
                // the row its picture and nothing else.
                const QImage image = CVImportedPicture::drawPicture(picture, QSize(), Qt::white, &pictureBudget, &reason);
                Ref<CVTextAttachment> attachment;
                if (!image.isNull()) {
                    attachment = CVImportedPicture::createAttachment(image, outline->document());
                    if (!attachment)
                        reason = QStringLiteral("the picture could not be stored");
                }
                if (attachment) {
                    topic->appendAttributedString(
                        CVTextAttachment::attributedStringWithAttachmentItemColumn(attachment, row.get(), topicColumn));
                } else {
                    // The row stays, without its picture, and the rows after it are still read.
                    platform::log(QStringLiteral("localException: name = %1, reason = %2, userInfo = %3")
                                      .arg(QStringLiteral("CVPictureUnreadable"), reason, QStringLiteral("(null)")));
                }
                row->setValueForColumn(CVObjectValue(topic), topicColumn);
                // Two bytes between the picture and the skip count are passed over unread; the
                // nesting walk allows for them too.
                position += 2;
                const quint16 skipped = need(reader.u16(position));
                if (!reader.contains(position + 2, skipped))
                    throw CutShort{};
                position += 2 + skipped;
            }
            row->_setIsExpandedGenerateItemChangeNotification(expanded, false);
            // The record is complete, so data that ends after this point no longer takes the row
            // away.
            pending = nullptr;
        }
    } catch (const CutShort &) {
        // A record cut short gives no row: the rows before it are what the file holds.
        if (pending && pending->parent())
            pending->parent()->removeChildItem(pending);
        // Also reached with no row pending, when the data ends where the next level should be;
        // then every row stays and the damage is still reported.
        platform::log(QStringLiteral("%1: %2").arg(damagedFileTitle(), damagedFileMessage()));
        if (reporter())
            reporter()(damagedFileTitle(), damagedFileMessage());
    } catch (const Refused &refused) {
        outline->setAutogenerateLevelStyles(autogenerate);
        if (failureReason)
            *failureReason = refused.told;
        return false;
    }
    outline->setAutogenerateLevelStyles(autogenerate);
    return true;
}
