#pragma once

#include <QString>

// Names of the character and paragraph attributes of attributed strings.
// Keys are open: later layers add their own (spelling marks, style keys) as
// plain strings; these are the ones the text system itself understands.
// Value types are given beside each name.
namespace platform {

extern const QString FontFamilyAttributeName;          // QString
extern const QString FontSizeAttributeName;            // double, points
extern const QString FontWeightAttributeName;          // int, QFont::Weight scale (400 normal, 700 bold)
extern const QString FontItalicAttributeName;          // bool
extern const QString FontFixedPitchAttributeName;      // bool
extern const QString ForegroundColorAttributeName;     // QColor
extern const QString BackgroundColorAttributeName;     // QColor
extern const QString UnderlineStyleAttributeName;      // int, UnderlineStyle bits
extern const QString UnderlineColorAttributeName;      // QColor
extern const QString StrikethroughStyleAttributeName;  // int, UnderlineStyle bits
extern const QString StrikethroughColorAttributeName;  // QColor
extern const QString BaselineOffsetAttributeName;      // double, points up
extern const QString SuperscriptAttributeName;         // int, positive up, negative down
extern const QString KernAttributeName;                // double, points
extern const QString LigatureAttributeName;            // int, 0 none, 1 standard, 2 all
extern const QString ObliquenessAttributeName;         // double, skew
extern const QString ExpansionAttributeName;           // double, log of the horizontal stretch
extern const QString StrokeWidthAttributeName;         // double, percent of the font size
extern const QString StrokeColorAttributeName;         // QColor
extern const QString ShadowAttributeName;              // platform::Shadow
extern const QString LinkAttributeName;                // QUrl or QString
extern const QString ParagraphStyleAttributeName;      // platform::ParagraphStyle
extern const QString AttachmentAttributeName;          // platform::Ref<platform::TextAttachment>
extern const QString ToolTipAttributeName;             // QString
extern const QString CursorAttributeName;              // int, Qt::CursorShape

// Underline and strikethrough styles: a line kind in the low byte, a pattern
// in the next, and ByWord to skip white space.
enum UnderlineStyle : int {
    UnderlineStyleNone = 0x00,
    UnderlineStyleSingle = 0x01,
    UnderlineStyleThick = 0x02,
    UnderlineStyleDouble = 0x09,
    UnderlinePatternSolid = 0x0000,
    UnderlinePatternDot = 0x0100,
    UnderlinePatternDash = 0x0200,
    UnderlinePatternDashDot = 0x0300,
    UnderlinePatternDashDotDot = 0x0400,
    UnderlineByWord = 0x8000,
};

// The object replacement character that stands for an attachment.
inline constexpr char16_t AttachmentCharacter = 0xFFFC;

} // namespace platform
