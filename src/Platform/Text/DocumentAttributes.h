#pragma once

#include <QString>

// Keys of the document attributes that RTF, RTFD and HTML reading fill in and
// writing takes (a QVariantMap), with the old platform's names. Lengths in points.
namespace platform {

extern const QString PaperSizeDocumentAttribute;          // "PaperSize": QSizeF
extern const QString LeftMarginDocumentAttribute;         // "LeftMargin": double
extern const QString RightMarginDocumentAttribute;        // "RightMargin": double
extern const QString TopMarginDocumentAttribute;          // "TopMargin": double
extern const QString BottomMarginDocumentAttribute;       // "BottomMargin": double
extern const QString DefaultTabIntervalDocumentAttribute; // "DefaultTabInterval": double
extern const QString ViewZoomDocumentAttribute;           // "ViewZoom": double, percent
extern const QString DocumentTypeDocumentAttribute;       // "DocumentType": one of the types below
extern const QString CharacterEncodingDocumentAttribute;  // "CharacterEncoding": StringEncoding number
extern const QString TitleDocumentAttribute;              // "NSTitleDocumentAttribute": QString
extern const QString AuthorDocumentAttribute;             // "NSAuthorDocumentAttribute"
extern const QString SubjectDocumentAttribute;            // "NSSubjectDocumentAttribute"
extern const QString KeywordsDocumentAttribute;           // "NSKeywordsDocumentAttribute": QString
extern const QString CommentDocumentAttribute;            // "NSCommentDocumentAttribute"
extern const QString CompanyDocumentAttribute;            // "NSCompanyDocumentAttribute"
extern const QString GeneratorDocumentAttribute;          // "Generator": the writing program, as read

extern const QString PlainTextDocumentType; // "NSPlainText"
extern const QString RTFTextDocumentType;   // "NSRTF"
extern const QString RTFDTextDocumentType;  // "NSRTFD"
extern const QString HTMLTextDocumentType;  // "NSHTML"

} // namespace platform
