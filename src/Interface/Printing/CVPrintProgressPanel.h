#pragma once

#include <QProgressDialog>

// Shown while a print from the print dialog draws its pages: how far it has
// got, and a Cancel (or Escape, or closing it) that stops it between pages.
// A long outline is thousands of pages; without it the windows stood
// unanswering until the last, and nothing could stop it.
class CVPrintProgressPanel : public QProgressDialog {
public:
    CVPrintProgressPanel(const QString &documentName, int pages, QWidget *parent);
    ~CVPrintProgressPanel() override;

    // Whether pages are being drawn under a panel now. The windows answer
    // between pages, and so would a script: nothing may change the outline
    // under the pages meanwhile.
    static bool isPrinting();

    // After each page drawn: shows the count, lets the windows answer (the
    // panel's Cancel among them) and says whether to go on.
    bool pageDrawn(int drawn);
    bool isCancelled() const { return m_cancelled; }

private:
    int m_pages;
    bool m_cancelled = false;
};
