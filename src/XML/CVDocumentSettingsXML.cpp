/*
 * Stores and restores the settings that go with an outline: the state of its editor, its page
 * headers and footers, and the outline's own options. The writers leave out most values that equal
 * a default, and the readers mostly keep what the target already holds when an attribute is
 * missing. The settings loader walks its children by name, passes page adornments on to their own
 * loader, and also sets several editor values directly. The editor loader depends on the order of
 * the child elements, so its writer must keep to that order.
 */
#include "XML/CVDocumentSettingsXML.h"

#include "Model/CVEditorState.h"
#include "Model/CVOutline.h"
#include "Model/CVPageAdornment.h"
#include "Model/CVTextStorage.h"
#include "Varn/Foundation/VFEnumNameTable.h"
#include "Varn/Foundation/VFXMLCursor.h"
#include "Varn/Foundation/VFXMLDocument.h"
#include "Varn/Foundation/VFXMLElement.h"
#include "XML/CVPrintInfoXML.h"
#include "XML/CVXMLExporter.h"
#include "XML/CVXMLFormat.h"
#include "XML/CVXMLGeometry.h"
#include "XML/CVXMLImporter.h"
#include "XML/CVXMLStyledText.h"
#include "Model/CVOutlineStyle.h"
#include "Varn/Style/VSColorXML.h"
#include "Varn/Style/VSStyle.h"

#include <cmath>

namespace {

const VFEnumNameTable &titleDisplayModes()
{
    // The name tables come from CVEditorState. Writing and reading go through the same table, so
    // that a name written for a mode is found again. The writers treat the mode 0 as the default
    // and leave it out.
    return *CVEditorState::titleDisplayModeTable();
}
const VFEnumNameTable &columnTitleDisplayModes()
{
    return *CVEditorState::columnHeaderDisplayModeTable();
}
const VFEnumNameTable &drawerDisplayModes()
{
    return *CVEditorState::drawerDisplayModeTable();
}
const VFEnumNameTable &drawerEdges()
{
    return *CVEditorState::drawerPreferredEdgeTable();
}
const VFEnumNameTable &findScopes()
{
    return *CVEditorState::findScopeTable();
}

// Unsigned integers of attributes: the leading number, negative ones as 0.
quint32 unsignedAttribute(const VFXMLElement *element, const QString &name)
{
    // The value is kept within 32 bits: -5 gives 0 and 5000000000 gives 4294967295.
    const qint64 value = element->integerValueForAttribute(name);
    return value < 0 ? 0 : quint32(std::min<qint64>(value, 0xFFFFFFFF));
}

void setIDs(VFXMLDocument *document, const QString &name, const QStringList &ids)
{
    // The identifiers are joined by single spaces, so "a" and "b" become "a b". The loader splits
    // at spaces, hence an identifier must not contain one.
    document->pushElement(name);
    document->setAttributeString(QStringLiteral("ids"), ids.join(u' '));
    document->popElement();
}

} // namespace

// ---- editor

namespace CVEditorStateXML {

QString xmlElementName()
{
    return QStringLiteral("editor");
}

void appendXML(const CVEditorState &state, VFXMLDocument *document)
{
    // An attribute is written when its value differs from the default. A state with default values
    // throughout gives an editor element without attributes.
    const QString yes = QStringLiteral("yes");
    document->pushElement(xmlElementName());
    if (state.preferredContentSize() != CVEditorState::defaultContentSize())
        document->setAttributeString(QStringLiteral("content-size"), CVStringFromSize(state.preferredContentSize()));
    if (!state.scrollPosition().isNull())
        document->setAttributeString(QStringLiteral("scroll-position"), CVStringFromPoint(state.scrollPosition()));
    if (state.titleDisplayMode() != 0)
        document->setAttributeString(QStringLiteral("outline-title-display-mode"), titleDisplayModes().nameForEnum(state.titleDisplayMode()));
    if (state.columnHeaderDisplayMode() != 0)
        document->setAttributeString(QStringLiteral("column-titles-display-mode"),
                                     columnTitleDisplayModes().nameForEnum(state.columnHeaderDisplayMode()));
    if (state.rulerVisible())
        document->setAttributeString(QStringLiteral("ruler-visible"), yes);
    // Inches are the unwritten default, and an empty unit is not written either.
    if (!state.rulerMeasurementUnits().isEmpty() && state.rulerMeasurementUnits() != u"Inches")
        document->setAttributeString(QStringLiteral("ruler-units"), state.rulerMeasurementUnits());
    if (!state.isStatusVisible())
        document->setAttributeString(QStringLiteral("status-visible"), QStringLiteral("no"));
    if (state.foldedEditingEnabled())
        document->setAttributeString(QStringLiteral("should-edit-text-folded"), yes);
    // The stored flag has the opposite sense of the property: "yes" is written when the tags are
    // not shown. The loader turns it round again.
    if (!state.showsAttachmentTags())
        document->setAttributeString(QStringLiteral("hide-attachment-tags"), yes);
    if (!state.notesDisplayedInline())
        document->setAttributeString(QStringLiteral("note-display"), QStringLiteral("out-of-line"));
    if (state.inlineNotesSpanDocument())
        document->setAttributeString(QStringLiteral("inline-notes-span"), QStringLiteral("full"));
    if (state.isContinuousSpellCheckingEnabled())
        document->setAttributeString(QStringLiteral("is-spellchecking-enabled"), yes);

    // The element exists if at least one of its three values differs from the default, and the
    // same tests then decide on each attribute. A new attribute has to be added to this condition
    // too, or it is lost when the others are at their defaults.
    if (!state.isNoteExpanded() || state.noteHeight() != CVEditorState::defaultNotesHeight() || state.notesScrollPosition() != 0) {
        document->pushElement(QStringLiteral("note-split-view"));
        if (!state.isNoteExpanded())
            document->setAttributeString(QStringLiteral("is-note-expanded"), QStringLiteral("no"));
        if (state.noteHeight() != CVEditorState::defaultNotesHeight())
            document->setAttributeInteger(QStringLiteral("height"), state.noteHeight());
        if (state.notesScrollPosition() != 0)
            document->setAttributeInteger(QStringLiteral("scroll-position"), state.notesScrollPosition());
        document->popElement();
    }

    // This collects the values that become attributes of the drawer. The find terms are tested
    // separately because they become child elements, and they alone are enough to have the drawer
    // written.
    const bool drawerHasAttributes = state.drawerDisplayMode() != 0 || state.drawerWidth() != CVEditorState::defaultDrawerWidth() ||
                                     state.drawerScrollPosition() != 0 || state.drawerPreferredEdge() != 0 ||
                                     !state.stylePaletteExpanded() || state.stylePaletteHeight() != CVEditorState::defaultPaletteHeight() || state.findScope() != 0;
    if (drawerHasAttributes || !state.findTerms().isEmpty()) {
        document->pushElement(QStringLiteral("drawer"));
        if (state.drawerDisplayMode() != 0)
            document->setAttributeString(QStringLiteral("display"), drawerDisplayModes().nameForEnum(state.drawerDisplayMode()));
        if (state.drawerWidth() != CVEditorState::defaultDrawerWidth())
            document->setAttributeInteger(QStringLiteral("width"), state.drawerWidth());
        if (state.drawerScrollPosition() != 0)
            document->setAttributeInteger(QStringLiteral("scroll-position"), state.drawerScrollPosition());
        if (state.drawerPreferredEdge() != 0)
            document->setAttributeString(QStringLiteral("preferred-edge"), drawerEdges().nameForEnum(state.drawerPreferredEdge()));
        if (!state.stylePaletteExpanded())
            document->setAttributeString(QStringLiteral("palette-expanded"), QStringLiteral("no"));
        if (state.stylePaletteHeight() != CVEditorState::defaultPaletteHeight())
            document->setAttributeInteger(QStringLiteral("palette-height"), state.stylePaletteHeight());
        if (state.findScope() != 0)
            document->setAttributeString(QStringLiteral("find-scope"), findScopes().nameForEnum(state.findScope()));
        for (const QString &term : state.findTerms()) {
            document->pushElement(QStringLiteral("find-term"));
            document->setAttributeString(QStringLiteral("name"), term);
            document->popElement();
        }
        document->popElement();
    }
    // Empty lists get no element. The elements from here on must stay in this order, which is that
    // of the list in loadXML, as an element out of order is skipped there.
    if (!state.hoistedItemIDs().isEmpty())
        setIDs(document, QStringLiteral("hoisted-rows"), state.hoistedItemIDs());
    if (!state.selectedItemIDs().isEmpty())
        setIDs(document, QStringLiteral("selected-rows"), state.selectedItemIDs());
    if (!state.selectedColumnIDs().isEmpty())
        setIDs(document, QStringLiteral("selected-columns"), state.selectedColumnIDs());
    const platform::Range range = state.selectedCharacterRange();
    // A range that is not found and has length 0 means no selection and is left out. A found range
    // of length 0, a caret, is still written.
    if (!range.isNotFound() || range.length != 0) {
        document->pushElement(QStringLiteral("selected-characters"));
        document->setAttributeString(QStringLiteral("range"), CVStringFromRange(range));
        document->popElement();
    }
    document->popElement();
}

void loadXML(CVEditorState &state, VFXMLCursor *cursor)
{
    // The editor element is fetched before the loop below moves the cursor, and the two helpers
    // read its attributes from it.
    const VFXMLElement *editor = cursor->currentElement();
    auto has = [editor](const char *name) { return editor->hasAttributeNamed(QString::fromLatin1(name)); };
    auto attr = [editor](const char *name) { return editor->attributeNamed(QString::fromLatin1(name)); };

    const QString contentSize = attr("content-size");
    // The height found here is needed later as the upper limit of the note height. It starts as
    // the present height, so that there is a limit even when the stored size cannot be used.
    double contentHeight = state.preferredContentSize().height();
    if (!contentSize.isEmpty()) {
        const QSizeF size = CVSizeFromString(contentSize);
        // A size counts as empty when its width or its height is zero or less. Such a size is
        // ignored, and the state keeps its own.
        if (!size.isEmpty()) {
            state.setPreferredContentSize(size);
            contentHeight = size.height();
        }
    } else {
        // Without "content-size" the two sides may come as separate integers, and a missing side
        // keeps its present value: 800 by 600 with a "content-width" of 700 gives 700 by 600.
        QSizeF size = state.preferredContentSize();
        if (!attr("content-width").isEmpty())
            size.setWidth(editor->integerValueForAttribute(QStringLiteral("content-width")));
        if (!attr("content-height").isEmpty())
            size.setHeight(editor->integerValueForAttribute(QStringLiteral("content-height")));
        state.setPreferredContentSize(size);
        contentHeight = size.height();
    }
    if (has("scroll-position"))
        state.setScrollPosition(CVPointFromString(attr("scroll-position")));
    // The two display modes are set even if their attributes are absent; the table is then asked
    // for an empty name. The attributes tested with has() leave the state alone when they are
    // missing.
    state.setTitleDisplayMode(titleDisplayModes().enumForName(attr("outline-title-display-mode")));
    state.setColumnHeaderDisplayMode(columnTitleDisplayModes().enumForName(attr("column-titles-display-mode")));
    if (has("ruler-visible"))
        state.setRulerVisible(attr("ruler-visible") == u"yes");
    if (has("ruler-units"))
        state.setRulerMeasurementUnits(attr("ruler-units"));
    // The status is hidden by "no" alone, while the flags compared with "yes" are off for any
    // other value.
    if (has("status-visible"))
        state.setIsStatusVisible(attr("status-visible") != u"no");
    if (has("should-edit-text-folded"))
        state.setFoldedEditingEnabled(attr("should-edit-text-folded") == u"yes");
    if (has("hide-attachment-tags"))
        state.setShowsAttachmentTags(attr("hide-attachment-tags") != u"yes");
    // These two are set whether or not the attribute is there: notes are inline unless
    // "out-of-line" is given, and they span the document only for "full".
    state.setNotesDisplayedInline(attr("note-display") != u"out-of-line");
    state.setInlineNotesSpanDocument(attr("inline-notes-span") == u"full");
    if (has("is-spellchecking-enabled"))
        state.setIsContinuousSpellCheckingEnabled(attr("is-spellchecking-enabled") == u"yes");

    // Each child is looked for after the one before it: one out of that order is skipped.
    static const QStringList order{QStringLiteral("note-split-view"), QStringLiteral("drawer"), QStringLiteral("hoisted-rows"),
                                   QStringLiteral("selected-rows"), QStringLiteral("selected-columns"),
                                   QStringLiteral("selected-characters")};
    qsizetype next = 0;
    while (VFXMLElement *e = cursor->nextChildElement()) {
        // Names that are not in the list give -1, which is always below next, so they are skipped
        // without being rejected. After "selected-rows", index 3, next is 4: a later "drawer",
        // index 1, or a second "selected-rows" is passed over.
        const qsizetype index = order.indexOf(e->name());
        if (index < next)
            continue;
        next = index + 1;
        // Splits the list that setIDs joined, so "a b" gives two identifiers. It is used by the
        // three cases that carry identifiers.
        auto ids = [e] { return e->attributeNamed(QStringLiteral("ids")).split(u' '); };
        // The case numbers are positions in the list above and have to be changed together with
        // it.
        switch (index) {
        case 0: {
            // A missing attribute means expanded, as the writer records just the "no".
            state.setIsNoteExpanded(e->attributeNamed(QStringLiteral("is-note-expanded")) != u"no");
            if (e->hasAttributeNamed(QStringLiteral("height"))) {
                quint32 height = unsignedAttribute(e, QStringLiteral("height"));
                // The note area cannot be higher than the content: 900 in a content height of 600
                // becomes 600. The test for a negative content height keeps such a value from
                // being converted to an unsigned number.
                if (contentHeight >= 0 && height > contentHeight)
                    height = quint32(contentHeight);
                state.setNoteHeight(height);
            }
            if (e->hasAttributeNamed(QStringLiteral("scroll-position")))
                state.setNotesScrollPosition(unsignedAttribute(e, QStringLiteral("scroll-position")));
            break;
        }
        case 1: {
            // Display mode and edge are looked up even when absent, whereas the sizes and scroll
            // positions below change only if they are present.
            state.setDrawerDisplayMode(drawerDisplayModes().enumForName(e->attributeNamed(QStringLiteral("display"))));
            state.setDrawerPreferredEdge(drawerEdges().enumForName(e->attributeNamed(QStringLiteral("preferred-edge"))));
            if (e->hasAttributeNamed(QStringLiteral("width")))
                state.setDrawerWidth(unsignedAttribute(e, QStringLiteral("width")));
            if (e->hasAttributeNamed(QStringLiteral("scroll-position")))
                state.setDrawerScrollPosition(unsignedAttribute(e, QStringLiteral("scroll-position")));
            if (e->hasAttributeNamed(QStringLiteral("palette-height")))
                state.setStylePaletteHeight(unsignedAttribute(e, QStringLiteral("palette-height")));
            // If the attribute is present, any value but "yes" collapses the palette; if it is
            // absent, the palette stays as it is.
            if (e->hasAttributeNamed(QStringLiteral("palette-expanded")))
                state.setStylePaletteExpanded(e->attributeNamed(QStringLiteral("palette-expanded")) == u"yes");
            const QString scope = e->attributeNamed(QStringLiteral("find-scope"));
            if (!scope.isEmpty())
                state.setFindScope(findScopes().enumForName(scope));
            // The terms found replace the whole list. Entries without a name are dropped, and a
            // drawer without terms clears the list. They are read straight from the element,
            // without moving the cursor.
            QStringList terms;
            for (const VFXMLElement *term : e->childElementsNamed(QStringLiteral("find-term"))) {
                const QString name = term->attributeNamed(QStringLiteral("name"));
                if (!name.isEmpty())
                    terms.append(name);
            }
            state.setFindTerms(terms);
            break;
        }
        case 2:
            state.setHoistedItemIDs(ids());
            break;
        case 3:
            state.setSelectedItemIDs(ids());
            break;
        case 4:
            state.setSelectedColumnIDs(ids());
            break;
        case 5:
            state.setSelectedCharacterRange(CVRangeFromString(e->attributeNamed(QStringLiteral("range"))));
            break;
        }
    }
}

} // namespace CVEditorStateXML

// ---- page adornment

namespace {
// Ties a page identifier to the name of its element. It holds the address of the identifier
// instead of a copy, so that setting up the table does not depend on the strings having been
// constructed before it.
struct PageElement {
    const QString *page;
    const char *elementName;
};
// The table serves both directions: it gives the order in which pages are written and the names
// the loader recognises. A new kind of page needs an entry here to be stored at all.
const PageElement pageElements[] = {
    {&CVPageAdornment::MasterPagePageIdentifier, "master-page-headers"},
    {&CVPageAdornment::OddPagesPageIdentifier, "odd-page-headers"},
    {&CVPageAdornment::EvenPagesPageIdentifier, "even-page-headers"},
    {&CVPageAdornment::FirstPagePageIdentifier, "first-page-headers"},
};
// The order in which the texts of a page are written: left, centre, right, for headers first and
// then for footers.
const QString *const locations[] = {&CVPageAdornment::LeftHeaderFooterName, &CVPageAdornment::CenterHeaderFooterName,
                                    &CVPageAdornment::RightHeaderFooterName};
} // namespace

namespace CVPageAdornmentXML {

QString xmlElementName()
{
    return QStringLiteral("page-adornment");
}

void appendXML(const CVPageAdornment &adornment, VFXMLDocument *document, const CVXMLExporter *)
{
    // The element is pushed before it is known whether there is anything to say, and it is kept in
    // a variable so that it can be taken out again at the end.
    VFXMLElement *element = document->pushElement(xmlElementName());
    if (adornment.headerTopMargin() != CVPageAdornment::DefaultMargin)
        document->setAttributeString(QStringLiteral("header-top-margin"), CVStringFromReal(adornment.headerTopMargin()));
    if (adornment.footerBottomMargin() != CVPageAdornment::DefaultMargin)
        document->setAttributeString(QStringLiteral("footer-bottom-margin"), CVStringFromReal(adornment.footerBottomMargin()));
    if (adornment.shouldMirrorMargins())
        document->setAttributeString(QStringLiteral("mirror-margins"), QStringLiteral("yes"));
    const QStringList pages = adornment.pageIdentifiers();
    // Attributes set so far already make the element worth keeping. This has to be asked before
    // the pages are written, and a page found below sets the flag as well.
    bool wroteSomething = element->hasAttributes();
    for (const PageElement &pe : pageElements) {
        const QString &page = *pe.page;
        if (!pages.contains(page))
            continue;
        // A page that the adornment lists counts as content even if its element ends up with
        // neither attributes nor texts.
        wroteSomething = true;
        document->pushElement(QString::fromLatin1(pe.elementName));
        // The master page has no active flag; for the other pages it is written when it is on, and
        // a missing flag is read as off.
        if (page != CVPageAdornment::MasterPagePageIdentifier && adornment.customHeadersAndFootersAreActiveForPage(page))
            document->setAttributeString(QStringLiteral("is-active"), QStringLiteral("yes"));
        const float headerBottom = adornment.headerBottomMarginForPageIdentifier(page);
        const float footerTop = adornment.footerTopMarginForPageIdentifier(page);
        if (headerBottom != CVPageAdornment::DefaultMargin)
            document->setAttributeString(QStringLiteral("header-bottom-margin"), CVStringFromReal(headerBottom));
        if (footerTop != CVPageAdornment::DefaultMargin)
            document->setAttributeString(QStringLiteral("footer-top-margin"), CVStringFromReal(footerTop));
        for (const QString *type : {&CVPageAdornment::HeadersIdentifier, &CVPageAdornment::FootersIdentifier}) {
            const QString elementName = *type == CVPageAdornment::HeadersIdentifier ? QStringLiteral("header") : QStringLiteral("footer");
            for (const QString *location : locations) {
                CVTextStorage *text = adornment.valueOfTypeAtLocationPageIdentifier(*type, *location, page);
                // An absent or empty text gets no element, so its place is simply missing from the
                // file.
                if (!text || text->length() == 0)
                    continue;
                document->pushElement(elementName);
                document->setAttributeString(QStringLiteral("location"), *location);
                CVXMLStyledText::appendXML(document, text);
                document->popElement();
            }
        }
        document->popElement();
    }
    // The element has to be popped before the test that follows, because topElement() must then be
    // its parent, from which it is removed.
    document->popElement();
    // Nothing differs from the defaults: no element at all.
    if (!wroteSomething)
        document->topElement()->removeChild(VFXMLNode(element));
}

void loadXML(CVPageAdornment &adornment, VFXMLCursor *cursor, CVXMLImporter *importer)
{
    const VFXMLElement *e = cursor->currentElement();
    // The presence of each attribute is tested first, so that a missing margin leaves the
    // adornment's value as it is and does not reset it.
    if (e->hasAttributeNamed(QStringLiteral("header-top-margin")))
        adornment.setHeaderTopMargin(float(e->realValueForAttributeDefaultValue(QStringLiteral("header-top-margin"), 36)));
    if (e->hasAttributeNamed(QStringLiteral("footer-bottom-margin")))
        adornment.setFooterBottomMargin(float(e->realValueForAttributeDefaultValue(QStringLiteral("footer-bottom-margin"), 36)));
    // These two margins may also stand on the adornment element itself, where they are taken for
    // the master page. The writer puts them on the page elements, which are read afterwards, so a
    // value given there replaces this one.
    if (e->hasAttributeNamed(QStringLiteral("header-bottom-margin")))
        adornment.setHeaderBottomMarginForPageIdentifier(
            float(e->realValueForAttributeDefaultValue(QStringLiteral("header-bottom-margin"), 36)), CVPageAdornment::MasterPagePageIdentifier);
    if (e->hasAttributeNamed(QStringLiteral("footer-top-margin")))
        adornment.setFooterTopMarginForPageIdentifier(
            float(e->realValueForAttributeDefaultValue(QStringLiteral("footer-top-margin"), 36)), CVPageAdornment::MasterPagePageIdentifier);
    if (e->hasAttributeNamed(QStringLiteral("mirror-margins")))
        adornment.setShouldMirrorMargins(e->attributeNamed(QStringLiteral("mirror-margins")) == u"yes");

    while (VFXMLElement *child = cursor->nextChildElement()) {
        // The child's name is looked up in the table that the writer uses. An unknown child is
        // rejected, and reading goes on with the next one.
        const PageElement *pe = nullptr;
        for (const PageElement &candidate : pageElements)
            if (child->name() == QLatin1String(candidate.elementName))
                pe = &candidate;
        if (!pe) {
            VFXMLRejectElement(cursor);
            continue;
        }
        const QString &page = *pe->page;
        // Set for every page but the master: a page element without "is-active" switches its
        // custom headers and footers off, even if they were on before.
        if (page != CVPageAdornment::MasterPagePageIdentifier)
            adornment.setCustomHeadersAndFootersAreActiveForPage(child->attributeNamed(QStringLiteral("is-active")) == u"yes", page);
        if (child->hasAttributeNamed(QStringLiteral("header-bottom-margin")))
            adornment.setHeaderBottomMarginForPageIdentifier(
                float(child->realValueForAttributeDefaultValue(QStringLiteral("header-bottom-margin"), 36)), page);
        if (child->hasAttributeNamed(QStringLiteral("footer-top-margin")))
            adornment.setFooterTopMarginForPageIdentifier(
                float(child->realValueForAttributeDefaultValue(QStringLiteral("footer-top-margin"), 36)), page);
        // Two levels are opened from here, first the page and then each header or footer in it.
        // Each opening has its own closing call, and the cursor must be back at the page before
        // the next text is sought.
        cursor->openElement();
        while (VFXMLElement *text = cursor->nextChildElement()) {
            const bool header = text->name() == u"header";
            if (!header && text->name() != u"footer") {
                VFXMLRejectElement(cursor);
                continue;
            }
            const QString location = text->attributeNamed(QStringLiteral("location"));
            // Any location other than "left" and "right", a missing one included, is read as the
            // centre.
            const QString &key = location == u"left"    ? CVPageAdornment::LeftHeaderFooterName
                                 : location == u"right" ? CVPageAdornment::RightHeaderFooterName
                                                        : CVPageAdornment::CenterHeaderFooterName;
            cursor->openElement();
            // This moves the cursor to the first child so that the test below can look at it. The
            // returned element is not needed, as the test works on the cursor's current child. If
            // that is not styled text, the place keeps what it had.
            cursor->nextChildElement();
            if (CVXMLStyledText::canReadFromNode(cursor->currentChild())) {
                // The slot's own base style lets variables and embedded files
                // resolve like those of any other text in the document.
                CVOutline *destination = importer && importer->destinationOutline() ? importer->destinationOutline()
                                                                                    : adornment.outline();
                platform::Ref<VSStyle> base = adornment.createBaseStyleForLocation(key);
                // The importer may be null: styles are then kept and no attachments are handed
                // over. The document is that of the importer's destination outline if there is
                // one, else that of the adornment's outline, or null if there is neither.
                platform::Ref<CVTextStorage> storage = CVXMLStyledText::readFromCursor(
                    cursor, base.get(), importer && importer->discardStyles(), importer ? importer->attachments() : nullptr,
                    destination ? destination->document() : nullptr);
                adornment.setValueOfTypeAtLocationPageIdentifier(
                    storage.get(), header ? CVPageAdornment::HeadersIdentifier : CVPageAdornment::FootersIdentifier, key, page);
            }
            // Closed outside the test, as the element was opened whether or not its text could be
            // read.
            cursor->closeElement();
        }
        cursor->closeElement();
    }
}

} // namespace CVPageAdornmentXML

// ---- settings

namespace CVOutlineSettingsXML {

void appendXML(CVOutline *outline, VFXMLDocument *document, const CVXMLExporter *exporter, const QVariantMap *printInfo)
{
    document->pushElement(QStringLiteral("settings"));
    // An absent or empty base style gets no element. If there is one, it is wrapped in
    // "base-style" so that the loader can tell its purpose from the name of the outer element.
    if (const VSStyle *base = outline->baseStyle(); base && !base->isEmpty()) {
        document->pushElement(QStringLiteral("base-style"));
        base->appendXML(document);
        document->popElement();
    }
    // A colour that is not valid stands for none and is skipped. The names must match those that
    // loadXML compares with.
    const std::pair<const char *, QColor> colors[] = {{"alternate-color", outline->alternateColor()},
                                                      {"horizontal-grid-color", outline->horizontalGridColor()},
                                                      {"vertical-grid-color", outline->verticalGridColor()}};
    for (const auto &[name, color] : colors) {
        if (!color.isValid())
            continue;
        document->pushElement(QString::fromLatin1(name));
        VSColorXML::appendXML(document, color);
        document->popElement();
    }
    // Generating level styles is the default, so the element appears only to switch it off; the
    // loader takes any text but "no" as on.
    if (!outline->autogenerateLevelStyles())
        document->appendElementContainingString(QStringLiteral("auto-generate-level-styles"), QStringLiteral("no"));
    CVPageAdornmentXML::appendXML(outline->pageAdornment(), document, exporter);
    // Callers pass null to leave the print settings out.
    if (printInfo)
        CVPrintInfoXML::appendXML(document, *printInfo, CVPrintInfoXML::sharedPrintInfoDictionary());
    // An interval of 0 is not written, and the loader then leaves the outline's interval alone.
    if (outline->autosaveInterval() != 0)
        document->appendElementContainingString(QStringLiteral("autosave-interval"), CVStringFromReal(outline->autosaveInterval()));
    document->popElement();
}

void loadXML(CVOutline *outline, VFXMLCursor *cursor, CVXMLImporter *importer)
{
    // The editor state is changed in place while the children are read. Several elements can set
    // the same value, and the one that comes last in the file decides.
    CVEditorState *editor = outline->editorState();
    while (VFXMLElement *child = cursor->nextChildElement()) {
        const QString &name = child->name();
        const QString text = CVCharacterDataFromElement(child);
        // The comparison is exact, without trimming, so " yes" with a space counts as no. The
        // numbers further down are trimmed first.
        const bool yes = text == u"yes";
        if (name == u"base-style") {
            cursor->openElement();
            // This call opens the style element when it finds it, so that success needs a closing
            // call of its own, also when the style is discarded. The closing call after the block
            // belongs to "base-style" and is always made.
            if (cursor->openNextChildElementNamed(VSStyle::XMLElementName)) {
                if (!(importer && importer->discardStyles())) {
                    // The style is created in the outline's style context, loaded completely and
                    // then installed, so the outline does not see it half read.
                    auto base = platform::make<CVOutlineStyle>(outline->styleContext());
                    base->loadXML(cursor);
                    outline->_setBaseStyle(base.get());
                }
                cursor->closeElement();
            }
            cursor->closeElement();
        } else if (name == u"background-color" || name == u"alternate-color" || name == u"horizontal-grid-color" ||
                   name == u"vertical-grid-color" || name == u"grid-color") {
            // The colour is read directly from the child element, without opening the cursor. A
            // missing or unreadable colour rejects the whole element and leaves the outline's
            // colour unchanged.
            const VFXMLElement *colorElement = child->firstChildNamed(QStringLiteral("color"));
            const std::optional<QColor> color = colorElement ? VSColorXML::colorFromElement(colorElement) : std::nullopt;
            if (!color) {
                VFXMLRejectElement(cursor);
            } else if (name == u"background-color") {
                outline->setBackgroundColor(*color);
            } else if (name == u"alternate-color") {
                outline->setAlternateColor(*color);
            } else if (name == u"grid-color") {
                // One "grid-color" stands for both directions. The writer stores the two
                // separately, and either can still be changed by a more specific element that
                // follows.
                outline->setHorizontalGridColor(*color);
                outline->setVerticalGridColor(*color);
            } else if (name == u"horizontal-grid-color") {
                outline->setHorizontalGridColor(*color);
            } else {
                outline->setVerticalGridColor(*color);
            }
        } else if (name == u"auto-generate-level-styles") {
            outline->setAutogenerateLevelStyles(text != u"no");
        } else if (name == u"autosave-interval") {
            const float seconds = text.trimmed().toFloat();
            // Text that is no number, a negative number, infinity and not-a-number all give 0, the
            // value the writer leaves out. "30" gives 30.
            outline->setAutosaveInterval(std::isfinite(seconds) && seconds > 0 ? seconds : 0);
        } else if (name == u"is-editable") {
            outline->setIsEditable(yes);
        } else if (name == u"page-adornment") {
            // A copy is loaded and then put back; without the last step the changes would be lost.
            // Starting from the outline's present adornment keeps the values that the file does
            // not mention.
            CVPageAdornment adornment = outline->pageAdornment();
            cursor->openElement();
            CVPageAdornmentXML::loadXML(adornment, cursor, importer);
            cursor->closeElement();
            outline->setPageAdornment(adornment);
        } else if (name == CVPrintInfoXML::xmlElementName()) {
            cursor->openElement();
            const QVariantMap shared = CVPrintInfoXML::sharedPrintInfoDictionary();
            if (auto printInfo = CVPrintInfoXML::printInfoFromXML(cursor, shared))
                importer->setPrintInfo(printInfo);
            cursor->closeElement();
        } else if (name == u"note-height") {
            // Negative heights and text that is no integer give 0: "-20" and "abc" both do, while
            // " 120 " gives 120.
            editor->setNoteHeight(quint32(std::max(0, text.trimmed().toInt())));
        } else if (name == u"is-status-visible") {
            editor->setIsStatusVisible(yes);
        } else if (name == u"header-display") {
            const QString mode = child->attributeNamed(QStringLiteral("mode"));
            // The mode names are translated here by hand and not through the name table: "off" is
            // 1, "auto" is 2, and anything else, or no attribute, is 0.
            editor->setColumnHeaderDisplayMode(mode == u"off" ? 1 : mode == u"auto" ? 2 : 0);
        } else if (name == u"displays-title") {
            // Just a "yes" has an effect, setting mode 2; any other text leaves the mode as it is.
            if (yes)
                editor->setTitleDisplayMode(2);
        } else if (name == u"outline-title-display-mode") {
            // The name is checked before it is looked up, so an unknown one is rejected and the
            // present mode survives.
            if (titleDisplayModes().isEnumName(text))
                editor->setTitleDisplayMode(titleDisplayModes().enumForName(text));
            else
                VFXMLRejectElement(cursor);
        } else if (name == u"hide-attachment-tags") {
            // This element and "show-image-borders" set the same property with opposite senses:
            // "yes" here hides the tags, "yes" there shows them.
            editor->setShowsAttachmentTags(!yes);
        } else if (name == u"show-image-borders") {
            editor->setShowsAttachmentTags(yes);
        } else if (name == u"is-spellchecking-enabled") {
            editor->setIsContinuousSpellCheckingEnabled(yes);
        } else if (name == u"should-display-notes-inline") {
            editor->setNotesDisplayedInline(yes);
        } else if (name == u"note-display") {
            // Both spellings are matched exactly and anything else is rejected, unlike the
            // editor's attribute of this name, where any value but "out-of-line" means inline.
            if (text == u"in-line")
                editor->setNotesDisplayedInline(true);
            else if (text == u"out-of-line")
                editor->setNotesDisplayedInline(false);
            else
                VFXMLRejectElement(cursor);
        } else if (name == u"is-note-expanded") {
            // Here the text must be "yes" to expand the note, while the attribute of the editor
            // element collapses it for "no" alone.
            editor->setIsNoteExpanded(yes);
        } else if (name == u"should-edit-text-folded") {
            editor->setFoldedEditingEnabled(yes);
        } else if (name == u"should-print-column-headers" || name == u"should-print-notes" || name == u"should-print-background") {
            // accepted, and settled elsewhere now
        } else {
            VFXMLRejectElement(cursor);
        }
    }
}

} // namespace CVOutlineSettingsXML
