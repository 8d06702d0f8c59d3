#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

namespace platform {

// A setting we keep but never interpret: the archived bytes of a value that
// came from a file. It is written back as it came and compared by its bytes.
struct ArchivedValue {
    QByteArray data;
    friend bool operator==(const ArchivedValue &a, const ArchivedValue &b) { return a.data == b.data; }
    friend bool operator!=(const ArchivedValue &a, const ArchivedValue &b) { return !(a == b); }
};

// The page set-up of a document: a dictionary of settings under the platform's
// key names (so that files written elsewhere keep every setting they carry,
// known or not), with typed accessors for the settings the system reads.
// Values keep their kind: margins and the scale are floats, pagination and
// orientation integers, centring flags booleans, the paper size a QSizeF.
// A value type; copies are cheap and independent.
class PrintInfo {
public:
    static const QString PaperNameKey;            // "NSPaperName"
    static const QString PaperSizeKey;            // "NSPaperSize"
    static const QString OrientationKey;          // "NSOrientation"
    static const QString ScalingFactorKey;        // "NSScalingFactor"
    static const QString LeftMarginKey;           // "NSLeftMargin"
    static const QString RightMarginKey;          // "NSRightMargin"
    static const QString TopMarginKey;            // "NSTopMargin"
    static const QString BottomMarginKey;         // "NSBottomMargin"
    static const QString HorizontallyCenteredKey; // "NSHorizontallyCentered"
    static const QString VerticallyCenteredKey;   // "NSVerticallyCentered"
    static const QString HorizontalPaginationKey; // "NSHorizontalPagination"
    static const QString VerticalPaginationKey;   // "NSVerticalPagination"

    enum Pagination { AutoPagination = 0, FitPagination = 1, ClipPagination = 2 };
    enum Orientation { PortraitOrientation = 0, LandscapeOrientation = 1 };

    // US Letter, portrait, scale 1, margins 72 left and right and 90 top and
    // bottom, centred both ways, clipped across and automatic down the pages.
    PrintInfo();
    // The defaults, then every setting of the dictionary on top.
    explicit PrintInfo(const QVariantMap &dictionary);

    // The application-wide settings new documents start from.
    static PrintInfo &sharedPrintInfo();
    static void setSharedPrintInfo(const PrintInfo &info);

    const QVariantMap &dictionary() const { return m_dictionary; }
    QVariant valueForKey(const QString &key) const { return m_dictionary.value(key); }
    // An invalid value removes the setting.
    void setValueForKey(const QVariant &value, const QString &key);

    QString paperName() const { return m_dictionary.value(PaperNameKey).toString(); }
    void setPaperName(const QString &name) { setValueForKey(name, PaperNameKey); }
    QSizeF paperSize() const { return m_dictionary.value(PaperSizeKey).toSizeF(); }
    // Negative or non-finite sizes are refused (the setting stays).
    void setPaperSize(const QSizeF &size);
    Orientation orientation() const;
    void setOrientation(Orientation orientation) { setValueForKey(int(orientation), OrientationKey); }
    float scalingFactor() const { return floatForKey(ScalingFactorKey, 1); }
    void setScalingFactor(float factor);
    float leftMargin() const { return floatForKey(LeftMarginKey, 0); }
    float rightMargin() const { return floatForKey(RightMarginKey, 0); }
    float topMargin() const { return floatForKey(TopMarginKey, 0); }
    float bottomMargin() const { return floatForKey(BottomMarginKey, 0); }
    // Negative or non-finite margins become 0.
    void setLeftMargin(float margin) { setMargin(LeftMarginKey, margin); }
    void setRightMargin(float margin) { setMargin(RightMarginKey, margin); }
    void setTopMargin(float margin) { setMargin(TopMarginKey, margin); }
    void setBottomMargin(float margin) { setMargin(BottomMarginKey, margin); }
    bool isHorizontallyCentered() const { return m_dictionary.value(HorizontallyCenteredKey).toBool(); }
    void setHorizontallyCentered(bool flag) { setValueForKey(flag, HorizontallyCenteredKey); }
    bool isVerticallyCentered() const { return m_dictionary.value(VerticallyCenteredKey).toBool(); }
    void setVerticallyCentered(bool flag) { setValueForKey(flag, VerticallyCenteredKey); }
    Pagination horizontalPagination() const { return paginationForKey(HorizontalPaginationKey); }
    void setHorizontalPagination(Pagination pagination) { setValueForKey(int(pagination), HorizontalPaginationKey); }
    Pagination verticalPagination() const { return paginationForKey(VerticalPaginationKey); }
    void setVerticalPagination(Pagination pagination) { setValueForKey(int(pagination), VerticalPaginationKey); }
    // The paper less the margins, never negative.
    QSizeF imageablePageSize() const;

    friend bool operator==(const PrintInfo &a, const PrintInfo &b) { return a.m_dictionary == b.m_dictionary; }
    friend bool operator!=(const PrintInfo &a, const PrintInfo &b) { return !(a == b); }

private:
    float floatForKey(const QString &key, float fallback) const;
    Pagination paginationForKey(const QString &key) const;
    void setMargin(const QString &key, float margin);

    QVariantMap m_dictionary;
};

} // namespace platform

Q_DECLARE_METATYPE(platform::ArchivedValue)
