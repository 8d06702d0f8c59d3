/*
 * Defines the strings under which a document's page set-up, encoding and descriptive details are
 * kept in an attribute map, together with the strings that name the kind of document.
 */
#include "Platform/Text/DocumentAttributes.h"

namespace platform {

const QString PaperSizeDocumentAttribute = QStringLiteral("PaperSize");
const QString LeftMarginDocumentAttribute = QStringLiteral("LeftMargin");
const QString RightMarginDocumentAttribute = QStringLiteral("RightMargin");
const QString TopMarginDocumentAttribute = QStringLiteral("TopMargin");
const QString BottomMarginDocumentAttribute = QStringLiteral("BottomMargin");
const QString DefaultTabIntervalDocumentAttribute = QStringLiteral("DefaultTabInterval");
const QString ViewZoomDocumentAttribute = QStringLiteral("ViewZoom");
// The HTML import inserts HTMLTextDocumentType under this key whenever it succeeds and the caller
// passed a map.
const QString DocumentTypeDocumentAttribute = QStringLiteral("DocumentType");
const QString CharacterEncodingDocumentAttribute = QStringLiteral("CharacterEncoding");
// From here to the company key the text is the constant's own name with NS in front, unlike the
// short keys above. Maps are searched by this text, so changing it loses entries stored under the
// old one.
const QString TitleDocumentAttribute = QStringLiteral("NSTitleDocumentAttribute");
const QString AuthorDocumentAttribute = QStringLiteral("NSAuthorDocumentAttribute");
const QString SubjectDocumentAttribute = QStringLiteral("NSSubjectDocumentAttribute");
const QString KeywordsDocumentAttribute = QStringLiteral("NSKeywordsDocumentAttribute");
const QString CommentDocumentAttribute = QStringLiteral("NSCommentDocumentAttribute");
const QString CompanyDocumentAttribute = QStringLiteral("NSCompanyDocumentAttribute");
const QString GeneratorDocumentAttribute = QStringLiteral("Generator");

const QString PlainTextDocumentType = QStringLiteral("NSPlainText");
const QString RTFTextDocumentType = QStringLiteral("NSRTF");
const QString RTFDTextDocumentType = QStringLiteral("NSRTFD");
const QString HTMLTextDocumentType = QStringLiteral("NSHTML");

} // namespace platform
