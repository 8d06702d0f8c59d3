#pragma once

#include "Platform/Text/ParagraphStyle.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QDoubleSpinBox;

// The ruler's sheet for line and paragraph spacing: edits a working copy of
// the loaded paragraph style; the ruler applies it when the sheet is accepted.
class CVMeasureViewSpacingSheet : public QDialog {
    Q_OBJECT
public:
    // `lineHeight` answers the target's text height, the maximum's starting value.
    CVMeasureViewSpacingSheet(QWidget *parent, std::function<double()> lineHeight);

    void setWorkingStyle(const platform::ParagraphStyle &style);
    const platform::ParagraphStyle &workingStyle() const { return m_style; }

    void lineHeightMultipleChanged(double value);
    void lineHeightMinimumChanged(double value);
    void lineHeightMaximumChanged(double value);
    void lineHeightMaximumEnableChanged(bool on);
    void lineSpacingChanged(double value);
    void paragraphBeforeChanged(double value);
    void paragraphAfterChanged(double value);

    QDoubleSpinBox *lineHeightMultipleField() const { return m_multiple; }
    QDoubleSpinBox *lineHeightMinimumField() const { return m_minimum; }
    QDoubleSpinBox *lineHeightMaximumField() const { return m_maximum; }
    QCheckBox *lineHeightMaximumSwitch() const { return m_maximumEnabled; }

private:
    void populate();
    std::function<double()> m_lineHeight;
    platform::ParagraphStyle m_style;
    QDoubleSpinBox *m_multiple;
    QDoubleSpinBox *m_minimum;
    QCheckBox *m_maximumEnabled;
    QDoubleSpinBox *m_maximum;
    QDoubleSpinBox *m_lineSpacing;
    QDoubleSpinBox *m_before;
    QDoubleSpinBox *m_after;
};
