/*
 * Rebuilds an outline from a big-endian binary file in which a header points to a table of topics
 * and a table of comments, and both point to blocks of escaped text. loadMOREDocument checks the
 * wrapper and its size, then _loadMOREDocument checks the tables, reads the comments, tests the
 * nesting and makes one row or cloned subtree per usable topic record, in file order. Text goes
 * through textBlock to the escape parser, which collects a plain string with runs and pictures and
 * applies them at the end. Damage found on the way is thrown as Damaged and caught in
 * _loadMOREDocument. One picture budget is shared by the texts of a file.
 */
#include "Importing/CVOutlineMORE.h"

#include "Importing/CVBigEndianReader.h"
#include "Importing/CVImportedPicture.h"
#include "Importing/CVImportedRows.h"
#include "Importing/CVMacRoman.h"
#include "Model/Attachments/CVTextAttachment.h"
#include "Model/CVColumn.h"
#include "Model/CVEditorState.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Text/AttributeNames.h"
#include "Varn/Style/VSTextStyleAttributes.h"

#include <QColor>
#include <QSize>

#include <cstdlib>

#include <vector>

using platform::Ref;

namespace {

constexpr quint32 MORESignature = 0x4D4F5233; // 'MOR3'
constexpr char ESC = 27;

// Bits of the second 16-bit word of a topic record. Bits not listed here are ignored.
enum TopicFlag : quint16 {
    Expanded = 0x0001,
    CanBeCloned = 0x0010,
    IsClone = 0x0020,
    HasComment = 0x0080,
};

// Thrown by textBlock and _loadMOREDocument, and caught at the end of the latter: reason goes to
// the log, told to the caller's failureReason. A throw that gives only a reason leaves told empty.
struct Damaged {
    QString reason;
    QString told = {}; // what the person opening the file reads, for a passed bound
};

void logDamaged(const QString &reason)
{
    platform::log(QStringLiteral("Unable to read MORE file: %1").arg(reason));
}

// One stretch of text and the formatting the commands left for it.
struct Run {
    // Start and length count characters of the decoded string, not bytes of the file, since
    // commands take up bytes but leave no text.
    qsizetype start;
    qsizetype length;
    // Size and colour are empty while no command is in force, so that the base style keeps showing
    // through.
    std::optional<double> size;
    std::optional<QColor> colour;
    int superscript;
};

// The text block at offset: its length and escaped bytes.
Ref<CVTextStorage> textBlock(const CVBigEndianReader &reader, qint64 offset, VSStyle *style, CVDocumentInterface *document,
                             qint64 *pictureBudget)
{
    // The length does not count its own four bytes: a block at 100 with length 20 has its text in
    // bytes 104 to 123. Text is passed on as a pointer into the reader's data, so that data must
    // outlive the call.
    const std::optional<quint32> length = reader.u32(offset);
    if (!length || !reader.contains(offset + 4, *length))
        throw Damaged{QStringLiteral("a text block at %1 reaches past the end of the file").arg(offset)};
    return CVOutlineMORE::_createTextStorageFromMOREEscapedString(reader.data().constData() + offset + 4, *length, style,
                                                                  document, pictureBudget);
}

// A picture command: its frame and the picture drawn into an image of the
// frame's size, as an attachment of the document; null (logged) when the
// picture does not read.
Ref<CVTextAttachment> pictureAttachment(const CVBigEndianReader &command, CVDocumentInterface *document,
                                        qint64 *pictureBudget)
{
    // Stands as the error only if a frame field is missing; drawPicture gets the same string to
    // report its own failure.
    QString error = QStringLiteral("the picture command is too short for its frame");
    // Offsets count from the ESC byte: two command bytes and a four-byte length come first, the
    // frame fills bytes 8 to 15, and the picture data starts at 16.
    const std::optional<qint16> top = command.s16(8), left = command.s16(10), bottom = command.s16(12),
                                right = command.s16(14);
    if (top && left && bottom && right) {
        // The absolute difference accepts corners in either order: left 10, right 110, top 70 and
        // bottom 20 give 100 by 50. The 16-bit values are subtracted as int, so they cannot
        // overflow.
        const QSize size(std::abs(*right - *left), std::abs(*bottom - *top));
        const QImage image = CVImportedPicture::drawPicture(command.data().mid(16), size, Qt::transparent, pictureBudget,
                                                             &error);
        if (!image.isNull()) {
            if (Ref<CVTextAttachment> attachment = CVImportedPicture::createAttachment(image, document))
                return attachment;
            error = QStringLiteral("the picture could not be stored");
        }
    }
    platform::log(QStringLiteral("Unable to read image from MORE file, localException: %1").arg(error));
    return {};
}

} // namespace

Ref<CVTextStorage> CVOutlineMORE::_createTextStorageFromMOREEscapedString(const char *bytes, qsizetype length,
                                                                           VSStyle *style, CVDocumentInterface *document,
                                                                           qint64 *pictureBudget)
{
    const double baseSize = style ? style->valueForAttribute(VSFontSizeStyleAttribute).toDouble() : 12.0;
    // Sizes and colours are stacks whose first entry is the base and is not popped, so back() is
    // valid throughout. More than one entry means that a command is in force.
    std::vector<double> sizes{baseSize};
    std::vector<QColor> colours{style ? style->valueForAttribute(VSFontFillColorStyleAttribute).value<QColor>() : QColor()};
    int superscript = 0;
    QString string;
    std::vector<Run> runs;
    std::vector<std::pair<qsizetype, Ref<CVTextAttachment>>> pictures;
    // Adds text and records a run with the formatting current at this moment. Each later command
    // therefore affects only the text appended after it.
    const auto append = [&](const QString &text) {
        if (text.isEmpty())
            return;
        Run run{string.size(), text.size(), std::nullopt, std::nullopt, superscript};
        if (sizes.size() > 1)
            run.size = sizes.back();
        if (colours.size() > 1)
            run.colour = colours.back();
        string += text;
        runs.push_back(run);
    };
    // Wraps the caller's bytes without copying them, so they must stay valid until this method
    // returns.
    const QByteArray data = QByteArray::fromRawData(bytes, length);
    const CVBigEndianReader reader(data);
    qsizetype position = 0;
    while (position < length) {
        const qsizetype escape = data.indexOf(ESC, position);
        const qsizetype end = escape < 0 ? length : escape;
        append(CVMacRoman::decode(bytes + position, end - position));
        if (escape < 0)
            break;
        const std::optional<quint8> command = reader.u8(escape + 1);
        if (!command)
            break; // a lone ESC at the end
        // Size counts the whole command, including ESC and the command byte. Commands that set no
        // other size are skipped as two bytes.
        qint64 size = 2;
        switch (*command) {
        case 9:
            append(QStringLiteral("\t"));
            break;
        case 13:
            append(QStringLiteral("\n"));
            break;
        case '1':
            size = 6;
            // A size of zero points pushes nothing, and a command cut off by the end of the text
            // fails the size check after the switch.
            if (const std::optional<quint16> points = reader.u16(escape + 2); points && *points != 0)
                sizes.push_back(*points);
            break;
        // Returns to the size before the last push: after 18 and then 24, one '.' brings back 18,
        // and a second the base size. With only the base left it does nothing.
        case '.':
            if (sizes.size() > 1)
                sizes.pop_back();
            break;
        case '8': {
            const std::optional<quint16> commandLength = reader.u16(escape + 2);
            // A missing length becomes 0, which the check after the switch takes as the end of the
            // text.
            size = commandLength ? *commandLength : 0;
            const std::optional<quint16> red = reader.u16(escape + 4), green = reader.u16(escape + 6),
                                         blue = reader.u16(escape + 8);
            // Ten bytes are the two command bytes, the two-byte length and three two-byte
            // components. Each component is scaled from 0 to 65535 onto 0 to 1.
            if (size >= 10 && red && green && blue)
                colours.push_back(QColor::fromRgbF(float(*red / 65535.0), float(*green / 65535.0),
                                                   float(*blue / 65535.0), 1.0f));
            break;
        }
        case '/':
            if (colours.size() > 1)
                colours.pop_back();
            break;
        // Superscript is a single state and not a stack: 'a' returns to the baseline whatever came
        // before it.
        case 'A':
            superscript = 1;
            break;
        case 'L':
            superscript = -1;
            break;
        case 'a':
            superscript = 0;
            break;
        case 0xF9: {
            const std::optional<quint32> commandLength = reader.u32(escape + 2);
            size = commandLength ? qint64(*commandLength) : 0;
            // The length is tested here as well as after the switch, because the command is cut
            // out of the data before that later check runs.
            if (size > 14 && size <= length - escape) {
                const QByteArray command = data.mid(escape, size);
                if (Ref<CVTextAttachment> attachment =
                        pictureAttachment(CVBigEndianReader(command), document, pictureBudget)) {
                    // A placeholder holds the picture's place, so that later runs get the right
                    // positions. It goes through append to take on the current formatting, and is
                    // swapped for the attachment once the text exists.
                    append(QString(QChar(platform::AttachmentCharacter)));
                    pictures.emplace_back(string.size() - 1, attachment);
                }
            }
            break;
        }
        default:
            // These commands are stepped over without effect: the first group has a fixed size of
            // six bytes, the second carries its own 16-bit length.
            if (*command == '0' || (*command >= '2' && *command <= '7')) {
                size = 6;
            } else if ((*command >= '9' && *command <= '?') || (*command >= 0x78 && *command <= 0x7F)) {
                const std::optional<quint16> commandLength = reader.u16(escape + 2);
                size = commandLength ? *commandLength : 0;
            }
            break;
        }
        // A command whose size cannot be right (shorter than its own two
        // bytes, or past the text) ends the text: nothing after it reads sensibly.
        if (size < 2 || size > length - escape)
            break;
        // Size is at least 2 here, so each pass moves forward and the loop ends.
        position = escape + size;
    }

    Ref<CVTextStorage> text = platform::make<CVTextStorage>(string, style);
    // Attributes wait until now because the ranges refer to the finished string. Pictures come
    // after the runs, since each takes over the attributes already set at its position.
    for (const Run &run : runs) {
        const platform::Range range(run.start, run.length);
        if (run.size)
            text->setValueForAttributeRange(*run.size, VSFontSizeStyleAttribute, range);
        if (run.colour)
            text->setValueForAttributeRange(*run.colour, VSFontFillColorStyleAttribute, range);
        if (run.superscript != 0)
            text->setValueForAttributeRange(run.superscript, VSBaselineSuperscriptStyleAttribute, range);
    }
    for (const auto &[index, attachment] : pictures)
        text->replaceCharactersInRangeWithAttributedString(
            platform::Range(index, 1),
            CVTextAttachment::attributedStringWithAttachmentAttributes(attachment, text->attributesAtIndex(index)));
    return text;
}

bool CVOutlineMORE::loadMOREDocument(CVOutline *outline, platform::FileWrapper *wrapper, QString *failureReason)
{
    if (!outline || !wrapper)
        return false;
    // Queuing starts ahead of the file checks, so it is already on when a file is refused below.
    outline->startQueuingNotifications();
    if (!wrapper->isRegularFile()) {
        logDamaged(QStringLiteral("not a file"));
        return false;
    }
    // The size is tested before the contents are fetched, so an oversized file is not parsed.
    if (wrapper->regularFileSize() > MaxFileBytes) {
        logDamaged(QStringLiteral("larger than %1 bytes").arg(MaxFileBytes));
        if (failureReason)
            *failureReason = CVImportLimits::tooLargeReason();
        return false;
    }
    return _loadMOREDocument(outline, wrapper->regularFileContents(), failureReason);
}

bool CVOutlineMORE::_loadMOREDocument(CVOutline *outline, const QByteArray &data, QString *failureReason)
{
    const CVBigEndianReader reader(data);
    // The signature follows two bytes that are not examined. A file too short to hold it fails the
    // comparison as well; either way the method returns without a log line or a reason.
    if (reader.u32(2) != MORESignature)
        return false;
    try {
        const std::optional<quint32> topicOffset = reader.u32(32), topicLength = reader.u32(36),
                                     commentOffset = reader.u32(40), commentLength = reader.u32(44);
        if (!topicOffset || !topicLength || !commentOffset || !commentLength)
            throw Damaged{QStringLiteral("the header is cut short")};
        // Lengths are in bytes, with 10 per topic and 8 per comment. An incomplete record at the
        // end is dropped: a topic table of 25 bytes gives 2 topics.
        const qint64 topicCount = *topicLength / 10, commentCount = *commentLength / 8;
        // The two table checks are what allow the loops below to dereference the reader's results
        // without testing them.
        if (!reader.contains(*topicOffset, topicCount * 10))
            throw Damaged{QStringLiteral("the topic table reaches past the end of the file")};
        if (!reader.contains(*commentOffset, commentCount * 8))
            throw Damaged{QStringLiteral("the comment table reaches past the end of the file")};

        CVColumn *noteColumn = outline->noteColumn();
        CVColumn *topicColumn = outline->outlineColumn();
        // Shared by all texts of the file; comments are read first, so their pictures draw on it
        // before those of the topics.
        qint64 pictureBudget = CVImportedPicture::maxPixelsPerFile();
        QList<Ref<CVTextStorage>> comments;
        for (qint64 i = 0; i < commentCount; ++i) {
            const qint32 offset = *reader.s32(*commentOffset + i * 8);
            // Skipped entries take no place in the list: offsets 0, 200 and 300 make the text at
            // 200 comment 0. A block of length zero does take a place, as an empty text.
            if (offset <= 0)
                continue;
            if (reader.u32(offset) == 0u)
                comments.append(platform::make<CVTextStorage>(QString(), noteColumn ? noteColumn->style() : nullptr));
            else
                comments.append(textBlock(reader, offset, noteColumn ? noteColumn->style() : nullptr, outline->document(),
                                          &pictureBudget));
        }

        // Nesting past the bound refuses the file before any row is made.
        CVImportedRows::Depths depths;
        // Negative levels are left out because they make no row. Cloned subtrees are not measured
        // here, so their depth is checked when each clone is made.
        for (qint64 i = 0; i < topicCount; ++i)
            if (const qint16 level = *reader.s16(*topicOffset + i * 10); level >= 0 && !depths.add(level))
                throw Damaged{QStringLiteral("topics nested deeper than %1 levels").arg(MaxDepth),
                              CVImportLimits::tooDeepReason()};

        CVImportedRows rows(outline->rootItem(), MaxDepth, MaxRows);
        // Clone records name their original by its 1-based place in this list, which takes flagged
        // topics in file order and no clones. A clone can thus refer only to an earlier topic.
        QList<CVItem *> cloneable;
        qsizetype commentIndex = 0;
        qsizetype clonedRows = 0;
        for (qint64 i = 0; i < topicCount; ++i) {
            const qint64 record = *topicOffset + i * 10;
            const qint16 level = *reader.s16(record);
            const quint16 flags = *reader.u16(record + 2);
            const quint32 value = *reader.u32(record + 4);
            // A topic with a negative level makes no row, but its comment must still be passed
            // over, or each later comment would land on the wrong row.
            if (level < 0) {
                if (flags & HasComment)
                    ++commentIndex;
                continue;
            }
            Ref<CVItem> row;
            // The meaning of value depends on this flag: the number of the original for a clone,
            // the offset of a text block for any other topic.
            if (flags & IsClone) {
                if (value < 1 || value > quint32(cloneable.size())) {
                    platform::log(QStringLiteral("Unable to read MORE file: clone of topic %1, of which there are %2; skipped.")
                                      .arg(value)
                                      .arg(cloneable.size()));
                    continue;
                }
                CVItem *original = cloneable.at(value - 1);
                // Rows are counted before the copy is made, so a subtree over budget is never
                // built. Cloning a row into itself again and again would add 1, 2, 4 and so on: 12
                // such clones make 4095 rows and the 13th brings 8191, past the budget.
                clonedRows += original->recursiveChildrenCount() + 1;
                if (clonedRows > MaxClonedRows)
                    throw Damaged{QStringLiteral("clones make more than %1 rows").arg(MaxClonedRows)};
                if (!rows.countRows(original->recursiveChildrenCount() + 1))
                    throw Damaged{QStringLiteral("more than %1 rows").arg(MaxRows), CVImportLimits::tooManyRowsReason()};
                // Tests the depth of the deepest copied row, not just the clone's own: landing at
                // 2 with a maximumDepth of 3 counts as 2 + 1 + 3 = 6.
                if (!rows.fitsAtDepth(level) ||
                    rows.clampedDepth(level) + 1 + original->maximumDepth(0) > CVImportLimits::MaxDepth)
                    throw Damaged{QStringLiteral("topics nested deeper than %1 levels").arg(MaxDepth),
                                  CVImportLimits::tooDeepReason()};
                // The copy shows the original as it stands now; rows added under the original
                // later do not appear in it.
                row = CVCreateCopyOfItem(original);
                if (!row)
                    continue;
            } else {
                if (!rows.countRows(1))
                    throw Damaged{QStringLiteral("more than %1 rows").arg(MaxRows), CVImportLimits::tooManyRowsReason()};
                if (!rows.fitsAtDepth(level))
                    throw Damaged{QStringLiteral("topics nested deeper than %1 levels").arg(MaxDepth),
                                  CVImportLimits::tooDeepReason()};
                row = outline->newItem();
                // Placed first, and its text on the base the native reader gives: a row
                // without parent, or a cell style of its own, makes the row's styles at once.
                rows.addRowAtDepth(row.get(), level);
                const Ref<VSStyle> style = row->baseStyleForTextInColumn(topicColumn);
                row->setValueForColumn(
                    CVObjectValue(textBlock(reader, value, style.get(), outline->document(), &pictureBudget)),
                    topicColumn);
                row->_setIsExpandedGenerateItemChangeNotification(flags & Expanded, false);
                // Comments are matched by order alone: the third flagged topic gets comment 2. The
                // index moves on even without a note column, which keeps the count in step.
                if (flags & HasComment) {
                    if (commentIndex < comments.size()) {
                        if (noteColumn)
                            row->setValueForColumn(CVObjectValue(comments.at(commentIndex)), noteColumn);
                        ++commentIndex;
                    } else {
                        platform::log(QStringLiteral(
                            "Warning: more items marked as having comments than available outline comments."));
                    }
                }
                // Added only once the row is placed and filled, since a later clone copies it
                // through this pointer.
                if (flags & CanBeCloned)
                    cloneable.append(row.get());
                continue;
            }
            rows.addRowAtDepth(row.get(), level);
        }
    } catch (const Damaged &damaged) {
        logDamaged(damaged.reason);
        // Overwrites the caller's string for plain damage too, leaving it empty when no message
        // was given.
        if (failureReason)
            *failureReason = damaged.told;
        return false;
    }
    outline->editorState()->setIsStatusVisible(false);
    return true;
}
