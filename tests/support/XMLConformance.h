#pragma once

// XML as other programs read it: a strict, namespace-aware stream reader,
// and libxml2's xmllint when it is installed.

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

inline void expectConforming(const QByteArray &xml)
{
    EXPECT_EQ(streamReaderError(xml).toStdString(), "") << xml.left(2000).constData();
    EXPECT_EQ(xmllintError(xml).toStdString(), "") << xml.left(2000).constData();
}

} // namespace xmlconformance
