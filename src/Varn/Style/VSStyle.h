#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

class QFont;
class QImage;
class QSize;
namespace platform {
class AttributeDictionary;
class Pasteboard;
class ParagraphStyle;
class UndoManager;
} // namespace platform
class VFXMLCursor;
class VFXMLDocument;
class VSAttributeMap;
class VSNamedStyle;
class VSStyleAttribute;
class VSStyleAttributeRegistry;
class VSStyleContext;
class VSStyleListener;
class VSStyleOwner;
class VSStyleSet;

// The pasteboard and drag type of styles.
extern const QString VSStylesPasteboardType; // "com.varngroup.VarnStyle.styles"

// A set of formatting values. A style defines some attributes itself (local
// values) and takes the rest, in this order, from the named styles it inherits
// (the last one first) and from its cascade styles (in order, each with all it
// takes itself); an attribute nothing defines has its default. Where the
// cascade reaches a style along several paths (a cell style cascades from its
// column's style and its row's style, both from the outline's base style),
// the style counts at its last place, so shared ancestors rank below
// everything that derives from them.
//
// Every change of values, inherited styles or cascade tells the style's owner
// and listeners, and those of every style that takes values from it, before
// and after, with the style that was edited as the instigator. Value changes
// register their inverse with the context's undo manager while undo is
// enabled for the style (off by default). Main thread only.
class VSStyle : public platform::RefCounted {
public:
    using StyleList = QList<platform::Ref<VSStyle>>;

    // The cascade styles as the style keeps them: read like a StyleList, valid
    // until the cascade changes.
    class CascadeList {
    public:
        using value_type = platform::Ref<VSStyle>;
        using const_iterator = const platform::Ref<VSStyle> *;
        using iterator = const_iterator;
        CascadeList(const platform::Ref<VSStyle> *begin, qsizetype size) : m_begin(begin), m_size(size) {}
        const_iterator begin() const { return m_begin; }
        const_iterator end() const { return m_begin + m_size; }
        qsizetype size() const { return m_size; }
        bool isEmpty() const { return m_size == 0; }
        bool empty() const { return m_size == 0; }
        const platform::Ref<VSStyle> &operator[](qsizetype i) const { return m_begin[i]; }
        const platform::Ref<VSStyle> &at(qsizetype i) const { return m_begin[i]; }
        const platform::Ref<VSStyle> &front() const { return m_begin[0]; }
        const platform::Ref<VSStyle> &constFirst() const { return m_begin[0]; }
        const platform::Ref<VSStyle> &first() const { return m_begin[0]; }
        bool contains(const VSStyle *style) const;
        bool contains(const platform::Ref<VSStyle> &style) const { return contains(style.get()); }
        StyleList toList() const { return StyleList(begin(), end()); }
        operator StyleList() const { return toList(); }
        friend bool operator==(const CascadeList &a, const StyleList &b) { return a.toList() == b; }
        friend bool operator==(const StyleList &a, const CascadeList &b) { return b == a; }

    private:
        const platform::Ref<VSStyle> *m_begin;
        qsizetype m_size;
    };

    explicit VSStyle(VSStyleContext *context);
    VSStyle(VSStyleContext *context, const StyleList &cascadeStyles);

    VSStyleContext *context() const;
    platform::UndoManager *undoManager() const;
    // The context's registry, or the shared one for a style without context.
    VSStyleAttributeRegistry *registry() const;

    // Cascade and inheritance. A style that would end up taking values from
    // itself is refused (NSInvalidArgumentException). Cascade changes are not
    // undoable: they follow structure (a row's parent) that has its own undo.
    CascadeList cascadeStyles() const;
    void setCascadeStyle(VSStyle *style); // null removes every cascade style
    void setCascadeStyles(const StyleList &styles);
    const StyleList &inheritedStyles() const;
    void setInheritedStyles(const StyleList &styles); // undoable

    // Effective values (the hot path of drawing and sorting; inline below).
    QVariant valueForAttribute(const VSStyleAttribute *attribute) const;
    QVariant valueForAttributeKey(const QString &key) const;
    // The style's own value; invalid when it defines none.
    QVariant localValueForAttribute(const VSStyleAttribute *attribute) const;
    QVariant localValueForAttributeKey(const QString &key) const;
    bool definesAttributeLocally(const VSStyleAttribute *attribute) const;
    // The first style of the resolution order (this one first) that defines the key.
    VSStyle *associatedStyleDefiningAttributeKey(const QString &key) const;

    // Sets (an invalid value removes) the local value; answers whether it
    // changed. A value of the wrong kind raises NSInvalidArgumentException.
    bool setValueForAttribute(const QVariant &value, const VSStyleAttribute *attribute);
    // The same by key; an unknown key raises NSInvalidArgumentException.
    bool setValueForAttributeKey(const QVariant &value, const QString &key);
    void removeValuesForKeys(const QStringList &keys);

    bool hasLocallyDefinedAttributeKeys() const { return m_values && m_values->count > 0; }
    // In registration order.
    QStringList copyLocallyDefinedAttributeKeys() const;
    QList<VSStyleAttribute *> locallyDefinedAttributes() const;
    // Keys whose effective value is defined somewhere and differs from the default.
    QStringList nonDefaultAttributeKeys() const;
    // No local values and no inherited styles.
    bool isEmpty() const { return !hasLocallyDefinedAttributeKeys() && inheritedStyles().isEmpty(); }

    // Replaces local values and inherited styles by those of another style.
    void setStyle(const VSStyle *other);
    // mergeStyle(other) is mergeStyleOnlyMissingOnlyLocal(other, false, false).
    void mergeStyle(const VSStyle *other);
    // Takes the other style's local values (all, or only those this style does
    // not define); unless onlyLocal, also adds its inherited styles.
    void mergeStyleOnlyMissingOnlyLocal(const VSStyle *other, bool onlyMissing, bool onlyLocal);
    // Drops local values equal to what the style would take without them.
    void removeRedundantValues();
    // Drops each local value that equals (comparison true) or differs from
    // (comparison false) the other style's effective value.
    void removeAttributesBasedOnStyleComparison(const VSStyle *other, bool comparison);
    // Clears local values and inherited styles. Goes through the replacement
    // installed with setRemoveLocalValuesReplacement() when there is one.
    void removeLocalValues();
    // The kit's own clearing, for a replacement to fall back on.
    void removeLocalValuesWithoutReplacement();
    static void setRemoveLocalValuesReplacement(std::function<void(VSStyle &)> replacement);

    // A new style in the same context with every effective value that something
    // defines as a local value; no cascade, no inherited styles.
    platform::Ref<VSStyle> createFlattenedStyle() const;
    // A new style with the same local values, inherited and cascade styles.
    platform::Ref<VSStyle> copy() const;

    // Whether this style is the given one or takes values from it, through
    // cascades and inherited styles.
    bool isInfluencedByStyle(const VSStyle *style) const;
    bool isInfluencedByAnyOfStyles(const StyleList &styles) const;
    // Visits the inherited and then the cascade styles (depth first, each
    // followed by its own when recursive; a style reached twice is visited
    // twice). A non-zero answer of the callback stops the walk and is answered.
    using AssociatedStyleCallback = std::function<int(VSStyle *style, void *context)>;
    virtual int iterateAssociatedStylesIncludeRootRecursivelyContext(const AssociatedStyleCallback &callback,
                                                                     bool includeRoot, bool recursively,
                                                                     void *context);

    // Owner (not retained; it clears itself with a null owner before it goes away).
    VSStyleOwner *owner() const;
    const QString &containerKey() const;
    void setOwnerContainerKey(VSStyleOwner *owner, const QString &containerKey);
    // Listeners are not retained and remove themselves before they go away.
    void addListener(VSStyleListener *listener);
    void removeListener(VSStyleListener *listener);

    void enableUndo() { m_undoEnabled = true; }
    void disableUndo() { m_undoEnabled = false; }
    bool isUndoEnabled() const { return m_undoEnabled; }
    // Nesting: as many enables as disables. While disabled the style's changes
    // tell nobody, neither its own owner and listeners nor those of its dependents.
    void disableChangeNotifications() { ++m_changeNotificationsDisabled; }
    void enableChangeNotifications();
    bool changeNotificationsEnabled() const { return m_changeNotificationsDisabled == 0; }

    // The name the style palette shows for the style in the current selection.
    const QString &selectionRelativeName() const;
    void setSelectionRelativeName(const QString &name);

    // The styles that list this one among their inherited styles (not retained).
    QList<VSStyle *> stylesInheritingThisStyle() const;

    // The styles this one takes values from, in resolution order, itself first.
    std::vector<VSStyle *> resolutionOrder() const;

    // ---- XML (VSStyleXML.cpp) ----
    static const QString XMLElementName; // "style"
    // Appends a style element: the inherited named styles by identifier, then
    // the local values in registration order.
    void appendXML(VFXMLDocument *document) const;
    // Reads the style element the cursor has entered into this style (its
    // local values and named styles are replaced). Values of attributes the
    // registry lacks, or that do not read, are dropped with a log line; a
    // value element without its key raises VFXMLLoadError.
    void loadXML(VFXMLCursor *cursor);

    // ---- What the text layer draws with (VSStyleDisplay.cpp) ----
    // The font of the effective family, size, weight and italic.
    QFont fontWithAttributeMap(const VSAttributeMap *attributeMap) const;
    platform::ParagraphStyle createParagraphStyleWithAttributeMap(const VSAttributeMap *attributeMap) const;
    // Sets the paragraph attributes that differ from what the style has.
    void setParagraphStyleWithAttributeMap(const platform::ParagraphStyle &paragraphStyle,
                                           const VSAttributeMap *attributeMap);
    // Every character and paragraph attribute of the text layer for this style
    // (values equal to the text layer's own defaults are left out).
    platform::AttributeDictionary createTextAttributesWithAttributeMap(const VSAttributeMap *attributeMap) const;
    // The same with one more entry, which mark (an address standing for that
    // key and value) names: kept beside them while they hold.
    platform::AttributeDictionary createMarkedTextAttributesWithAttributeMap(const VSAttributeMap *attributeMap,
                                                                            const void *mark, const QString &key,
                                                                            const QVariant &value) const;
    // A number that changes whenever any style's local values, cascade or
    // inherited styles change, a style goes, or an attribute map changes or
    // goes: what was worked out from styles holds while it stays the same.
    static quint64 valuesGeneration();
    static void noteValuesChanged();
    // A new style in the context holding as local values what the text
    // attributes say (the reverse of the above, for text read from outside).
    static platform::Ref<VSStyle> createStyleFromTextAttributesContextAttributeMap(
        const platform::AttributeDictionary &attributes, VSStyleContext *context, const VSAttributeMap *attributeMap);
    // Line height of the style's font with its line spacing, and without.
    double textHeight() const;
    double textHeightIgnoringLineSpacing() const;
    // A small image of what the style looks like (its background, an "A" in
    // its font, colour, underline and strikethrough), at the chit size lists use.
    QImage chitWithSize(const QSize &size) const;
    static QSize bestMultipleChitSize();
    // The platform alignment code of the effective paragraph alignment.
    int textAlignmentWithAttributeMap(const VSAttributeMap *attributeMap) const;
    // Between the 0 to 15 weight of styles and QFont's 100 to 900.
    static int qtWeightForFontWeight(double weight);
    static double fontWeightForQtWeight(int weight);

    // ---- Operations on a set of styles (VSStyleClassOperations.cpp) ----
    // Each sets a value on every style, leaving no local value where the
    // style would take the same value anyway, so repeated formatting does not
    // pile up redundant values. Toggles follow the state of the first style.
    static platform::Ref<VSStyleSet> createStyleSet();
    // The effective value every style shares, or an invalid QVariant when they
    // differ or there are none (what an inspector shows as "multiple").
    static QVariant commonValueForAttributeStyles(const VSStyleAttribute *attribute, const StyleList &styles);
    // The pasteboard type of style data; reading and writing it go with the
    // styles' XML.
    static QStringList readablePasteboardTypes();
    static QStringList writablePasteboardTypes();
    // Declares VSStylesPasteboardType and writes the styles' XML: flattened
    // (every effective value, no named styles), or as they are together with
    // the context's named styles.
    static void writeStylesToPasteboardFlatten(const StyleList &styles, platform::Pasteboard *pasteboard, bool flatten);
    // New styles in the context from the pasteboard's style data, named
    // styles merged into the context's list; none when there is none or it
    // does not read (logged).
    static StyleList readStylesFromPasteboardContext(platform::Pasteboard *pasteboard, VSStyleContext *context);
    static void setValueForAttributeStyles(const QVariant &value, const VSStyleAttribute *attribute,
                                           const StyleList &styles);
    static void changeAlignmentValueAttributeMap(const StyleList &styles, int alignment,
                                                 const VSAttributeMap *attributeMap);
    using FontConverter = std::function<QFont(const QFont &)>;
    // The converter (the font panel's choice) maps each style's font to its new
    // one; only the parts that changed are set.
    static void changeFontAttributeMap(const StyleList &styles, const FontConverter &converter,
                                       const VSAttributeMap *attributeMap);
    static void changeColorValueAttributeMap(const StyleList &styles, const QVariant &color,
                                             const VSAttributeMap *attributeMap);
    static void underlineAttributeMap(const StyleList &styles, const VSAttributeMap *attributeMap);
    static void outlineAttributeMap(const StyleList &styles, const VSAttributeMap *attributeMap);
    static void toggleBaseWritingDirectionAttributeMap(const StyleList &styles, const VSAttributeMap *attributeMap);
    static void changeRulerValueAttributeMap(const StyleList &styles, const platform::ParagraphStyle &paragraphStyle,
                                             const VSAttributeMap *attributeMap);
    // Outlined: drawn as strokes without fill (a positive stroke width).
    static bool isStyleOutlinedAttributeMap(const VSStyle *style, const VSAttributeMap *attributeMap);
    // Each style inherits the named style (last, so it wins over its other
    // named styles) and drops its own values for what the named style defines.
    static void applyNamedStyleToStyles(VSNamedStyle *namedStyle, const StyleList &styles);
    // Sets a value, or removes the local one where the style would take that value anyway.
    void _setValueTidily(const QVariant &value, const VSStyleAttribute *attribute);

protected:
    VSStyle(VSStyleContext *context, bool retainsContext);
    ~VSStyle() override;

private:
    struct ValueEdit {
        const VSStyleAttribute *attribute;
        QVariant value; // invalid removes
    };
    // Local values by attribute index (invalid = not defined here).
    struct ValueBlock {
        quint32 size;
        quint32 count; // the valid ones
        QVariant *values() { return reinterpret_cast<QVariant *>(this + 1); }
        const QVariant *values() const { return reinterpret_cast<const QVariant *>(this + 1); }
    };
    // The styles a lookup passes after the style's own values: those of the
    // resolution order that have ever held a value. Lists are shared between
    // styles (every cell of a column at one depth has the same one).
    struct LookupOrder {
        quint32 refs;
        quint32 count;
        size_t hash;
        VSStyle *const *styles() const { return reinterpret_cast<VSStyle *const *>(this + 1); }
    };
    struct DependentBlock;
    struct Extras;

    bool _applyEdits(std::vector<ValueEdit> edits, const StyleList *newInheritedStyles);
    void _setCascadeStyles(const StyleList &styles);
    void _checkNoCycle(const StyleList &styles) const;
    bool _takesValuesFrom(const VSStyle *style) const;
    void _collectDependents(std::vector<platform::Ref<VSStyle>> &out) const;
    void _invalidateResolution();
    const LookupOrder *_lookup() const;
    static const LookupOrder *_internLookup(const std::vector<VSStyle *> &styles);
    static void _releaseLookup(const LookupOrder *order);
    const LookupOrder *_lookupOrder() const { return m_lookup ? m_lookup : _lookup(); }
    void _appendResolution(std::vector<VSStyle *> &out) const;
    // The slot the dependent keeps to leave again in constant time.
    quint32 _addDependent(VSStyle *style);
    void _removeDependentAt(quint32 slot);
    void _dependentSlotMoved(const VSStyle *parent, quint32 from, quint32 to);
    bool _hasDependents() const;
    template <class F>
    void _forEachDependent(F &&f) const;
    void _linkCascade();
    void _unlinkCascade();
    void _linkInherited();
    void _unlinkInherited();
    const platform::Ref<VSStyle> *_cascadeBegin() const;
    qsizetype _cascadeCount() const;
    quint32 *_cascadeSlots();
    Extras &_extras();
    std::vector<VSStyleListener *> _listenerList() const; // in the order they were added
    void _noteHoldsValues();
    const QVariant *_localValue(int index) const
    {
        return m_values && quint32(index) < m_values->size && m_values->values()[index].isValid()
            ? &m_values->values()[index]
            : nullptr;
    }
    void _storeLocalValue(int index, const QVariant &value);
    void _copyValuesFrom(const VSStyle *other);
    const VSStyleAttribute *_attributeForKey(const QString &key) const;
    static QVariant _normalizedOrRaise(const VSStyleAttribute *attribute, const QVariant &value);

    // Every row holds a few styles: what most never use (inherited styles,
    // listeners, a name, more than two cascade styles) lives in m_extras,
    // made on first use.
    VSStyleContext *m_context = nullptr; // retained unless m_retainsContext is false (then weak, in m_extras)
    platform::Ref<VSStyle> m_cascade[2];  // the first two cascade styles (all of them in m_extras beyond two)
    quint32 m_cascadeSlot[2] = {0, 0};    // where this style sits in their dependents
    DependentBlock *m_dependents = nullptr; // styles cascading from or inheriting this one (not retained)
    ValueBlock *m_values = nullptr;
    mutable const LookupOrder *m_lookup = nullptr; // null until asked, and after the cascade changes
    VSStyleListener *m_watcher = nullptr; // the owner if any, else the first listener; the others in m_extras
    Extras *m_extras = nullptr;
    quint16 m_changeNotificationsDisabled = 0;
    quint8 m_cascadeCount = 0;
    quint8 m_containerKeyIndex = 0; // into a process-wide table of keys; 0 none
    bool m_undoEnabled : 1 = false;
    bool m_registeredUndo : 1 = false;
    bool m_retainsContext : 1 = false;
    bool m_hasHeldValues : 1 = false; // once true, stays: lookups include it
    bool m_watcherIsOwner : 1 = false;
};

#include "Varn/Style/VSStyleAttribute.h"

inline QVariant VSStyle::valueForAttribute(const VSStyleAttribute *attribute) const
{
    const int index = attribute->index();
    if (const QVariant *value = _localValue(index))
        return *value;
    const LookupOrder *order = _lookupOrder();
    VSStyle *const *styles = order->styles();
    for (quint32 i = 0; i < order->count; ++i) {
        if (const QVariant *value = styles[i]->_localValue(index))
            return *value;
    }
    return attribute->defaultValue();
}
