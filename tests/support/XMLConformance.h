#pragma once

// XML as other programs read it: a strict, namespace-aware stream reader,
// libxml2's xmllint when it is installed, and Python's expat.

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace xmlconformance {

// Empty when the data is well-formed, namespace-well-formed XML.
inline QString streamReaderError(const QByteArray &xml)
{
    QXmlStreamReader reader(xml);
    reader.setNamespaceProcessing(true);
    while (!reader.atEnd())
        reader.readNext();
    if (!reader.hasError())
        return QString();
    return QStringLiteral("line %1, column %2: %3")
        .arg(reader.lineNumber())
        .arg(reader.columnNumber())
        .arg(reader.errorString());
}

// xmllint --noout's complaint; empty when it has none or is not installed.
inline QString xmllintError(const QByteArray &xml)
{
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (xmllint.isEmpty())
        return QString();
    QProcess lint;
    lint.start(xmllint, {QStringLiteral("--noout"), QStringLiteral("--nonet"), QStringLiteral("-")});
    lint.write(xml);
    lint.closeWriteChannel();
    if (!lint.waitForFinished(30000))
        return QStringLiteral("xmllint did not finish");
    if (lint.exitStatus() == QProcess::NormalExit && lint.exitCode() == 0)
        return QString();
    return QString::fromUtf8(lint.readAllStandardError());
}

// Python's expat (namespace-aware, as feed readers and Python's XML
// libraries use it), which keeps XML 1.0's 4th-edition rules for names
// where xmllint and Qt take the 5th's. Its complaint; empty when it has none.
// No python3 is a complaint too: the check must not pass unseen.
inline QString expatError(const QByteArray &xml)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        return QStringLiteral("python3 is not installed");
    QProcess expat;
    expat.start(python, {QStringLiteral("-c"),
                         QStringLiteral("import sys, xml.parsers.expat\n"
                                        "p = xml.parsers.expat.ParserCreate(namespace_separator=' ')\n"
                                        "try:\n"
                                        "    p.Parse(sys.stdin.buffer.read(), True)\n"
                                        "except xml.parsers.expat.ExpatError as e:\n"
                                        "    sys.exit('expat: %s' % e)\n")});
    expat.write(xml);
    expat.closeWriteChannel();
    if (!expat.waitForFinished(30000))
        return QStringLiteral("python3 did not finish");
    if (expat.exitStatus() == QProcess::NormalExit && expat.exitCode() == 0)
        return QString();
    return QString::fromUtf8(expat.readAllStandardError()).trimmed();
}

inline void expectConforming(const QByteArray &xml)
{
    EXPECT_EQ(streamReaderError(xml).toStdString(), "") << xml.left(2000).constData();
    EXPECT_EQ(xmllintError(xml).toStdString(), "") << xml.left(2000).constData();
    EXPECT_EQ(expatError(xml).toStdString(), "") << xml.left(2000).constData();
}

} // namespace xmlconformance
