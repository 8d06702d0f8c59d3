/*
 * Follows what is dropped on a colour well into the well, on to its action target and, for
 * patterns, through a style inspector into a style and back. Each drop goes through DropWell,
 * which joins the accept and take steps, and ActionTarget counts the actions that result. Refused
 * drops must leave both the colour and the count alone. Some checks change settings that hold for
 * the whole process, namely the image reader's limit and the well factory, and put them back at
 * the end.
 */
#include "Editing/CVColorWell.h"
#include "Platform/AppKit/Responder.h"
#include "Platform/Text/PatternColor.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSTextStyleAttributes.h"
#include "Varn/StyleView/VSSectionedSimpleStyleInspector.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

namespace {

// Counts each "colorChosen:" it is sent. The handler captures `this`, so it must not be called
// once the target is gone.
class ActionTarget : public QObject, public platform::Responder {
public:
    ActionTarget()
    {
        addActionHandler(QStringLiteral("colorChosen:"), [this](QObject *) { ++count; });
    }
    int count = 0;
};

// What a drop does: the well's own answers to the drag and to the drop.
class DropWell : public CVColorWell {
public:
    // The data is taken only if it was accepted first, so false can come from either step.
    bool drop(const QMimeData *data) { return canAcceptMimeData(data) && takeMimeData(data); }
};

// A red well wired to a counting target. The colour is set before the target and action, so this
// setup cannot add to the count.
struct Well {
    DropWell well;
    ActionTarget target;
    Well()
    {
        well.setColor(Qt::red);
        well.setTarget(&target);
        well.setAction(QStringLiteral("colorChosen:"));
    }
    bool drop(QMimeData *data) { return well.drop(data); }
};

// The caller owns the returned data; the tests put it in a unique_ptr at once.
QMimeData *filesData(const QStringList &paths)
{
    auto *data = new QMimeData;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    data->setUrls(urls);
    return data;
}

// The file is closed when the QFile goes out of scope on return, so the bytes are written out by
// the time the caller uses the path.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile file(dir.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return file.fileName();
}

// QImage picks the format from the file name's suffix, so the name must end in one it can write.
QString writeImage(const QTemporaryDir &dir, const QString &name, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const QString path = dir.filePath(name);
    image.save(path);
    return path;
}

// The least inspector pane: no controls of its own.
class BareInspector : public VSSectionedSimpleStyleInspector {
public:
    QString inspectorName() const override { return QStringLiteral("Bare"); }

protected:
    void loadView(QWidget *) override {}
};

} // namespace

TEST(ColorWell, ADroppedImageFileBecomesAPatternAndSendsTheActionOnce)
{
    QTemporaryDir dir;
    Well w;
    const QString text = writeFile(dir, QStringLiteral("notes.txt"), "plain words");
    const QString image = writeImage(dir, QStringLiteral("tile.png"), QSize(8, 8));
    // The text file comes first, so the well has to look past it to find the image.
    std::unique_ptr<QMimeData> data(filesData({text, image}));
    EXPECT_TRUE(CVColorWell::isImageDrag(data.get()));
    EXPECT_TRUE(w.drop(data.get()));
    EXPECT_TRUE(w.well.isPatternColor());
    EXPECT_EQ(w.well.brush().textureImage().size(), QSize(8, 8));
    // Two files were dropped, but one drop sends one action.
    EXPECT_EQ(w.target.count, 1);

    // Image data on the drag does the same.
    std::unique_ptr<QMimeData> imageData(new QMimeData);
    QImage tile(4, 4, QImage::Format_RGB32);
    tile.fill(Qt::green);
    imageData->setImageData(tile);
    EXPECT_TRUE(w.drop(imageData.get()));
    EXPECT_EQ(w.well.brush().textureImage().size(), QSize(4, 4));
    // A running total: one action from the file and one from the image data.
    EXPECT_EQ(w.target.count, 2);
}

TEST(ColorWell, ColoursGoToTheBaseWellAndBadFilesAreRefused)
{
    QTemporaryDir dir;
    Well w;
    std::unique_ptr<QMimeData> colour(new QMimeData);
    colour->setColorData(QColor(Qt::yellow));
    EXPECT_TRUE(w.drop(colour.get()));
    EXPECT_EQ(w.well.color(), QColor(Qt::yellow));
    EXPECT_FALSE(w.well.isPatternColor());
    EXPECT_EQ(w.target.count, 1);

    // A PNG cut short reads as an image file but does not decode; a large one passes the reader's limit.
    QFile whole(writeImage(dir, QStringLiteral("whole.png"), QSize(64, 64)));
    whole.open(QIODevice::ReadOnly);
    const QByteArray bytes = whole.readAll();
    // A PNG opens with an 8-byte signature and a 25-byte header chunk, 33 bytes in all. Forty
    // bytes therefore keep the format recognisable but hold no complete pixel data.
    const QString cut = writeFile(dir, QStringLiteral("cut.png"), bytes.left(40));
    const QString big = writeImage(dir, QStringLiteral("big.png"), QSize(3000, 3000));
    const int limit = QImageReader::allocationLimit();
    // The limit is in megabytes and applies to the whole process. At 4 bytes a pixel the large
    // image needs 3000 x 3000 x 4 = 36,000,000 bytes, well over 16 MB. It was written above,
    // before the limit was lowered.
    QImageReader::setAllocationLimit(16);
    const QStringList refused[] = {{writeFile(dir, QStringLiteral("notes.txt"), "plain words")}, {cut}, {big}};
    for (const QStringList &files : refused) {
        SCOPED_TRACE(files.join(u' ').toStdString());
        std::unique_ptr<QMimeData> data(filesData(files));
        EXPECT_FALSE(w.drop(data.get()));
        // Yellow is left from the accepted drop at the start, and the count of 1 below is that
        // drop's action.
        EXPECT_EQ(w.well.color(), QColor(Qt::yellow));
        EXPECT_FALSE(w.well.isPatternColor());
        EXPECT_EQ(w.target.count, 1);
    }
    // The checks in the loop are EXPECTs, which carry on after a failure, so this line is still
    // reached and other tests get their limit back.
    QImageReader::setAllocationLimit(limit);
}

TEST(ColorWell, TheStartUpHookMakesEveryWellOne)
{
    // Clears the factory and keeps the old one for the last line. Without a factory, create()
    // gives a well that is not a CVColorWell, so the change seen below must come from
    // performPosing().
    auto previous = VAColorWell::setFactory(nullptr);
    std::unique_ptr<VAColorWell> plain(VAColorWell::create());
    EXPECT_FALSE(qobject_cast<CVColorWell *>(plain.get()));
    CVColorWell::performPosing();
    std::unique_ptr<VAColorWell> well(VAColorWell::create());
    EXPECT_TRUE(qobject_cast<CVColorWell *>(well.get()));
    VAColorWell::setFactory(previous);
}

// A pattern dropped on a well is kept by the style the well edits, and shown
// again by a well redisplayed from that style.
TEST(ColorWell, APatternGoesIntoTheStyleAndBackIntoAWell)
{
    Well w;
    std::unique_ptr<QMimeData> imageData(new QMimeData);
    QImage tile(2, 2, QImage::Format_ARGB32);
    tile.fill(Qt::green);
    // One red corner in a green tile makes the pattern uneven, so a plain fill or a flipped copy
    // would not compare equal.
    tile.setPixel(0, 0, qRgb(255, 0, 0));
    imageData->setImageData(tile);
    ASSERT_TRUE(w.drop(imageData.get()));
    const platform::PatternColor dropped = platform::PatternColor::fromValue(w.well.colorValue());
    ASSERT_FALSE(dropped.isNull());
    EXPECT_EQ(dropped.image(), tile);

    auto style = platform::make<VSStyle>(nullptr);
    BareInspector inspector;
    inspector.setInspectedStyles({style});
    inspector.setStyleAttributeFromColorWell(VSBackgroundColorStyleAttribute, &w.well);
    EXPECT_EQ(platform::PatternColor::fromValue(style->localValueForAttribute(VSBackgroundColorStyleAttribute)),
              dropped);

    // A new well that has had no drop, so the pattern it shows can only have come from the style.
    DropWell shown;
    // The default is white, so a well that missed the style's value would not come out as a
    // pattern.
    inspector.redisplayColorWellColorStyleAttributeCheckboxDefaultColor(&shown, VSBackgroundColorStyleAttribute,
                                                                        nullptr, Qt::white);
    EXPECT_TRUE(shown.isPatternColor());
    EXPECT_EQ(platform::PatternColor::fromValue(shown.colorValue()), dropped);

    // A plain colour stays a plain colour.
    shown.setColor(Qt::blue);
    // Writes over the pattern stored earlier in the same style, so the type check also shows that
    // the pattern has gone.
    inspector.setStyleAttributeFromColorWell(VSBackgroundColorStyleAttribute, &shown);
    EXPECT_EQ(style->localValueForAttribute(VSBackgroundColorStyleAttribute).typeId(), QMetaType::QColor);
}
