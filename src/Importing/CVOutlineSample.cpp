/*
 * Turns the text of a process sample into outline rows, one for each line of its call graph. The
 * path entry opens and decodes the file, then hands the text to _loadSampleDocument, which sets up
 * the columns and walks the graph twice: first on the depths alone, so that too deep a graph is
 * refused before a row exists, then to make the rows. Both walks use depthOf, start from depth -1
 * and stop at the first empty line, so they agree on the nesting. Notification queuing and the
 * column changes come before the checks and stay in place when false is returned.
 */
#include "Importing/CVOutlineSample.h"

#include "Importing/CVImportedRows.h"
#include "Model/CVColumn.h"
#include "Model/CVColumnType.h"
#include "Model/CVEditorState.h"
#include "Model/CVItem.h"
#include "Model/CVNumberFormatter.h"
#include "Model/CVOutline.h"
#include "Platform/Foundation/DecimalNumber.h"
#include "Platform/Foundation/Log.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <climits>

namespace {

void setUpColumns(CVOutline *outline, CVColumn **countColumn)
{
    outline->editorState()->setIsNoteExpanded(false);
    outline->editorState()->setIsStatusVisible(false);
    const platform::Ref<CVColumn> column = platform::make<CVColumn>(CVNumberColumnType, outline, QString());
    column->setTitle(QCoreApplication::translate("CVOutline", "Count"));
    column->setWidth(100);
    if (auto *formatter = dynamic_cast<CVNumberFormatter *>(column->formatter()))
        formatter->setFormat(QStringLiteral("0"));
    // The local Ref ends with this function, so the pointer handed back relies on the outline
    // keeping the column.
    outline->addColumn(column.get());
    if (CVColumn *topic = outline->outlineColumn())
        topic->setTitle(QCoreApplication::translate("CVOutline", "Stack"));
    *countColumn = column.get();
}

// Opens the child, not the row itself: where A has the one child B, B is opened and its children
// show. A null row is ignored.
void expandSingleChild(CVItem *row)
{
    if (row && row->children().size() == 1)
        row->firstChild()->_setIsExpandedGenerateItemChangeNotification(true, false);
}

} // namespace

bool CVOutlineSample::loadSampleDocument(CVOutline *outline, const QString &path, QString *failureReason)
{
    outline->startQueuingNotifications();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxFileBytes) {
        platform::log(QStringLiteral("Unable to read sample '%1': %2")
                          .arg(path, file.isOpen() ? QStringLiteral("too large") : file.errorString()));
        // Only a file that opened but is too large gives the caller a reason; one that cannot be
        // opened is logged and leaves failureReason untouched.
        if (failureReason && file.isOpen())
            *failureReason = CVImportLimits::tooLargeReason();
        return false;
    }
    // The platform's default encoding is UTF-8 here; other bytes read as Latin-1.
    const QByteArray bytes = file.read(MaxFileBytes);
    // The whole text is decoded before the error check, so one bad sequence switches all of it to
    // Latin-1, where any byte is a character.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    return _loadSampleDocument(outline, text, failureReason);
}

bool CVOutlineSample::_loadSampleDocument(CVOutline *outline, const QString &text, QString *failureReason)
{
    CVColumn *countColumn = nullptr;
    setUpColumns(outline, &countColumn);
    // These are views into text, not copies, so text has to stay alive and unchanged while the
    // rows are read.
    const QList<QStringView> lines = QStringView(text).split(u'\n');
    // The line has to equal this text exactly; blanks or further words on it make it no match.
    qsizetype index = lines.indexOf(u"Call graph:");
    if (index < 0) {
        platform::log(QStringLiteral("Unable to read sample: no \"Call graph:\" line"));
        return false;
    }
    // Four spaces are the top and two more make a level: after a line at depth 0, 6 spaces give 1,
    // while 10 give 3 and are cut to 1. With previousDepth -1 the first line lands at 0 whatever
    // its indent. The INT_MAX - 1 cap keeps previousDepth + 1 from overflowing.
    const auto depthOf = [](QStringView line, int previousDepth) {
        qsizetype spaces = 0;
        while (spaces < line.size() && line.at(spaces) == u' ')
            ++spaces;
        // A line shallower than the graph's first level joins the top; one
        // more than a level deeper than the line before joins that line.
        return std::min(int(std::min<qsizetype>(std::max<qsizetype>((spaces - 4) / 2, 0), INT_MAX - 1)), previousDepth + 1);
    };
    // Nesting past the bound refuses the file before any row is made.
    {
        CVImportedRows::Depths depths;
        int previous = -1;
        for (qsizetype i = index + 1; i < lines.size() && !lines.at(i).isEmpty(); ++i) {
            previous = depthOf(lines.at(i), previous);
            if (!depths.add(previous)) {
                platform::log(QStringLiteral("Unable to read sample: call graph nested deeper than %1 levels").arg(MaxDepth));
                if (failureReason)
                    *failureReason = CVImportLimits::tooDeepReason();
                return false;
            }
        }
    }
    CVImportedRows rows(outline->rootItem(), MaxDepth, MaxRows);
    // A refused file leaves no rows behind.
    const auto refuse = [&](const QString &logged, const QString &told) {
        // Collected first, because removing children changes the list being walked. All children
        // of the root go, including any that stood there before the read.
        QList<CVItem *> made;
        for (const platform::Ref<CVItem> &child : outline->rootItem()->children())
            made.append(child.get());
        outline->rootItem()->removeChildItems(made);
        platform::log(QStringLiteral("Unable to read sample: %1").arg(logged));
        if (failureReason)
            *failureReason = told;
        return false;
    };
    int previousDepth = -1;
    for (++index; index < lines.size(); ++index) {
        const QStringView line = lines.at(index);
        if (line.isEmpty())
            break;
        qsizetype spaces = 0;
        while (spaces < line.size() && line.at(spaces) == u' ')
            ++spaces;
        const QStringView rest = line.mid(spaces);
        const qsizetype countEnd = rest.indexOf(u' ');
        const QStringView count = countEnd < 0 ? rest : rest.left(countEnd);
        QStringView frame = countEnd < 0 ? QStringView() : rest.mid(countEnd + 1);
        // A frame may end in two spaces and its own count again: "12 main  12" gives the count 12
        // and the frame "main".
        const QString trailer = QStringLiteral("  ") + count.toString();
        if (!count.isEmpty() && frame.endsWith(trailer))
            frame.chop(trailer.size());
        const int depth = depthOf(line, previousDepth);
        previousDepth = depth;

        if (!rows.countRows(1))
            return refuse(QStringLiteral("more than %1 call graph lines").arg(MaxRows), CVImportLimits::tooManyRowsReason());
        if (!rows.fitsAtDepth(depth))
            return refuse(QStringLiteral("call graph nested deeper than %1 levels").arg(MaxDepth),
                          CVImportLimits::tooDeepReason());
        const platform::Ref<CVItem> row = outline->newItem();
        // Placed first: a row without parent makes its styles at once.
        expandSingleChild(rows.addRowAtDepth(row.get(), depth));
        CVSetReadStringForColumn(row.get(), frame.toString(), outline->outlineColumn());
        // A first word that is no number leaves the Count cell unset; the row and its frame text
        // stay.
        const platform::DecimalNumber number = platform::DecimalNumber::fromString(count);
        if (!number.isNaN())
            row->setValueForColumn(CVObjectValue(number), countColumn);
    }
    // Runs again now that the child counts are final; the calls in the loop saw only the rows read
    // so far.
    for (CVItem *row : rows.entries())
        expandSingleChild(row);
    return true;
}
