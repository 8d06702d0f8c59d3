// Keynote themes, the export driver and the Keynote 1 and Keynote 2 writers,
// on small hand-written themes.

#include "Exporting/ExchangeFixture.h"
#include "Exporting/KeynoteFixture.h"
#include "Exporting/Keynote/CVKeynote1Exporter.h"
#include "Exporting/Keynote/CVKeynote1MasterSlide.h"
#include "Exporting/Keynote/CVKeynote1ThemeFile.h"
#include "Exporting/Keynote/CVKeynote2ThemeFile.h"
#include "Exporting/Keynote/CVKeynote2Exporter.h"
#include "Exporting/Keynote/CVKeynote2MasterSlide.h"
#include "Exporting/Keynote/CVKeynoteMultiSizeTheme.h"
#include "Exporting/Keynote/CVKeynoteThemeFile.h"
#include "Exporting/Keynote/CVKeynoteImages.h"
#include "Platform/Foundation/Log.h"
#include "Varn/Foundation/VFXMLElement.h"
#include "Varn/Foundation/VFXMLString.h"
#include "XML/CVXMLFormat.h"
#include "support/LogCapture.h"

using platform::Ref;
using namespace keynote;

namespace {

// Element names in document order, so a whole run of children can be compared with one expected
// list and a failure prints both lists.
QStringList names(const QList<VFXMLElement *> &elements)
{
    QStringList list;
    for (VFXMLElement *element : elements)
        list << element->name();
    return list;
}

// A/[A1, A2/[A2a]], B: the outline of the slide examples.
struct Slides : exchange::Outline {
    CVItem *a = add(root(), "A", "x");
    CVItem *a1 = add(a, "A1");
    CVItem *a2 = add(a, "A2");
    CVItem *a2a = add(a2, "A2a", "y");
    CVItem *b = add(root(), "B");
};

// Scans the folder anew on every call, so a test can rewrite a bundle and call this again to see
// the new contents. It takes the first size of the first group; the returned Ref keeps the theme
// alive once the local location is released. Null when the folder yields no location or no theme,
// so callers check before they dereference.
Ref<CVKeynoteThemeFile> onlyTheme(const QString &folder)
{
    const Ref<CVKeynoteThemeLocation> location = CVKeynoteThemeLocation::createWithIdentifier(folder, "test", folder);
    if (!location || location->themes().isEmpty())
        return nullptr;
    return Ref<CVKeynoteThemeFile>(location->themes().first()->themeAtIndex(0));
}

} // namespace

TEST(CVKeynoteThemes, SizesOfOneFolderGroupAndSortByOrdering)
{
    ThemeFolder folder;
    folder.addKeynote1Theme("10_Gradient_800x600");
    folder.addKeynote1Theme("10_Gradient_1024x768");
    folder.addKeynote1Theme("5_Chalk_800x600");
    folder.addKeynote1Theme("sub/My Theme"); // found in a subfolder, no pattern: a group of its own
    // A theme nested in a theme bundle is not looked for.
    writeThemeBasics(folder.themes1 + "/5_Chalk_800x600.kth/3_Inner_800x600.kth", 800, 600);
    writeFile(folder.themes1 + "/5_Chalk_800x600.kth/3_Inner_800x600.kth/presentation.apxl", keynote1ThemeXML());

    const Ref<CVKeynoteThemeLocation> location =
        CVKeynoteThemeLocation::createWithIdentifier("id", "Mine", folder.themes1);
    ASSERT_TRUE(location);
    QStringList identifiers;
    for (const auto &theme : location->themes())
        identifiers << theme->identifier();
    ASSERT_EQ(identifiers.size(), 3);
    // Without the number_name_size pattern the identifier is not cut down to a bare name; only its
    // end is compared, as it carries more than the file name. This group also sorts ahead of the
    // numbered ones.
    EXPECT_TRUE(identifiers.at(0).endsWith("My Theme.kth")) << qPrintable(identifiers.join(","));
    // The leading numbers are compared as numbers: 5 puts Chalk before Gradient's 10, whereas
    // sorting the folder names as text would put "10_" first.
    EXPECT_EQ(identifiers.mid(1), QStringList({"Chalk", "Gradient"}));

    CVKeynoteMultiSizeTheme *gradient = location->themeWithIdentifier("Gradient");
    ASSERT_TRUE(gradient);
    EXPECT_EQ(gradient->countOfThemes(), 2);
    EXPECT_EQ(gradient->sortOrdering(), 10u);
    EXPECT_EQ(gradient->displayName(), "Plain");
    EXPECT_FALSE(gradient->previewImage().isNull());
    ASSERT_TRUE(gradient->themeWithSize(QSizeF(1024, 768)));
    EXPECT_EQ(gradient->themeWithSize(QSizeF(1024, 768))->size(), QSizeF(1024, 768));
    // Sizes must match exactly: a height one point off finds nothing, and no nearest size is
    // offered at this level. Falling back to another size happens in the export driver.
    EXPECT_FALSE(gradient->themeWithSize(QSizeF(800, 601)));
    EXPECT_EQ(location->themeWithIdentifier("Inner"), nullptr);
    EXPECT_TRUE(gradient->shortDescription().contains("identifer='Gradient' sortOrdering=10 sizes=2"));
}

TEST(CVKeynoteThemes, BrokenBundlesAreLoggedAndLeftOut)
{
    ThemeFolder folder;
    // The capture has to be in place before the location is created, because the messages are
    // written while the bundles are scanned.
    LogCapture log;
    // Each of the four bundles lacks exactly one thing, so each message can be traced to one
    // cause: here the presentation file, then the height in the metadata, the localized name and
    // the preview image.
    const QString unknown = folder.themes1 + "/1_Unknown_800x600.kth";
    writeThemeBasics(unknown, 800, 600);
    const QString noHeight = folder.addKeynote1Theme("2_NoHeight_800x600");
    writeFile(noHeight + "/themeMetaData", plist(800, 600, false));
    const QString noName = folder.addKeynote1Theme("3_NoName_800x600");
    QFile::remove(noName + "/English.name");
    const QString noPreview = folder.addKeynote1Theme("4_NoPreview_800x600");
    QFile::remove(noPreview + "/preview.tiff");

    // With all four bundles rejected no theme remains, and the result is no location at all rather
    // than an empty one.
    EXPECT_FALSE(CVKeynoteThemeLocation::createWithIdentifier("id", "Broken", folder.themes1));
    EXPECT_TRUE(log.contains(QStringLiteral("Unknown Keynote theme file format in '%1'").arg(unknown)));
    EXPECT_TRUE(log.contains(QStringLiteral("No 'height' key specified in theme metadata at '%1/themeMetaData'").arg(noHeight)));
    EXPECT_TRUE(log.contains(QStringLiteral("No localizations found in '%1'").arg(noName)));
    EXPECT_TRUE(log.contains(QStringLiteral("Unable to read preview from theme '%1'").arg(noPreview)));

    // An empty name file gives the bundle's name; a bundle with both XML files is Keynote 1.
    const QString both = folder.addKeynote1Theme("5_Both_800x600");
    // Blanks and a line end count as empty, so the name is taken from the bundle folder without
    // its extension: "5_Both_800x600".
    writeFile(both + "/English.name", "  \n");
    writeFile(both + "/index.apxl.gz", "not used");
    const Ref<CVKeynoteThemeLocation> location = CVKeynoteThemeLocation::createWithIdentifier("id", "x", folder.themes1);
    ASSERT_TRUE(location);
    // The four broken bundles are still in the folder; they are skipped one by one and do not keep
    // the good one from being offered.
    ASSERT_EQ(location->themes().size(), 1);
    CVKeynoteThemeFile *theme = location->themes().first()->themeAtIndex(0);
    EXPECT_EQ(theme->displayName(), "5_Both_800x600");
    EXPECT_TRUE(dynamic_cast<CVKeynote1ThemeFile *>(theme));
}

TEST(CVKeynoteThemes, MasterSlidesOfBothFormats)
{
    ThemeFolder folder;
    folder.addKeynote1Theme();
    folder.addKeynote2Theme();
    LogCapture log;
    // Both formats go through the same base class calls and must give the same answers; only the
    // identifiers in the log messages differ, master-3 for Keynote 1 and M3 for Keynote 2.
    for (const QString &themes : {folder.themes1, folder.themes2}) {
        const Ref<CVKeynoteThemeFile> theme = onlyTheme(themes);
        ASSERT_TRUE(theme);
        const QList<Ref<CVKeynoteMasterSlide>> masters = theme->masterSlides();
        // The master without prototype bullets is left out.
        ASSERT_EQ(masters.size(), 2) << qPrintable(themes);
        EXPECT_EQ(masters.at(0)->identifier(), "Title & Bullets");
        EXPECT_EQ(masters.at(0)->displayName(), "Title & Bullets");
        // The border is painted inside the thumbnail and adds nothing to its size, while the card
        // adds 4 each way: 24 by 19 comes from a 20 by 15 image.
        EXPECT_EQ(masters.at(0)->previewImage().size(), QSize(24, 19)); // bordered, on a card 4 points larger
        EXPECT_EQ(theme->masterSlideWithIdentifier("Title - Center"), masters.at(1).get());
        EXPECT_EQ(theme->masterSlideWithIdentifier("Missing"), nullptr);
    }
    // Checked after the loop, since one capture collects the messages of both passes.
    EXPECT_TRUE(log.contains("Couldn't find prototype-bullets for master slide with identifier master-3"));
    EXPECT_TRUE(log.contains("Couldn't find prototype-bullets for master slide with identifier M3"));
    // A thumbnail named outside the bundle is not read.
    EXPECT_TRUE(log.contains("Unable to load thumbnail image from"));
}

TEST(CVKeynoteThemes, LocalizedMasterNamesAndUnloadableXML)
{
    ThemeFolder folder;
    const QString bundle = folder.addKeynote1Theme();
    writeFile(bundle + "/English.masterNames",
              "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Title - Center</key><string>Centred title</string></dict></plist>");
    Ref<CVKeynoteThemeFile> theme = onlyTheme(folder.themes1);
    ASSERT_TRUE(theme);
    // The names file changes only what is displayed. The lookup still uses the identifier from the
    // theme, so stored master slide preferences do not depend on the localized name.
    EXPECT_EQ(theme->masterSlideWithIdentifier("Title - Center")->displayName(), "Centred title");

    LogCapture log;
    writeFile(bundle + "/presentation.apxl", "<presentation><unclosed>");
    // A new scan is needed here: the theme object from above has already loaded its masters from
    // the intact file.
    theme = onlyTheme(folder.themes1);
    ASSERT_TRUE(theme); // still offered: name and preview come from other files
    EXPECT_TRUE(theme->masterSlides().isEmpty());
    EXPECT_EQ(theme->createOutputElement(), nullptr);
    EXPECT_TRUE(log.contains(QStringLiteral("Error: Couldn't load 'presentation.apxl' from '%1'").arg(bundle)));
    EXPECT_TRUE(log.contains(QStringLiteral("Zero master slides loaded from '%1'").arg(bundle)));
}

TEST(CVKeynoteThemes, ThumbnailImages)
{
    QImage black(10, 8, QImage::Format_ARGB32_Premultiplied);
    black.fill(Qt::black);
    // A border of 1 overwrites the outermost pixels, so the size stays 10 by 8. Column 9 is the
    // last one and turns white, while (5, 4) lies inside and stays black.
    const QImage bordered = CVKeynoteCreateImageByAddingWhiteBorder(black, 1);
    EXPECT_EQ(bordered.size(), black.size());
    EXPECT_EQ(QColor(bordered.pixel(0, 0)), QColor(Qt::white));
    EXPECT_EQ(QColor(bordered.pixel(9, 4)), QColor(Qt::white));
    EXPECT_EQ(QColor(bordered.pixel(5, 4)), QColor(Qt::black));
    const QImage card = CVKeynoteCreateShadowedImage(bordered);
    // 10 + 4 by 8 + 4. Rows therefore run from 0 to 11, which makes (7, 11) a pixel of the bottom
    // row, below the image, where only the shadow can give a non-zero alpha.
    EXPECT_EQ(card.size(), QSize(14, 12));
    EXPECT_EQ(QColor(card.pixel(7, 6)), QColor(Qt::black));          // the image on the card
    EXPECT_GT(qAlpha(card.pixel(7, 11)), 0);                           // the shadow below it
    EXPECT_EQ(qAlpha(card.pixel(0, 0)), 0);                            // cleared corner
}

TEST(CVKeynoteExportDriver, PreferencesResolveWithFallbacks)
{
    ThemeFolder folder;
    EXPECT_FALSE(CVKeynoteExporter::defaultExportTheme());
    EXPECT_FALSE(CVKeynoteExporter::isDefaultThemeAvailable());

    folder.addKeynote1Theme("10_Plain_800x600");
    folder.addKeynote2Theme("20_Plain_1024x768");
    // The queries above ran while there were no themes, so the locations are reset to make the
    // driver look for the two folders just filled.
    CVKeynoteExporter::resetThemeLocationsForTesting();
    const QList<Ref<CVKeynoteThemeLocation>> locations = CVKeynoteExporter::themeLocations();
    ASSERT_EQ(locations.size(), 2);
    // Keynote 2 folders come first.
    EXPECT_EQ(locations.at(0)->path(), QDir(folder.library.path()).filePath("iWork/Keynote/Themes"));
    EXPECT_TRUE(locations.at(0)->displayName().startsWith("Custom Keynote 2 Themes - "));
    EXPECT_TRUE(locations.at(1)->displayName().startsWith("Custom Keynote 1 Themes - "));

    platform::UserDefaults &defaults = platform::UserDefaults::standardUserDefaults();
    // A bare identifier in both formats resolves to the Keynote 2 theme.
    defaults.setObjectForKey(QString("Plain"), CVKeynoteExporter::ThemeIdentifierKey);
    Ref<CVKeynoteSingleSizedTheme> theme = CVKeynoteExporter::defaultExportTheme();
    ASSERT_TRUE(theme);
    EXPECT_TRUE(dynamic_cast<CVKeynote2ThemeFile *>(theme.get()));
    EXPECT_TRUE(CVKeynoteExporter::isDefaultThemeAvailable());

    // A stored size the theme lacks resolves to its first size.
    defaults.setObjectForKey(QStringList{locations.at(1)->identifier(), "Plain", "{1024, 768}"},
                             CVKeynoteExporter::ThemeIdentifierKey);
    theme = CVKeynoteExporter::defaultExportTheme();
    ASSERT_TRUE(theme);
    EXPECT_EQ(theme->size(), QSizeF(800, 600));

    // Set and read back; master slide names that the theme lacks fall back to its first master.
    CVKeynoteExporter::setDefaultExportTheme(theme.get());
    // The size written is that of the resolved theme, so storing it replaces the {1024, 768} that
    // could not be met with {800, 600}.
    EXPECT_EQ(defaults.objectForKey(CVKeynoteExporter::ThemeIdentifierKey).toStringList(),
              QStringList({locations.at(1)->identifier(), "Plain", "{800, 600}"}));
    defaults.setObjectForKey(QString("Nope"), CVKeynoteExporter::TitleOnlyMasterSlideKey);
    // The default value is tried before the first master: this theme lists "Title & Bullets"
    // first, yet the answer is "Title - Center".
    EXPECT_EQ(CVKeynoteExporter::defaultTitleOnlyMasterSlide()->identifier(), "Title - Center"); // the default value
    // The two roles are stored separately, and one master may fill both.
    CVKeynoteExporter::setDefaultTitleAndBulletsMasterSlide(CVKeynoteExporter::defaultTitleOnlyMasterSlide().get());
    EXPECT_EQ(CVKeynoteExporter::defaultTitleAndBulletsMasterSlide()->identifier(), "Title - Center");

    // A location that is gone resolves through the default value ("Gradient": none here).
    defaults.setObjectForKey(QStringList{"/gone", "Plain", "{800, 600}"}, CVKeynoteExporter::ThemeIdentifierKey);
    EXPECT_FALSE(CVKeynoteExporter::defaultExportTheme());
    EXPECT_FALSE(CVKeynoteExporter::isDefaultThemeAvailable());
    CVKeynoteExporter::setDefaultExportTheme(nullptr);
    // Passing null must leave no three-part list behind. The check holds whether the key then has
    // no value, which reads as an empty list, or a plain string, which reads as a list of one.
    EXPECT_FALSE(defaults.objectForKey(CVKeynoteExporter::ThemeIdentifierKey).toStringList().size() == 3);

    // A folder named by path is scanned even though it is not in the list.
    const QString elsewhere = folder.library.filePath("Elsewhere/Mine");
    // QDir::rename does not create missing parent folders, so "Elsewhere" is made first. "Mine" is
    // not, because it is the new name of the moved folder.
    QDir().mkpath(folder.library.filePath("Elsewhere"));
    ASSERT_TRUE(QDir().rename(folder.themes1, elsewhere));
    const Ref<CVKeynoteThemeLocation> byPath = CVKeynoteExporter::themeLocationWithIdentifier(elsewhere);
    ASSERT_TRUE(byPath);
    EXPECT_EQ(byPath->displayName(), QStringLiteral("Mine - %1").arg(QDir::cleanPath(folder.library.filePath("Elsewhere"))));
    EXPECT_FALSE(CVKeynoteExporter::themeLocationWithIdentifier(folder.library.filePath("nothing")));
}

TEST(CVKeynoteExportDriver, SizeText)
{
    EXPECT_EQ(CVKeynoteExporter::stringFromSize(QSizeF(800, 600)), "{800, 600}");
    EXPECT_EQ(CVKeynoteExporter::sizeFromString("{1024, 768}"), QSizeF(1024, 768));
    // Unreadable text gives a size of zero, which is not the same as a default-constructed QSizeF,
    // whose sides are -1.
    EXPECT_EQ(CVKeynoteExporter::sizeFromString("junk"), QSizeF(0, 0));
}

TEST(CVKeynote1Export, SlidesBulletsAndNotes)
{
    ThemeFolder folder;
    folder.addKeynote1Theme();
    const Ref<CVKeynoteThemeFile> theme = onlyTheme(folder.themes1);
    ASSERT_TRUE(theme);
    Slides outline;
    // A line break inside a bullet, set on A1 at level 1, shows both how the break is written and
    // that it survives being read back.
    outline.a1->setStringForColumn("a\nb", outline.outline->outlineColumn());
    const Ref<CVKeynoteExporter> exporter = CVKeynoteExporter::create(outline.outline.get(), theme.get());
    // The writer is chosen by the format of the theme; the caller never names an exporter class.
    ASSERT_TRUE(dynamic_cast<CVKeynote1Exporter *>(exporter.get()));
    const Ref<platform::FileWrapper> wrapper = exporter->exportToFileWrapper();
    ASSERT_TRUE(wrapper);
    // A copy of the theme bundle with its presentation replaced.
    EXPECT_TRUE(wrapper->fileWrappers().contains("thumbs"));
    EXPECT_TRUE(wrapper->fileWrappers().contains("themeMetaData"));
    const QByteArray xml = wrapper->fileWrappers().value("presentation.apxl")->regularFileContents();
    // The break is written as a CDATA section in the raw bytes, which a parsed document would no
    // longer show. The font size 28 belongs to the second prototype bullet, the one for level 1.
    EXPECT_TRUE(xml.contains("<content font-size=\"28\">a<![CDATA[\n]]>b</content>")) << xml.constData();

    const Ref<VFXMLDocument> document = presentationDocument(wrapper.get(), "presentation.apxl");
    VFXMLElement *root = document->rootElement();
    // The path is tested first so that a missing element gives an empty string and a failed
    // comparison instead of a null dereference.
    EXPECT_EQ(root->firstChildAtPath("metadata/exported-by") ? CVCharacterDataFromElement(root->firstChildAtPath("metadata/exported-by")) : QString(),
              "Corvel");
    const QList<VFXMLElement *> slides = root->firstChildNamed("slide-list")->childElements();
    // One slide for each top-level item, A and B. The slide that the theme itself carries must be
    // gone, or there would be three.
    ASSERT_EQ(slides.size(), 2);
    EXPECT_EQ(slides.at(0)->attributeNamed("id"), "slide-1");
    // A has children and gets master-1, the bullets master; B has none and gets master-2.
    EXPECT_EQ(slides.at(0)->attributeNamed("master-slide-id"), "master-1");
    EXPECT_EQ(slides.at(1)->attributeNamed("id"), "slide-2");
    EXPECT_EQ(slides.at(1)->attributeNamed("master-slide-id"), "master-2");
    QStringList levels, texts;
    for (VFXMLElement *bullet : slides.at(0)->firstChildNamed("bullets")->childElements()) {
        levels << bullet->attributeNamed("level");
        texts << CVCharacterDataFromElement(bullet);
        EXPECT_EQ(bullet->attributeNamed("marker-type"), "inherited");
    }
    // The top-level item is itself the first bullet, at level 0, and its descendants follow depth
    // first with their depth as level.
    EXPECT_EQ(levels, QStringList({"0", "1", "1", "2"}));
    EXPECT_EQ(texts, QStringList({"A", "a\nb", "A2", "A2a"}));
    // Level 2 uses the last of the two prototypes.
    EXPECT_EQ(slides.at(0)->firstChildNamed("bullets")->childElements().at(3)->firstChildNamed("content")->attributeNamed("font-size"), "28");
    // The notes of the whole subtree are joined with an empty line between them. A1 and A2 have
    // none and add no gap of their own.
    EXPECT_EQ(CVCharacterDataFromElement(slides.at(0)->firstChildNamed("notes")), "x\n\ny");
    EXPECT_EQ(slides.at(1)->firstChildNamed("notes"), nullptr);
    EXPECT_EQ(slides.at(1)->firstChildNamed("bullets")->childElements().size(), 1);
}

TEST(CVKeynote1Export, EmptyOutlineAndThemeWithoutMetadataOrSlideList)
{
    ThemeFolder folder;
    // The byte replacements work only while the text matches the fixture exactly. If the fixture
    // changes, nothing is removed and the log checks below fail.
    QByteArray xml = keynote1ThemeXML();
    xml.replace("<metadata><title>Plain</title></metadata>", "");
    folder.addKeynote1Theme("10_Plain_800x600", xml);
    exchange::Outline empty;
    LogCapture log;
    // The theme is a temporary here. It lives to the end of the full expression, which includes
    // the export, so the raw pointer given to the exporter stays valid for as long as it is used.
    Ref<platform::FileWrapper> wrapper =
        CVKeynoteExporter::create(empty.outline.get(), onlyTheme(folder.themes1).get())->exportToFileWrapper();
    ASSERT_TRUE(wrapper);
    EXPECT_TRUE(log.contains("Couldn't find /presentation/metadata"));
    const Ref<VFXMLDocument> document = presentationDocument(wrapper.get(), "presentation.apxl");
    // The theme's own slide is removed even when the outline supplies none to take its place.
    EXPECT_TRUE(document->rootElement()->firstChildNamed("slide-list")->childElements().isEmpty());

    xml.replace("<slide-list><slide id=\"theme-slide\"/></slide-list>", "");
    // The same name overwrites the first bundle, so the folder still holds a single theme. Missing
    // metadata is only logged, but without a slide list there is nowhere to put the slides and the
    // export gives null.
    folder.addKeynote1Theme("10_Plain_800x600", xml);
    wrapper = CVKeynoteExporter::create(empty.outline.get(), onlyTheme(folder.themes1).get())->exportToFileWrapper();
    EXPECT_FALSE(wrapper);
    EXPECT_TRUE(log.contains("Couldn't find /presentation/slide-list in theme."));
}

TEST(CVKeynote2Export, SlidesAreNumberedCopiesOfTheirMasters)
{
    ThemeFolder folder;
    folder.addKeynote2Theme();
    const Ref<CVKeynoteThemeFile> theme = onlyTheme(folder.themes2);
    ASSERT_TRUE(theme);
    Slides outline;
    outline.a->setStringForColumn("one\ntwo\nthree", outline.outline->outlineColumn());
    const Ref<CVKeynoteExporter> exporter = CVKeynoteExporter::create(outline.outline.get(), theme.get());
    ASSERT_TRUE(dynamic_cast<CVKeynote2Exporter *>(exporter.get()));
    const Ref<platform::FileWrapper> wrapper = exporter->exportToFileWrapper();
    ASSERT_TRUE(wrapper);
    EXPECT_TRUE(platform::mightBeCompressed(wrapper->fileWrappers().value("index.apxl.gz")->regularFileContents()));
    const Ref<VFXMLDocument> document = presentationDocument(wrapper.get(), "index.apxl.gz");
    VFXMLElement *root = document->rootElement();
    EXPECT_EQ(root->name(), "key:presentation");
    EXPECT_EQ(root->attributeNamed("key:version"), "2004102100");
    EXPECT_EQ(root->attributeNamed("sfa:ID"), "BGShow-0");
    EXPECT_EQ(root->attributeNamed("key:kiosk-slide-delay"), "5");
    // The last four names are compared in order, because the position of these elements after the
    // theme's content matters as well as their presence.
    const QStringList tail = names(root->childElements()).mid(root->childElements().size() - 4);
    EXPECT_EQ(tail, QStringList({"key:metadata", "key:size", "key:slide-list", "key:ui-state"}));
    // The theme's slide list must be replaced: a second one added beside it would pass the check
    // on the tail.
    EXPECT_EQ(root->childElementsNamed("key:slide-list").size(), 1);
    EXPECT_EQ(root->firstChildAtPath("key:metadata/key:exported-by/sf:string")->attributeNamed("sfa:string"), "Corvel");

    const QList<VFXMLElement *> slides = root->firstChildNamed("key:slide-list")->childElements();
    ASSERT_EQ(slides.size(), 2);
    VFXMLElement *first = slides.at(0);
    EXPECT_EQ(first->name(), "key:slide");
    // A copied identifier gets the slide number, counted from 1, as a suffix: M1 becomes M1-1. The
    // master reference below keeps plain M1, since it points at the master in the theme and not at
    // the copy.
    EXPECT_EQ(first->attributeNamed("sfa:ID"), "M1-1");
    EXPECT_EQ(first->attributeNamed("key:depth"), "0");
    EXPECT_EQ(first->firstChildNamed("key:master-ref")->attributeNamed("sfa:IDREF"), "M1");
    EXPECT_EQ(first->firstChildNamed("key:events")->attributeNamed("sfa:ID"), "events-1");
    const QStringList endings = names(first->childElements()).mid(first->childElements().size() - 3);
    EXPECT_EQ(endings, QStringList({"key:master-ref", "key:events", "key:notes"}));

    // Layers: background copy without drawables, proxy, the former master layer now in front.
    const QList<VFXMLElement *> layers = first->firstChildAtPath("key:page/sf:layers")->childElements();
    ASSERT_EQ(layers.size(), 3);
    // Two layers of the slide stem from the master's L0. The front one becomes L0-1, and the
    // background copy gets a further -0, so that identifiers stay unique within the slide.
    EXPECT_EQ(layers.at(0)->attributeNamed("sfa:ID"), "L0-1-0");
    EXPECT_EQ(layers.at(0)->firstChildAtPath("sf:type/sf:string")->attributeNamed("sfa:string"), "BGSlideBackgroundLayer");
    EXPECT_FALSE(layers.at(0)->firstChildNamed("sf:drawables")->hasChildren());
    EXPECT_EQ(layers.at(1)->name(), "sf:proxy-master-layer");
    EXPECT_EQ(layers.at(1)->attributeNamed("sfa:ID"), "BGProxyMasterLayerInfo-1");
    EXPECT_EQ(layers.at(1)->firstChildNamed("sf:type")->attributeNamed("sfa:ID"), "L0-proxy-master-layer-ref-1");
    // The proxy points at the master's own layer, so this reference has no suffix even though the
    // proxy's identifiers have one.
    EXPECT_EQ(layers.at(1)->firstChildNamed("sf:layer-ref")->attributeNamed("sfa:IDREF"), "L0");
    EXPECT_EQ(layers.at(2)->attributeNamed("sfa:ID"), "L0-1");
    EXPECT_EQ(layers.at(2)->firstChildAtPath("sf:type/sf:string")->attributeNamed("sfa:string"), "BGSlideForegroundLayer");
    EXPECT_FALSE(layers.at(2)->firstChildNamed("sf:guides")->hasChildren());
    EXPECT_EQ(layers.at(2)->firstChildAtPath("sf:drawables/sf:shape")->attributeNamed("sfa:ID"), "S1-1");

    // Stylesheet: the nameless style hooks itself as parent.
    const QList<VFXMLElement *> styles = first->firstChildNamed("key:stylesheet")->childElements();
    EXPECT_EQ(styles.at(0)->attributeNamed("sf:parent-ident"), "p1");
    EXPECT_FALSE(styles.at(1)->hasAttributeNamed("sf:parent-ident"));

    // Bullets: counter across slides; identifiers inside a copy follow, references outside stay.
    const QList<VFXMLElement *> bullets = first->firstChildNamed("key:bullets")->childElements();
    ASSERT_EQ(bullets.size(), 4);
    // Bullets are numbered from 0 in one count for the whole presentation, not by slide number. A
    // to A2a take 0 to 3, so B on the second slide gets 4 and its prototype H9 becomes H9-4.
    EXPECT_EQ(bullets.at(0)->attributeNamed("sfa:ID"), "H0-0");
    EXPECT_EQ(bullets.at(0)->firstChildNamed("key:ref")->attributeNamed("sfa:IDREF"), "H0-0");
    EXPECT_EQ(bullets.at(0)->firstChildNamed("key:style-ref")->attributeNamed("sfa:IDREF"), "SS1");
    EXPECT_EQ(bullets.at(3)->attributeNamed("key:depth"), "2");
    // Depth 2 is served by prototype H1, and the suffix 3 is the bullet's place in the count, not
    // its depth.
    EXPECT_EQ(bullets.at(3)->attributeNamed("sfa:ID"), "H1-3");
    const QList<VFXMLElement *> paragraphs =
        bullets.at(0)->firstChildAtPath("key:text/sf:text-storage/sf:text-body/sf:layout")->childElements();
    // Three lines give three paragraphs; a break element ends each one but the last.
    ASSERT_EQ(paragraphs.size(), 3);
    EXPECT_TRUE(paragraphs.at(0)->firstChildNamed("sf:br"));
    EXPECT_TRUE(paragraphs.at(1)->firstChildNamed("sf:br"));
    EXPECT_FALSE(paragraphs.at(2)->firstChildNamed("sf:br"));
    EXPECT_EQ(CVCharacterDataFromElement(paragraphs.at(2)), "three");
    const QList<VFXMLElement *> second = slides.at(1)->firstChildNamed("key:bullets")->childElements();
    ASSERT_EQ(second.size(), 1);
    EXPECT_EQ(second.at(0)->attributeNamed("sfa:ID"), "H9-4");

    // Notes: combined on the first slide; the second has one empty paragraph.
    VFXMLElement *notes = first->firstChildNamed("key:notes");
    EXPECT_EQ(notes->attributeNamed("sfa:ID"), "SFWPFrame-note-M1-1");
    // The notes refer to the slide's copy of the stylesheet, SS1 with slide number 1, unlike the
    // bullets above, which keep the reference to SS1.
    EXPECT_EQ(notes->firstChildAtPath("sf:text-storage/sf:stylesheet-ref")->attributeNamed("sfa:IDREF"), "SS1-1");
    EXPECT_EQ(notes->firstChildAtPath("sf:text-storage")->attributeNamed("sf:kind"), "textbox");
    const QList<VFXMLElement *> noteParagraphs = notes->firstChildAtPath("sf:text-storage/sf:text-body/sf:layout")->childElements();
    // The combined notes "x\n\ny" pass through the same splitting at line ends, and the blank line
    // between them becomes a paragraph of its own.
    EXPECT_EQ(noteParagraphs.size(), 3); // "x", "", "y"
    VFXMLElement *emptyNotes = slides.at(1)->firstChildAtPath("key:notes/sf:text-storage/sf:text-body/sf:layout");
    ASSERT_TRUE(emptyNotes);
    // A slide without notes still has the notes element with one bare paragraph, whereas the
    // Keynote 1 writer leaves the element out.
    ASSERT_EQ(emptyNotes->childElements().size(), 1);
    EXPECT_FALSE(emptyNotes->childElements().at(0)->hasChildren());
}

TEST(CVKeynote2Export, ParagraphsOfALayout)
{
    struct Case {
        QString text;
        QStringList paragraphs; // text of each, "|" where a break ends it
    };
    // There is one more paragraph than there are line ends, so empty text gives one and a trailing
    // line end adds an empty one. "\r\n" counts as a single end: "a\r\nb\rc" gives three
    // paragraphs, not four.
    const std::vector<Case> cases = {
        {"", {""}},
        {"a", {"a"}},
        {"a\nb", {"a|", "b"}},
        {"a\n", {"a|", ""}},
        {"a\r\nb\rc", {"a|", "b|", "c"}},
    };
    for (const Case &c : cases) {
        const Ref<VFXMLElement> layout = platform::make<VFXMLElement>("sf:layout");
        // The single paragraph is the pattern: its style must reappear on every paragraph
        // produced, including the empty ones.
        layout->appendElement("sf:p")->setAttributeString("sf:style", "s");
        CVKeynote2MasterSlide::_setParagraphsOnLayout(layout.get(), c.text);
        QStringList got;
        for (VFXMLElement *p : layout->childElements()) {
            EXPECT_EQ(p->attributeNamed("sf:style"), "s");
            got << CVCharacterDataFromElement(p) + (p->firstChildNamed("sf:br") ? "|" : "");
        }
        EXPECT_EQ(got, c.paragraphs) << qPrintable(c.text);
    }
}

TEST(CVKeynoteExportDriver, NoThemeNoWriter)
{
    ThemeFolder folder;
    exchange::Outline outline;
    // With no theme passed in and none to be found in the empty folder, the caller gets null and
    // must check for it before exporting.
    EXPECT_FALSE(CVKeynoteExporter::create(outline.outline.get()));
}

TEST(CVKeynoteThemes, ApplicationLocationsNeedAnInstalledApplication)
{
    ThemeFolder folder;
    // Nothing answers for an application on Linux: no location, no message.
    LogCapture log;
    EXPECT_FALSE(CVKeynoteThemeLocation::createWithApplicationBundleIdentifier("com.apple.Keynote", "Themes"));
    // An application that is not installed is an ordinary case and stays silent, in contrast to an
    // installed one that lacks the requested resource folder, which is logged below.
    EXPECT_TRUE(log.lines.isEmpty());

    const QString application = folder.library.filePath("Keynote.app");
    // The name and version in this file supply the "Keynote 2.0.2" part of the location's display
    // name.
    writeFile(application + "/Contents/Info.plist",
              "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleName</key><string>Keynote</string>"
              "<key>CFBundleShortVersionString</key><string>2.0.2</string></dict></plist>");
    const QString themes = application + "/Contents/Resources/Themes";
    writeThemeBasics(themes + "/1_White_800x600.kth", 800, 600);
    writeFile(themes + "/1_White_800x600.kth/presentation.apxl", keynote1ThemeXML());
    // The lookup is shared by later callers and captures a local string by reference, so it must
    // not outlive this test.
    CVKeynoteThemeLocation::setApplicationPathLookup([&](const QString &identifier) {
        return identifier == "com.apple.Keynote" ? application : QString();
    });
    const Ref<CVKeynoteThemeLocation> location =
        CVKeynoteThemeLocation::createWithApplicationBundleIdentifier("com.apple.Keynote", "Themes");
    EXPECT_FALSE(CVKeynoteThemeLocation::createWithApplicationBundleIdentifier("com.apple.Keynote", "Missing"));
    // Cleared before the assertion below, because a failing ASSERT returns at once and would leave
    // a lookup that refers to a destroyed string. Both calls that need the lookup have run by now.
    CVKeynoteThemeLocation::setApplicationPathLookup(nullptr);
    ASSERT_TRUE(location);
    EXPECT_TRUE(location->isApplication());
    EXPECT_EQ(location->identifier(), "com.apple.Keynote");
    EXPECT_EQ(location->displayName(), "Built-in Keynote 2.0.2 Themes");
    EXPECT_TRUE(location->themeWithIdentifier("White"));
    EXPECT_TRUE(log.contains(QStringLiteral("No 'Missing' resource found inside the bundle at '%1'").arg(application)));
    EXPECT_EQ(location->debugDictionary().value("themes").toStringList().size(), 1);
}
