/*
 * Defines the attribute keys that the header declares extern, so every user of a constant reads
 * the same QString object. Each text is built with QStringLiteral, which lays out the characters
 * at compile time and needs no heap copy. Dictionaries are looked up by this text, so two
 * constants with the same text would overwrite each other's values. They are namespace-scope
 * objects, so static initialisers in other source files can't count on them being constructed yet.
 */
#include "Platform/Text/AttributeNames.h"

namespace platform {

const QString FontFamilyAttributeName = QStringLiteral("NSFontFamily");
const QString FontSizeAttributeName = QStringLiteral("NSFontSize");
const QString FontWeightAttributeName = QStringLiteral("NSFontWeight");
const QString FontItalicAttributeName = QStringLiteral("NSFontItalic");
const QString FontFixedPitchAttributeName = QStringLiteral("NSFontFixedPitch");
// The key text is shorter than the constant's name here, so a literal key must be spelled
// "NSColor" to match.
const QString ForegroundColorAttributeName = QStringLiteral("NSColor");
const QString BackgroundColorAttributeName = QStringLiteral("NSBackgroundColor");
const QString UnderlineStyleAttributeName = QStringLiteral("NSUnderline");
const QString UnderlineColorAttributeName = QStringLiteral("NSUnderlineColor");
const QString StrikethroughStyleAttributeName = QStringLiteral("NSStrikethrough");
const QString StrikethroughColorAttributeName = QStringLiteral("NSStrikethroughColor");
const QString BaselineOffsetAttributeName = QStringLiteral("NSBaselineOffset");
const QString SuperscriptAttributeName = QStringLiteral("NSSuperScript");
const QString KernAttributeName = QStringLiteral("NSKern");
const QString LigatureAttributeName = QStringLiteral("NSLigature");
const QString ObliquenessAttributeName = QStringLiteral("NSObliqueness");
const QString ExpansionAttributeName = QStringLiteral("NSExpansion");
const QString StrokeWidthAttributeName = QStringLiteral("NSStrokeWidth");
const QString StrokeColorAttributeName = QStringLiteral("NSStrokeColor");
const QString ShadowAttributeName = QStringLiteral("NSShadow");
const QString LinkAttributeName = QStringLiteral("NSLink");
const QString ParagraphStyleAttributeName = QStringLiteral("NSParagraphStyle");
const QString AttachmentAttributeName = QStringLiteral("NSAttachment");
const QString ToolTipAttributeName = QStringLiteral("NSToolTip");
const QString CursorAttributeName = QStringLiteral("NSCursor");

} // namespace platform
