#include "Exporting/CVStringExporter.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QCoreApplication>

using platform::CFStringEncoding;
using platform::TextEncoding;

const QString CVStringExporter::DefaultStringEncodingKey = QStringLiteral("CVDefaultStringEncoding");

CFStringEncoding CVStringExporter::encodingForDefaultsKey(const QString &key)
{
    const QVariant value = platform::UserDefaults::standardUserDefaults().objectForKey(key);
    if (!value.isValid())
        return platform::CFStringEncodingInvalidId;
    const CFStringEncoding encoding = TextEncoding::encodingForDefaultValue(value);
    if (encoding != platform::CFStringEncodingInvalidId && !TextEncoding::isEncodingAvailable(encoding))
        return platform::CFStringEncodingInvalidId;
    return encoding;
}

CFStringEncoding CVStringExporter::defaultStringEncoding()
{
    return encodingForDefaultsKey(DefaultStringEncodingKey);
}

CFStringEncoding CVStringExporter::encoding() const
{
    // Read when first asked: a constructor cannot ask its subclass.
    if (m_encoding == platform::CFStringEncodingInvalidId) {
        m_encoding = classDefaultStringEncoding();
        if (m_encoding == platform::CFStringEncodingInvalidId)
            m_encoding = platform::CFStringEncodingUTF8;
    }
    return m_encoding;
}

void CVStringExporter::setEncoding(CFStringEncoding encoding)
{
    if (encoding != platform::CFStringEncodingInvalidId)
        m_encoding = encoding;
}

void CVStringExporter::indentToLevel(int level)
{
    if (shouldAddWhitespace() && level > 0 && m_spacesPerLevel > 0)
        m_resultString.append(QString(qsizetype(level) * m_spacesPerLevel, QLatin1Char(' ')));
}

QString CVStringExporter::stringRepresentationForItems(const QList<CVItem *> &items, bool includeColumnTitles)
{
    m_resultString = QString();
    struct Clear {
        QString &s;
        ~Clear() { s = QString(); }
    } clear{m_resultString};
    appendRepresentationForItems(items, includeColumnTitles);
    return QString(m_resultString);
}

QByteArray CVStringExporter::encodeOrRaise(const QString &text, CFStringEncoding encoding)
{
    if (std::optional<QByteArray> bytes = TextEncoding::encode(text, encoding))
        return *bytes;
    platform::Exception::raise(
        platform::Exception::GenericException,
        QCoreApplication::translate("CVStringExporter",
                                    "The document contains characters that can not be saved with the selected text "
                                    "encoding '%1'. Please use the Text preference pane to select an encoding that "
                                    "includes the necessary characters; the encoding 'Other %2 Unicode (UTF-8)' is "
                                    "appropriate for most situations.")
            .arg(TextEncoding::nameOfEncoding(encoding), QString(QChar(0x2023))));
}

QByteArray CVStringExporter::representationForItems(const QList<CVItem *> &items, bool includeColumnTitles)
{
    const QString text = stringRepresentationForItems(items, includeColumnTitles);
    return encodeOrRaise(text, encoding());
}
