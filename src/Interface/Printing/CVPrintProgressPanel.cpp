#include "Interface/Printing/CVPrintProgressPanel.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QLocale>

#include <algorithm>

namespace {
int g_panels = 0;

QString localized(const char *text)
{
    return QCoreApplication::translate("CVPrintProgressPanel", text);
}

QString pageText(int drawn, int pages)
{
    const QLocale locale;
    return localized("Printing page %1 of %2").arg(locale.toString(std::min(drawn + 1, pages)), locale.toString(pages));
}
} // namespace

CVPrintProgressPanel::CVPrintProgressPanel(const QString &documentName, int pages, QWidget *parent)
    : QProgressDialog(parent), m_pages(std::max(1, pages))
{
    ++g_panels;
    setObjectName(QStringLiteral("PrintProgressPanel"));
    setWindowTitle(localized("Printing \u201c%1\u201d").arg(documentName));
    setCancelButtonText(localized("Cancel"));
    // Shown at once and held open by us, not by its own timing.
    setMinimumDuration(0);
    setAutoClose(false);
    setAutoReset(false);
    // The document must not change under the pages being drawn.
    setWindowModality(Qt::ApplicationModal);
    setRange(0, m_pages);
    setValue(0);
    setLabelText(pageText(0, m_pages));
    // Wide enough for the window manager to show the document's name whole.
    setMinimumWidth(std::max(320, fontMetrics().horizontalAdvance(windowTitle()) + 160));
    // Escape and the window's close end the dialog without QProgressDialog's own cancel.
    connect(this, &QProgressDialog::canceled, this, [this] { m_cancelled = true; });
    connect(this, &QDialog::rejected, this, [this] { m_cancelled = true; });
    show();
    QCoreApplication::processEvents();
}

CVPrintProgressPanel::~CVPrintProgressPanel()
{
    --g_panels;
}

bool CVPrintProgressPanel::isPrinting()
{
    return g_panels > 0;
}

bool CVPrintProgressPanel::pageDrawn(int drawn)
{
    if (!m_cancelled) {
        setLabelText(pageText(drawn, m_pages));
        setValue(std::min(drawn, m_pages));
        QCoreApplication::processEvents();
    }
    return !m_cancelled && !wasCanceled();
}
