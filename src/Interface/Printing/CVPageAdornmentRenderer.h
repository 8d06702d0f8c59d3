#pragma once

#include "Editing/CVLiveTextFieldCell.h"
#include "Model/CVTextStorage.h"

#include <QRectF>
#include <QString>

class CVPageAdornment;
class QPainter;
class QWidget;

// One page header or footer slot on paper: the slot's text for a page, with
// its variables (page number, page count, times) resolved to their values
// at the moment it is prepared, laid out no wider than its longest line.
class CVPageAdornmentRenderer : public CVLiveTextFieldCell {
public:
    // Where a page's slots go: the page's margins, the paper's width and the
    // factor from the outline's layout to paper points.
    struct PageInfo {
        double leftMargin = 0;
        double rightMargin = 0;
        double paperWidth = 0;
        double scale = 1;
    };

    // type: headers or footers; location: left, center or right.
    CVPageAdornmentRenderer(const QString &type, const QString &location);

    const QString &type() const { return m_type; }
    const QString &location() const { return m_location; }
    double maximumWidth() const { return m_maximumWidth; }

    // Shows the slot's text of the page kind that prints on page (made empty
    // when missing). A text without attachments keeps its layout when it and
    // the width are unchanged; one with attachments is resolved again.
    void prepareWithAdornmentPageMaximumWidth(CVPageAdornment &adornment, int page, double maximumWidth);
    double unscaledHeight() const;
    // alignment 0 hangs the text from y (headers), 1 stands it on y plus its
    // unscaled height (footers). Answers the rectangle drawn, in paper points.
    QRectF drawAtYOffsetPageInfoAlignmentInView(QPainter *painter, double y, const PageInfo &info, int alignment,
                                                QWidget *view);
    // The text shown, variables resolved (null before the first preparation).
    CVTextStorage *shownText() const { return m_shown.get(); }

protected:
    ~CVPageAdornmentRenderer() override;

private:
    QString m_type;
    QString m_location;
    double m_maximumWidth = -1;
    double m_fittedWidth = 0;
    platform::Ref<CVTextStorage> m_shown;
};
