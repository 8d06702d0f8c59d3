/*
 * Unpacks and parses the package's index.apxl.gz, then turns the XML tree into outline rows.
 * create() hands out an importer only once the document has a root element, which performImport()
 * uses unchecked. Each slide's row joins the root before _processSlideItem fills it, placing
 * headlines by walking down last children and taking texts from _copyTextOfLayout. Rows are
 * appended as slides are read, so a second performImport() would add every slide again.
 */
#include "Importing/CVKeynote2Importer.h"

#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Platform/Foundation/DataExtensions.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Log.h"
#include "Varn/Foundation/VFXMLDocument.h"
#include "Varn/Foundation/VFXMLElement.h"
#include "Varn/Foundation/VFXMLWhitespaceBehavior.h"

using platform::Ref;

namespace {

// Only strings and sf:br add to the text; any other child element is logged and skipped, along
// with the text inside it.
void _appendParagraph(QString &string, VFXMLElement *paragraph)
{
    for (const VFXMLNode &child : paragraph->children()) {
        if (child.isString()) {
            string += child.string();
        } else if (child.isElement()) {
            if (child.element()->name() == QLatin1String("sf:br"))
                string += QLatin1Char('\n');
            else
                platform::log(QStringLiteral("Unknown child element of <sf:p> in Keynote file"));
        } else {
            platform::log(QStringLiteral("Unknown child class %1 in Keynote file").arg(QStringLiteral("VFXMLString")));
        }
    }
}

} // namespace

std::unique_ptr<CVKeynote2Importer> CVKeynote2Importer::create(platform::FileWrapper *wrapper, CVOutline *outline)
{
    std::optional<QByteArray> contents = contentsOfEntry(wrapper, QStringLiteral("index.apxl.gz"));
    if (!contents)
        return nullptr;
    // Contents that do not look compressed go to the parser as they are. When inflating gives
    // nothing, the compressed bytes stay in place and the parse below has to turn them down.
    if (platform::mightBeCompressed(*contents)) {
        QString reason;
        if (std::optional<QByteArray> inflated = platform::decompressedData(*contents, MaximumXMLBytes, &reason))
            contents = std::move(inflated);
    }
    Ref<VFXMLDocument> document;
    try {
        static const Ref<VFXMLWhitespaceBehavior> behavior =
            platform::make<VFXMLWhitespaceBehavior>(VFXMLWhitespaceBehavior::Ignore);
        document = platform::make<VFXMLDocument>(*contents, behavior.get());
    } catch (const platform::Exception &) {
        document = nullptr;
    }
    if (!document || !document->rootElement()) {
        platform::log(QStringLiteral("Unable to read Keynote XML document"));
        return nullptr;
    }
    // The constructor takes its own reference, so the document outlives the local one.
    return std::make_unique<CVKeynote2Importer>(outline, document.get());
}

CVKeynote2Importer::CVKeynote2Importer(CVOutline *outline, VFXMLDocument *document)
    : m_outline(outline), m_document(document)
{
}

CVKeynote2Importer::~CVKeynote2Importer() = default;

bool CVKeynote2Importer::performImport()
{
    VFXMLElement *slideList = m_document->rootElement()->firstChildNamed(QStringLiteral("key:slide-list"));
    if (!slideList) {
        platform::log(QStringLiteral("No slide list found in Keynote 2 file"));
        return false;
    }
    for (VFXMLElement *slide : slideList->childElementsNamed(QStringLiteral("key:slide"))) {
        Ref<CVItem> row = m_outline->newItem();
        m_outline->rootItem()->addChildItem(row.get());
        _processSlideItem(slide, row.get());
    }
    return true;
}

void CVKeynote2Importer::_processSlideItem(VFXMLElement *slide, CVItem *item)
{
    CVOutline *outline = item->outline() ? item->outline() : m_outline.get();
    if (VFXMLElement *bullets = slide->firstChildNamed(QStringLiteral("key:bullets"))) {
        for (VFXMLElement *headline : bullets->childElementsNamed(QStringLiteral("key:headline"))) {
            // Bounded before the narrowing to int: -1 becomes 0, the slide row itself, and 1000
            // becomes 64.
            const int depth = int(qBound<qint64>(qint64(0), headline->integerValueForAttribute(QStringLiteral("key:depth")),
                                                 qint64(MaximumDepth)));
            CVItem *target = item;
            // Depths 1, 2, 2, 1 in turn: the first makes row A under the slide; the next goes down
            // to A and makes its first child; the third goes down to A again and, at its last
            // step, adds a sibling; the fourth adds a row beside A. A depth that skips levels
            // leaves rows without text between.
            for (int j = 0; j < depth; ++j) {
                if (!target->hasChildren()) {
                    Ref<CVItem> row = outline->newItem();
                    target->addChildItem(row.get());
                    target->setIsExpanded(true);
                    target = row.get();
                } else if (j == depth - 1) {
                    Ref<CVItem> row = outline->newItem();
                    target->addChildItem(row.get());
                    target = row.get();
                } else {
                    target = target->children().back().get();
                }
            }
            // A headline without a layout still keeps its row, so deeper headlines after it find
            // their parent.
            if (VFXMLElement *layout =
                    headline->firstChildAtPath(QStringLiteral("key:text/sf:text-storage/sf:text-body/sf:layout")))
                target->setStringForColumn(_copyTextOfLayout(layout), outline->outlineColumn());
        }
    }
    if (VFXMLElement *layout = slide->firstChildAtPath(QStringLiteral("key:notes/sf:text-storage/sf:text-body/sf:layout")))
        item->setStringForColumn(_copyTextOfLayout(layout), outline->noteColumn());
}

QString CVKeynote2Importer::_copyTextOfLayout(VFXMLElement *layout)
{
    QString text;
    for (VFXMLElement *paragraph : layout->childElementsNamed(QStringLiteral("sf:p")))
        _appendParagraph(text, paragraph);
    return text;
}
