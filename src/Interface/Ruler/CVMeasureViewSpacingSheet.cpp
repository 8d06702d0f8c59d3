/*
 * Builds a dialog of spin boxes for line height, line spacing and paragraph spacing, and keeps a
 * paragraph style in step with them. The caller loads a style with setWorkingStyle; an edit then
 * runs its handler, which writes to m_style, moves the opposite height limit where needed, and
 * calls populate to refill the fields. The fields therefore show what m_style holds, not the other
 * way round. Cancel leaves m_style as edited, so workingStyle is meant to be read after
 * acceptance.
 */
#include "Interface/Ruler/CVMeasureViewSpacingSheet.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QSignalBlocker>

#include <algorithm>

namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("CVMeasureView", text);
}

// The parent owns the box. Values are clamped to 0..maximum and rounded to two decimals for
// display only: a multiple of 1.234 shows as 1.23, and m_style keeps 1.234 until a handler writes
// it.
QDoubleSpinBox *field(QWidget *parent, const char *name, double maximum, double step)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(0, maximum);
    box->setDecimals(2);
    box->setSingleStep(step);
    return box;
}
} // namespace

// The constructor does not call populate, so setWorkingStyle has to run before the fields reflect
// a style.
CVMeasureViewSpacingSheet::CVMeasureViewSpacingSheet(QWidget *parent, std::function<double()> lineHeight)
    : QDialog(parent), m_lineHeight(std::move(lineHeight))
{
    setObjectName(QStringLiteral("measureViewSpacingSheet"));
    setWindowTitle(tr("Spacing"));
    setWindowModality(Qt::WindowModal);
    m_multiple = field(this, "lineHeightMultiple", 100, 0.1);
    m_minimum = field(this, "lineHeightMinimum", 10000, 1);
    m_maximumEnabled = new QCheckBox(tr("Maximum line height"), this);
    m_maximumEnabled->setObjectName(QStringLiteral("lineHeightMaximumEnabled"));
    m_maximum = field(this, "lineHeightMaximum", 10000, 1);
    m_lineSpacing = field(this, "lineSpacing", 10000, 1);
    m_before = field(this, "paragraphBefore", 10000, 1);
    m_after = field(this, "paragraphAfter", 10000, 1);
    auto *form = new QFormLayout(this);
    form->addRow(tr("Line height multiple:"), m_multiple);
    form->addRow(tr("Minimum line height:"), m_minimum);
    form->addRow(m_maximumEnabled, m_maximum);
    form->addRow(tr("Line spacing:"), m_lineSpacing);
    form->addRow(tr("Paragraph spacing before:"), m_before);
    form->addRow(tr("Paragraph spacing after:"), m_after);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_multiple, &QDoubleSpinBox::valueChanged, this, &CVMeasureViewSpacingSheet::lineHeightMultipleChanged);
    connect(m_minimum, &QDoubleSpinBox::valueChanged, this, &CVMeasureViewSpacingSheet::lineHeightMinimumChanged);
    connect(m_maximum, &QDoubleSpinBox::valueChanged, this, &CVMeasureViewSpacingSheet::lineHeightMaximumChanged);
    connect(m_maximumEnabled, &QCheckBox::toggled, this, &CVMeasureViewSpacingSheet::lineHeightMaximumEnableChanged);
    connect(m_lineSpacing, &QDoubleSpinBox::valueChanged, this, &CVMeasureViewSpacingSheet::lineSpacingChanged);
    connect(m_before, &QDoubleSpinBox::valueChanged, this, &CVMeasureViewSpacingSheet::paragraphBeforeChanged);
    connect(m_after, &QDoubleSpinBox::valueChanged, this, &CVMeasureViewSpacingSheet::paragraphAfterChanged);
}

void CVMeasureViewSpacingSheet::setWorkingStyle(const platform::ParagraphStyle &style)
{
    m_style = style;
    populate();
}

void CVMeasureViewSpacingSheet::populate()
{
    // setValue and setChecked emit the same signals as the user's edits. Unblocked, filling one
    // field would re-enter its handler and write displayed values, rounded or substituted, back
    // into m_style.
    const QSignalBlocker b1(m_multiple), b2(m_minimum), b3(m_maximum), b4(m_maximumEnabled), b5(m_lineSpacing),
        b6(m_before), b7(m_after);
    const double multiple = m_style.lineHeightMultiple();
    // A multiple of 0 means none is set and has the effect of 1, so 1 is shown while the style
    // keeps its 0.
    m_multiple->setValue(multiple == 0 ? 1 : multiple);
    m_minimum->setValue(m_style.minimumLineHeight());
    // A maximum of 0 stands for no limit, so the check box is derived from the value and has no
    // state of its own in the style.
    const bool hasMaximum = m_style.maximumLineHeight() > 0;
    m_maximumEnabled->setChecked(hasMaximum);
    m_maximum->setEnabled(hasMaximum);
    m_maximum->setValue(m_style.maximumLineHeight());
    m_lineSpacing->setValue(m_style.lineSpacing());
    m_after->setValue(m_style.paragraphSpacing());
    m_before->setValue(m_style.paragraphSpacingBefore());
}

void CVMeasureViewSpacingSheet::lineHeightMultipleChanged(double value)
{
    m_style.setLineHeightMultiple(value);
    populate();
}

void CVMeasureViewSpacingSheet::lineHeightMinimumChanged(double value)
{
    m_style.setMinimumLineHeight(value);
    // Raises an existing maximum to keep it at or above the minimum: with a maximum of 18, a new
    // minimum of 20 makes both 20. A maximum of 0 stays 0, or the limit would switch itself on.
    if (m_style.maximumLineHeight() > 0)
        m_style.setMaximumLineHeight(std::max(value, m_style.maximumLineHeight()));
    populate();
}

void CVMeasureViewSpacingSheet::lineHeightMaximumChanged(double value)
{
    // The newest edit wins, so the minimum gives way: with a minimum of 20, a new maximum of 15
    // lowers it to 15.
    m_style.setMinimumLineHeight(std::min(m_style.minimumLineHeight(), value));
    m_style.setMaximumLineHeight(value);
    populate();
}

void CVMeasureViewSpacingSheet::lineHeightMaximumEnableChanged(bool on)
{
    // Starts from the text height but never below the minimum: minimum 12 and height 17 give 17.
    // If both are 0 the result is 0, and populate clears the check box again.
    m_style.setMaximumLineHeight(on ? std::max(m_style.minimumLineHeight(), m_lineHeight ? m_lineHeight() : 0.0) : 0.0);
    populate();
}

void CVMeasureViewSpacingSheet::lineSpacingChanged(double value)
{
    m_style.setLineSpacing(value);
    populate();
}

void CVMeasureViewSpacingSheet::paragraphBeforeChanged(double value)
{
    m_style.setParagraphSpacingBefore(value);
    populate();
}

void CVMeasureViewSpacingSheet::paragraphAfterChanged(double value)
{
    m_style.setParagraphSpacing(value);
    populate();
}
