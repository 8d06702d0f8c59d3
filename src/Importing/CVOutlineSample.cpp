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
    outline->addColumn(column.get());
    if (CVColumn *topic = outline->outlineColumn())
        topic->setTitle(QCoreApplication::translate("CVOutline", "Stack"));
    *countColumn = column.get();
}

void expandSingleChild(CVItem *row)
{
    if (row && row->children().size() == 1)
        row->firstChild()->_setIsExpandedGenerateItemChangeNotification(true, false);
}

} // namespace

bool CVOutlineSample::loadSampleDocument(CVOutline *outline, const QString &path)
{
    outline->startQueuingNotifications();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxFileBytes) {
        platform::log(QStringLiteral("Unable to read sample '%1': %2")
                          .arg(path, file.isOpen() ? QStringLiteral("too large") : file.errorString()));
        return false;
    }
    // The platform's default encoding is UTF-8 here; other bytes read as Latin-1.
    const QByteArray bytes = file.read(MaxFileBytes);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    return _loadSampleDocument(outline, text);
}

bool CVOutlineSample::_loadSampleDocument(CVOutline *outline, const QString &text)
{
    CVColumn *countColumn = nullptr;
    setUpColumns(outline, &countColumn);
    const QList<QStringView> lines = QStringView(text).split(u'\n');
    qsizetype index = lines.indexOf(u"Call graph:");
    if (index < 0) {
        platform::log(QStringLiteral("Unable to read sample: no \"Call graph:\" line"));
        return false;
    }
    CVImportedRows rows(outline->rootItem(), MaxDepth, MaxRows);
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
        const QString trailer = QStringLiteral("  ") + count.toString();
        if (!count.isEmpty() && frame.endsWith(trailer))
            frame.chop(trailer.size());
        // A line shallower than the graph's first level joins the top; one
        // more than a level deeper than the line before joins that line.
        const int depth = std::min(int(std::max<qsizetype>((spaces - 4) / 2, 0)), previousDepth + 1);
        previousDepth = depth;

        if (!rows.countRows(1)) {
            // The document drops the outline of a file it refuses.
            platform::log(QStringLiteral("Unable to read sample: more than %1 call graph lines").arg(MaxRows));
            return false;
        }
        const platform::Ref<CVItem> row = outline->newItem();
        row->setStringForColumn(frame.toString(), outline->outlineColumn());
        const platform::DecimalNumber number = platform::DecimalNumber::fromString(count);
        if (!number.isNaN())
            row->setValueForColumn(CVObjectValue(number), countColumn);
        expandSingleChild(rows.addRowAtDepth(row.get(), depth));
    }
    for (CVItem *row : rows.entries())
        expandSingleChild(row);
    return true;
}
