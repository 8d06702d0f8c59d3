#pragma once

#include "Importing/CVKeynoteImporter.h"
#include "Platform/Foundation/RefCounted.h"
#include "Platform/Text/MutableAttributedString.h"
#include "Platform/Text/ParagraphStyle.h"

#include <QColor>
#include <QList>
#include <QVariant>

#include <optional>

class CVAttributeState;
class CVColumn;
class CVItem;
class CVTextStorage;
class VFXMLElement;
class VFXMLNode;

// Reads a Keynote 1 presentation ("presentation.apxl"): a top-level row per
// slide (its first level-0 bullet), the bullets below it by level, and the
// slide's notes as the row's note in rich text (fonts, colours, paragraph
// styles of "span" and "div").
class CVKeynote1Importer : public CVKeynoteImporter {
public:
    // Nested "span"s and "div"s deeper than this add their text without
    // further styling.
    static constexpr int MaximumRichTextDepth = 256;

    // Null (logged) without "presentation.apxl".
    static std::unique_ptr<CVKeynote1Importer> create(platform::FileWrapper *wrapper, CVOutline *outline);
    CVKeynote1Importer(CVOutline *outline, const QByteArray &data);
    ~CVKeynote1Importer() override;

    bool performImport() override;

    // Readers of attribute values.
    static platform::ParagraphStyle paragraphStyleFromElement(const VFXMLElement *element);
    static void addTabStopsFromStringToParagraphStyle(const QString &string, platform::ParagraphStyle &style);
    static platform::TextAlignment textAlignmentFromString(const QString &string);
    static platform::LineBreakMode lineBreakModeFromString(const QString &string);
    static platform::TextTabType textTabTypeFromString(const QString &string);
    // Invalid (logged) when the text does not scan.
    static QColor colorFromString(const QString &string);
    static int ligatureAttributeValueFromString(const QString &string);
    static void applyFontAttributesForElementToState(const VFXMLElement *element, CVAttributeState *state);

private:
    void startText(CVTextStorage *text);
    void stopText();
    void startParagraphWithStyle(const std::optional<platform::ParagraphStyle> &style);
    void stopParagraph();
    void _processPresentationElement(VFXMLElement *presentation);
    platform::Ref<CVItem> _processSlideElementFromXMLTree(VFXMLElement *slide);
    QList<platform::Ref<CVItem>> _processBulletsElementFromXMLTree(VFXMLElement *bullets);
    platform::Ref<CVItem> _processBulletElementFromXMLTree(VFXMLElement *bullet);
    void _setTextStorageFromXMLTreeItemColumn(VFXMLElement *notes, CVItem *item, CVColumn *column);
    void _appendRichTextFromXMLTreeState(const VFXMLNode &node, CVAttributeState *state, int depth);

    platform::Ref<CVOutline> m_outline;
    QByteArray m_data;
    platform::Ref<CVTextStorage> m_text;
    platform::MutableAttributedString m_buffer; // the text being filled, set on the storage at its end
    qsizetype m_runStart = 0;
    std::optional<platform::ParagraphStyle> m_paragraphStyle;
};
