#pragma once

#include "Model/CVPageAdornment.h"
#include "Platform/Foundation/PrintInfo.h"

#include <QWidget>

// A small picture of one page as the page-layout panel sets it up: the paper,
// the printable area inside the margins, and the header and footer bands with
// the master page's texts.
class CVPageLayoutPreviewView : public QWidget {
    Q_OBJECT
public:
    explicit CVPageLayoutPreviewView(QWidget *parent = nullptr);
    ~CVPageLayoutPreviewView() override;

    void updateFromPrintInfoPageAdornment(const platform::PrintInfo &info, const CVPageAdornment &adornment);
    int updateCount() const { return m_updates; }
    QSize sizeHint() const override { return QSize(170, 220); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    platform::PrintInfo m_printInfo;
    QString m_header[3];
    QString m_footer[3];
    float m_headerTop = CVPageAdornment::DefaultMargin;
    float m_headerBottom = CVPageAdornment::DefaultMargin;
    float m_footerTop = CVPageAdornment::DefaultMargin;
    float m_footerBottom = CVPageAdornment::DefaultMargin;
    int m_updates = 0;
};
