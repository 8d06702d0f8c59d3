// QuickDraw picture files as image attachments.
#include "Attachments/CVAttachmentKinds.h"
#include "Attachments/CVImageTextAttachment.h"
#include "Model/AttachmentTestDocument.h"
#include "Platform/Foundation/FileWrapper.h"
#include "support/QuickDrawPictures.h"

#include <gtest/gtest.h>

using platform::FileWrapper;
using platform::Ref;

namespace {

// With typed set, the file also carries the Macintosh type code, which can identify a picture
// whose name has no extension. The code is added to a copy of the existing attributes and set
// back, so the others are kept.
Ref<FileWrapper> pictureFile(const QByteArray &bytes, const QString &name, bool typed = false)
{
    Ref<FileWrapper> wrapper = FileWrapper::createRegularFileWithContents(bytes);
    wrapper->setPreferredFilename(name);
    if (typed) {
        QVariantMap attributes = wrapper->fileAttributes();
        attributes.insert(FileWrapper::FileHFSTypeCode, quint32(0x50494354)); // 'PICT'
        wrapper->setFileAttributes(attributes);
    }
    return wrapper;
}

// A 6-by-4 picture file: its 512-byte header, blue on the left half, red on the right.
QByteArray pictureFileContents()
{
    // Each half is two operations, a colour and then a rectangle filled with it. The second
    // rectangle starts at x = 3 and is 3 wide, so it covers columns 3 to 5.
    qdpict::Builder b(2, QRect(0, 0, 6, 4));
    b.op(0x1A).rgb(Qt::blue).op(0x31).rect(QRect(0, 0, 3, 4));
    b.op(0x1A).rgb(Qt::red).op(0x31).rect(QRect(3, 0, 3, 4));
    // The header is plain zeros, so the picture must be recognised from what follows it.
    return QByteArray(512, '\0') + b.finish();
}

} // namespace

// Goes through the general attachment factory, so it covers both the choice of the image class and
// the decoding of the picture.
TEST(PictureAttachments, QuickDrawFilesBecomeImagesByExtensionOrTypeCode)
{
    CVRegisterAttachmentKinds();
    AttachmentTestDocument document;
    // An extension counts in either case, and a type code is written between single quotes.
    for (const QString &type : {QStringLiteral("pict"), QStringLiteral("PCT"), QStringLiteral("'PICT'")})
        EXPECT_TRUE(CVImageTextAttachment::isSupportedImageFileType(type)) << type.toStdString();

    struct Case {
        const char *name;
        Ref<FileWrapper> wrapper;
        QString expectedName;
    };
    // The same picture three ways. The second has no extension and is expected to gain one; the
    // third starts straight at the picture data, as mid(512) cuts off the file header.
    const QList<Case> cases = {
        {"by extension", pictureFile(pictureFileContents(), QStringLiteral("drawing.pict")), QStringLiteral("drawing.pict")},
        {"by type code, named for it", pictureFile(pictureFileContents(), QStringLiteral("drawing"), true),
         QStringLiteral("drawing.pict")},
        {"without the file header", pictureFile(pictureFileContents().mid(512), QStringLiteral("clip.pct")),
         QStringLiteral("clip.pct")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Ref<CVTextAttachment> attachment = CVTextAttachment::createWithFileWrapperDocument(c.wrapper, &document);
        auto *image = dynamic_cast<CVImageTextAttachment *>(attachment.get());
        ASSERT_TRUE(image);
        EXPECT_EQ(image->imageSize(), QSizeF(6, 4));
        // Opposite corners, so swapped halves or a picture cut short would be noticed.
        EXPECT_EQ(image->image().pixel(0, 0), qRgb(0, 0, 255));
        EXPECT_EQ(image->image().pixel(5, 3), qRgb(255, 0, 0));
        EXPECT_EQ(image->fileWrapper()->preferredFilename(), c.expectedName);
    }
    // A picture drawn at 144 dpi keeps its pixels and is as large as its frame.
    QByteArray fine = qdpict::Builder(2, QRect(0, 0, 2, 2)).data().left(16);
    // The lengths are given explicitly because the bytes contain zeros; without them QByteArray
    // would stop at the first zero.
    fine.append(QByteArray("\xFF\xFE\x00\x00" "\x00\x90\x00\x00\x00\x90\x00\x00", 12));
    fine.append(QByteArray("\x00\x00\x00\x00\x00\x04\x00\x04" "\x00\x00\x00\x00", 12)); // source 4 by 4
    fine.append(QByteArray("\x00\x1A\xFF\xFF\x00\x00\x00\x00" "\x00\x31\x00\x00\x00\x00\x00\x04\x00\x04", 18));
    fine.append(QByteArray("\x00\xFF", 2));
    const Ref<CVTextAttachment> sharp =
        CVTextAttachment::createWithFileWrapperDocument(pictureFile(fine, QStringLiteral("sharp.pict")), &document);
    auto *sharpImage = dynamic_cast<CVImageTextAttachment *>(sharp.get());
    ASSERT_TRUE(sharpImage);
    // Size and pixels differ here: 4 pixels at 144 to the inch are 4 * 72 / 144 = 2 points.
    EXPECT_EQ(sharpImage->imageSize(), QSizeF(2, 2));
    EXPECT_EQ(sharpImage->image().size(), QSize(4, 4));

    // A damaged picture is no image: the generic kind keeps the file.
    const Ref<CVTextAttachment> cut = CVTextAttachment::createWithFileWrapperDocument(
        pictureFile(pictureFileContents().left(540), QStringLiteral("cut.pict")), &document);
    // The factory still returns an attachment, so the user's file is not lost when it cannot be
    // drawn.
    ASSERT_TRUE(cut);
    EXPECT_FALSE(dynamic_cast<CVImageTextAttachment *>(cut.get()));
    document.clearUndo();
}
