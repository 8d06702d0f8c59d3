/*
 * Writes a map of print settings as XML and reads it back, storing only what differs from a shared
 * map of defaults. Reading starts from the shared map and lays the stored entries over it, so a
 * setting left out of the file takes whatever default the reader passes in. Each entry carries a
 * type word beside its text, and the words typedTextForValue writes must stay in step with the
 * branches of printInfoFromXML.
 */
#include "XML/CVPrintInfoXML.h"

#include "Platform/Foundation/DataExtensions.h"
#include "Platform/Foundation/Log.h"
#include "Varn/Foundation/VFXMLCursor.h"
#include "Varn/Foundation/VFXMLDocument.h"
#include "XML/CVXMLFormat.h"
#include "XML/CVXMLGeometry.h"

#include <QSize>
#include <QSizeF>

#include <algorithm>

namespace {
QVariantMap &sharedDictionary()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static QVariantMap &dictionary = *new QVariantMap;
    return dictionary;
}

// The type word becomes the element's "type" attribute and the text its character data.
struct TypedText {
    QString type;
    QString text;
};

std::optional<TypedText> typedTextForValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Float:
    case QMetaType::Double:
        // Doubles are narrowed to float, and the reader gives back a float, so digits beyond float
        // precision do not survive a save.
        return TypedText{QStringLiteral("float"), CVStringFromReal(float(value.toDouble()))};
    case QMetaType::Int:
        return TypedText{QStringLiteral("int"), QString::number(value.toInt())};
    case QMetaType::Bool:
        return TypedText{QStringLiteral("boolean"), value.toBool() ? QStringLiteral("true") : QStringLiteral("false")};
    case QMetaType::SChar:
    case QMetaType::Char:
        // Written as a number, not a character: 'A' becomes "65", which the reader casts back.
        return TypedText{QStringLiteral("char"), QString::number(int(qvariant_cast<signed char>(value)))};
    case QMetaType::QSizeF:
    case QMetaType::QSize:
        return TypedText{QStringLiteral("size"), CVStringFromSize(value.toSizeF())};
    case QMetaType::QString:
        return TypedText{QStringLiteral("string"), value.toString()};
    default:
        break;
    }
    // A custom type gets its id at run time, so it cannot be a case label above. The id comparison
    // accepts only that exact type, not others that convert to it.
    if (value.canConvert<CVPrintInfoCodedValue>() && value.typeId() == qMetaTypeId<CVPrintInfoCodedValue>())
        return TypedText{QStringLiteral("coded"), platform::base64EncodedString(value.value<CVPrintInfoCodedValue>().data)};
    return std::nullopt;
}

// The older whole archive is kept under this key as a coded value, so the next save writes it as
// an ordinary "coded" entry.
const QString ArchivedPrintInfoKey = QStringLiteral("CVArchivedPrintInfo");
} // namespace

namespace CVPrintInfoXML {

QString xmlElementName()
{
    return QStringLiteral("print-info");
}

QVariantMap sharedPrintInfoDictionary()
{
    // Returns a copy; changing it leaves the shared settings alone until
    // setSharedPrintInfoDictionary replaces them whole.
    return sharedDictionary();
}

void setSharedPrintInfoDictionary(const QVariantMap &dictionary)
{
    sharedDictionary() = dictionary;
}

void appendXML(VFXMLDocument *document, const QVariantMap &printInfo, const QVariantMap &shared)
{
    // With shared a=1, b=2 and print info a=1, b=3, c=4, only b and c are kept. Keys found only in
    // the shared map are not visited.
    QStringList keys;
    for (auto it = printInfo.cbegin(); it != printInfo.cend(); ++it)
        if (!shared.contains(it.key()) || shared.value(it.key()) != it.value())
            keys.append(it.key());
    // The map iterates with "B" before "a"; this puts "a" first. Being stable, the sort leaves
    // keys that differ only in case in map order, so the same settings give the same output.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    bool pushed = false;
    for (const QString &key : keys) {
        const auto typed = typedTextForValue(printInfo.value(key));
        if (!typed) {
            platform::log(QStringLiteral("Ignoring print info key '%1' of a kind the file cannot hold").arg(key));
            continue;
        }
        // The outer element is opened at the first value that can be written, so settings equal to
        // the shared ones, or of unsupported kinds only, leave no empty element behind.
        if (!pushed) {
            document->pushElement(xmlElementName());
            pushed = true;
        }
        document->pushElement(QStringLiteral("print-info-key"));
        document->setAttributeString(QStringLiteral("name"), key);
        document->setAttributeString(QStringLiteral("type"), typed->type);
        document->appendString(typed->text);
        document->popElement();
    }
    if (pushed)
        document->popElement();
}

// The cursor must be on the print info element itself. The result is empty only when there are no
// key elements and no readable archive; a bad entry among others is logged and skipped.
std::optional<QVariantMap> printInfoFromXML(VFXMLCursor *cursor, const QVariantMap &shared)
{
    VFXMLElement *element = cursor->currentElement();
    const QList<VFXMLElement *> keys = element->childElementsNamed(QStringLiteral("print-info-key"));
    if (keys.isEmpty()) {
        // The earlier form: one archive of a whole print info, kept as it is.
        const QString text = CVCharacterDataFromElement(element).trimmed();
        if (text.isEmpty())
            return std::nullopt;
        const auto data = platform::dataFromBase64String(text);
        if (!data || data->isEmpty()) {
            platform::log(QStringLiteral("Unable to read archived print info: %1").arg(QStringLiteral("no data")));
            return std::nullopt;
        }
        QVariantMap result = shared;
        result.insert(ArchivedPrintInfoKey, QVariant::fromValue(CVPrintInfoCodedValue{*data}));
        return result;
    }
    // Starting from the shared map means a skipped entry keeps its shared value, if there is one.
    QVariantMap result = shared;
    for (VFXMLElement *key : keys) {
        const QString name = key->attributeNamed(QStringLiteral("name"));
        const QString type = key->attributeNamed(QStringLiteral("type"));
        const QString text = CVCharacterDataFromElement(key);
        // Only the name and type are required; empty text is a valid string value.
        if (name.isEmpty() || type.isEmpty()) {
            platform::log(QStringLiteral("Ignoring unrecognized print info element: name='%1', type='%2', string='%3'")
                              .arg(name, type, text));
            continue;
        }
        if (type == u"float") {
            result.insert(name, QVariant::fromValue(text.trimmed().toFloat()));
        } else if (type == u"int") {
            result.insert(name, text.trimmed().toInt());
        } else if (type == u"boolean") {
            // Compared exactly and untrimmed: anything but "true" reads as false.
            result.insert(name, text == u"true");
        } else if (type == u"char") {
            result.insert(name, QVariant::fromValue(static_cast<signed char>(text.trimmed().toInt())));
        } else if (type == u"size") {
            result.insert(name, CVSizeFromString(text));
        } else if (type == u"string") {
            // Strings are not trimmed, unlike the numbers, because their spaces belong to the
            // value.
            result.insert(name, text);
        } else if (type == u"coded") {
            const auto data = platform::dataFromBase64String(text);
            if (!data || data->isEmpty()) {
                platform::log(QStringLiteral("Ignoring unrecognized print info key '%1' empty coded data").arg(name));
                continue;
            }
            result.insert(name, QVariant::fromValue(CVPrintInfoCodedValue{*data}));
        } else {
            platform::log(QStringLiteral("Ignoring unrecognized print info key '%1' with type='%2'").arg(name, type));
        }
    }
    return result;
}

} // namespace CVPrintInfoXML
