/*
 * Writes small Keynote theme bundles to a temporary library folder and reads back the XML of an
 * exported package. ThemeFolder points the exporter's theme search at that folder, adds bundles of
 * either format on request, and undoes the redirection when it goes out of scope. The free
 * functions supply the bundle parts: metadata, images and the theme XML, which a test may replace
 * with its own. presentationDocument() is the way back, from a package entry to a parsed document.
 */
#pragma once

// Small hand-written Keynote themes for the export and import tests: a
// Keynote 1 theme and a Keynote 2 theme, each with a title-and-bullets
// master (two prototype bullets) and a title-only master, written into a
// temporary folder that stands for a user's theme folder.

#include "Exporting/Keynote/CVKeynoteExporter.h"
#include "Exporting/Keynote/CVKeynoteThemeLocation.h"
#include "Platform/Foundation/DataExtensions.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Varn/Foundation/VFXMLDocument.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace keynote {

inline void writeFile(const QString &path, const QByteArray &data)
{
    // Creates the missing parent folders, so callers can write "thumbs/tb.tiff" without making the
    // bundle first.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A failed ASSERT leaves just this function; the calling helper carries on, with the failure
    // recorded.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
    file.write(data);
}

inline QByteArray plist(int width, int height, bool withHeight = true)
{
    QByteArray data = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                      "<key>width</key><integer>" + QByteArray::number(width) + "</integer>";
    // Without the height key the metadata is incomplete, and the height argument is then ignored.
    if (withHeight)
        data += "<key>height</key><integer>" + QByteArray::number(height) + "</integer>";
    return data + "</dict></plist>\n";
}

inline QByteArray tiff(int width = 8, int height = 6, QColor color = Qt::blue)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    // QImage can write TIFF when Qt's TIFF plugin is available. The result of save() is not
    // checked here, so without the plugin the returned data holds no usable image.
    image.save(&buffer, "TIFF");
    return data;
}

// The bundle's small files: metadata, an English name and a preview.
inline void writeThemeBasics(const QString &bundle, int width, int height, const QByteArray &name = "Plain")
{
    writeFile(bundle + "/themeMetaData", plist(width, height));
    // The file content ends in a line break, which is not part of the name.
    writeFile(bundle + "/English.name", name + "\n");
    writeFile(bundle + "/preview.tiff", tiff());
}

// The three masters differ on purpose. The first has bullets at levels 0 and 1, with font sizes 36
// and 28, and a thumbnail inside the bundle. The second has a single level 0 bullet without a font
// size, and its thumbnail path climbs out of the bundle. The third has neither bullets nor
// thumbnails. The theme also carries a slide of its own, "theme-slide", which tests can tell apart
// from exported slides.
inline const char *keynote1ThemeXML()
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<presentation version="36">
  <metadata><title>Plain</title></metadata>
  <theme>
    <master-slides>
      <master-slide id="master-1" name="Title &amp; Bullets">
        <thumbnails><thumbnail file="thumbs/tb.tiff"/></thumbnails>
        <prototype-bullets>
          <bullet level="0" marker-type="none"><content font-size="36"/></bullet>
          <bullet level="1" marker-type="bullet"><content font-size="28"/></bullet>
        </prototype-bullets>
      </master-slide>
      <master-slide id="master-2" name="Title - Center">
        <thumbnails><thumbnail file="../outside.tiff"/></thumbnails>
        <prototype-bullets>
          <bullet level="0"><content/></bullet>
        </prototype-bullets>
      </master-slide>
      <master-slide id="master-3" name="Blank"/>
    </master-slides>
  </theme>
  <slide-list><slide id="theme-slide"/></slide-list>
</presentation>
)";
}

// The same three master names as in the Keynote 1 theme, with cases that matter for IDs and
// styles. In M1, headline H0 refers both to itself and to stylesheet SS1, and the stylesheet holds
// one unnamed style, p1, and one named style, p2. M2 has no thumbnail and no stylesheet, and its
// text storage has no ID, unlike T0 and T1. M3 is empty.
inline const char *keynote2ThemeXML()
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<key:metatheme xmlns:key="http://developer.apple.com/namespaces/keynote2" xmlns:sf="http://developer.apple.com/namespaces/sf" xmlns:sfa="http://developer.apple.com/namespaces/sfa" key:version="2004102100">
  <key:theme-list>
    <key:theme sfa:ID="Theme-0">
      <key:size sfa:w="1024" sfa:h="768"/>
      <key:master-slides>
        <key:master-slide sfa:ID="M1" key:name="Title &amp; Bullets">
          <key:thumbnails><key:binary><sf:data sf:path="thumbs/tb.tiff"/></key:binary></key:thumbnails>
          <key:page>
            <sf:layers>
              <sf:layer sfa:ID="L0"><sf:type><sf:string sfa:string="BGMasterSlideLayer"/></sf:type><sf:guides><sf:guide sfa:ID="G0"/></sf:guides><sf:drawables><sf:shape sfa:ID="S1"/></sf:drawables></sf:layer>
            </sf:layers>
          </key:page>
          <key:stylesheet sfa:ID="SS1"><sf:paragraphstyle sf:ident="p1"/><sf:paragraphstyle sf:name="Named" sf:ident="p2"/></key:stylesheet>
          <key:bullets>
            <key:headline key:depth="0" sfa:ID="H0"><key:text><sf:text-storage sfa:ID="T0"><sf:text-body><sf:layout><sf:p/></sf:layout></sf:text-body></sf:text-storage></key:text><key:ref sfa:IDREF="H0"/><key:style-ref sfa:IDREF="SS1"/></key:headline>
            <key:headline key:depth="1" sfa:ID="H1"><key:text><sf:text-storage sfa:ID="T1"><sf:text-body><sf:layout><sf:p/></sf:layout></sf:text-body></sf:text-storage></key:text></key:headline>
          </key:bullets>
        </key:master-slide>
        <key:master-slide sfa:ID="M2" key:name="Title - Center">
          <key:page><sf:layers><sf:layer sfa:ID="L9"><sf:type><sf:string sfa:string="BGMasterSlideLayer"/></sf:type><sf:drawables/></sf:layer></sf:layers></key:page>
          <key:bullets>
            <key:headline key:depth="0" sfa:ID="H9"><key:text><sf:text-storage><sf:text-body><sf:layout><sf:p/></sf:layout></sf:text-body></sf:text-storage></key:text></key:headline>
          </key:bullets>
        </key:master-slide>
        <key:master-slide sfa:ID="M3" key:name="Blank"/>
      </key:master-slides>
    </key:theme>
  </key:theme-list>
  <key:slide-list sfa:ID="theme-slides"/>
</key:metatheme>
)";
}

// "10_Gradient_1024x768" names its size.
inline QSize sizeInName(const QString &name, QSize fallback)
{
    // Takes the part after the last underscore: "10_Gradient_1024x768" gives "1024x768" and so
    // 1024 by 768. "10_Plain" gives "Plain", which has no two parts, so the fallback is used.
    // toInt() returns 0 for text that is no number, so a part such as "ax768" also ends in the
    // fallback.
    const QString last = name.section('_', -1);
    const QStringList parts = last.split('x');
    if (parts.size() == 2 && parts.at(0).toInt() > 0 && parts.at(1).toInt() > 0)
        return QSize(parts.at(0).toInt(), parts.at(1).toInt());
    return fallback;
}

// A folder of user themes; the exporter's theme search looks only here.
struct ThemeFolder {
    // Must stay first, since the two theme paths below are built from it. The folder is deleted
    // with this object, along with the bundles in it.
    QTemporaryDir library;
    QString themes1 = library.filePath("Keynote/Themes");
    QString themes2 = library.filePath("iWork/Keynote/Themes");

    ThemeFolder()
    {
        // These are static settings shared by the whole process, so keep one ThemeFolder alive at
        // a time: a second would redirect the search, and whichever ends first would clear it for
        // both.
        CVKeynoteExporter::setLibraryFoldersForTesting({library.path()});
        CVKeynoteExporter::resetThemeLocationsForTesting();
    }
    ~ThemeFolder()
    {
        CVKeynoteExporter::setLibraryFoldersForTesting({});
        CVKeynoteExporter::resetThemeLocationsForTesting();
        // Clears whatever a test stored under the exporter's keys in the standard defaults, so the
        // next test starts from the registered values.
        for (const QString &key : CVKeynoteExporter::registeredDefaults().keys())
            platform::UserDefaults::standardUserDefaults().removeObjectForKey(key);
    }

    QString addKeynote1Theme(const QString &name = "10_Plain_800x600", const QByteArray &xml = keynote1ThemeXML())
    {
        const QString bundle = themes1 + "/" + name + ".kth";
        // The metadata takes its size from the bundle name, so a test picks a theme size just by
        // naming it: "10_Plain_800x600" is written as 800 by 600.
        const QSize size = sizeInName(name, QSize(800, 600));
        writeThemeBasics(bundle, size.width(), size.height());
        writeFile(bundle + "/presentation.apxl", xml);
        writeFile(bundle + "/thumbs/tb.tiff", tiff(20, 15, Qt::red));
        return bundle;
    }
    QString addKeynote2Theme(const QString &name = "20_Plain_1024x768", const QByteArray &xml = keynote2ThemeXML())
    {
        const QString bundle = themes2 + "/" + name + ".kth";
        // Only the metadata follows the name. The default XML keeps its own key:size of 1024 by
        // 768, so a test that needs both to agree on another size must pass its own XML.
        const QSize size = sizeInName(name, QSize(1024, 768));
        writeThemeBasics(bundle, size.width(), size.height());
        // This format keeps its XML gzip-compressed, unlike the plain presentation.apxl of Keynote
        // 1.
        writeFile(bundle + "/index.apxl.gz", platform::compressedDataWithGzipHeaderCompressionLevel(xml, true, -1));
        writeFile(bundle + "/thumbs/tb.tiff", tiff(20, 15, Qt::red));
        return bundle;
    }
};

// The presentation XML inside an exported package.
inline platform::Ref<VFXMLDocument> presentationDocument(platform::FileWrapper *wrapper, const QString &name)
{
    platform::FileWrapper *entry = wrapper->fileWrappers().value(name).get();
    // An absent name yields a null reference from value(), and the caller gets null; tests should
    // check for it before using the document.
    if (!entry)
        return nullptr;
    QByteArray data = entry->regularFileContents();
    // Looks at the data rather than the entry name, so one call serves both plain and compressed
    // presentations.
    if (platform::mightBeCompressed(data))
        data = platform::decompressedData(data);
    return platform::make<VFXMLDocument>(data, nullptr);
}

} // namespace keynote
