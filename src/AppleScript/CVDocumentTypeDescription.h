#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

// The record of one document type scripts read: "documentType",
// "displayName" and "fileExtensions" (never empty).
class CVDocumentTypeDescription {
public:
    QString documentType;
    QString displayName;
    QStringList fileExtensions;

    QVariantMap toRecord() const;
    // Descriptions of the types, in order; types without extensions left out.
    static QVariantList createDescriptionsForTypes(const QStringList &types);
    // The types the application reads (writes); made once per process.
    static const QVariantList &scriptReadableDocumentTypes();
    static const QVariantList &scriptWritableDocumentTypes();
    static QStringList readableTypes();
    static QStringList writableTypes();
};
