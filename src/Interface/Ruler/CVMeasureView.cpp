#include "Interface/Ruler/CVMeasureView.h"

#include "Interface/Ruler/CVMeasureUnit.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <QCoreApplication>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QToolButton>

#include <cmath>

const QString CVMeasureViewChangedUnits = QStringLiteral("CVMeasureViewChangedUnits");
const QString CVMeasureViewStylesWillPopUp = QStringLiteral("NSPopUpButtonWillPopUpNotification");

namespace {
QList<QPointer<CVMeasureView>> &rulers()
{
    static QList<QPointer<CVMeasureView>> list;
    return list;
}
} // namespace

CVMeasureView::CVMeasureView(QWidget *parent) : QWidget(parent), m_unit(CVMeasureUnit::points())
{
    setObjectName(QStringLiteral("measureView"));
    m_styles = new QToolButton(this);
    m_styles->setObjectName(QStringLiteral("stylesPullDown"));
    m_styles->setText(QCoreApplication::translate("CVMeasureView", "Styles"));
    m_styles->setPopupMode(QToolButton::InstantPopup);
    m_stylesMenu = new QMenu(m_styles);
    m_styles->setMenu(m_stylesMenu);
    connect(m_stylesMenu, &QMenu::aboutToShow, this, [this] {
        platform::NotificationCenter::defaultCenter().postNotificationName(CVMeasureViewStylesWillPopUp,
                                                                           static_cast<const void *>(this));
    });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
    m_styles->move(4, (height() - m_styles->sizeHint().height()) / 2);
    rulers().append(this);
}

CVMeasureView::~CVMeasureView()
{
    rulers().removeAll(this);
    rulers().removeAll(nullptr);
}

QSize CVMeasureView::sizeHint() const
{
    return QSize(200, int(std::ceil(requiredThickness() * logicalDpiY() / 72.0)));
}

void CVMeasureView::setMeasurementUnit(const CVMeasureUnit *unit)
{
    if (!unit || unit == m_unit)
        return;
    m_unit = unit;
    update();
    platform::NotificationCenter::defaultCenter().postNotificationName(CVMeasureViewChangedUnits,
                                                                       static_cast<const void *>(this));
}

void CVMeasureView::targetChanged(QObject *target)
{
    for (const QPointer<CVMeasureView> &ruler : rulers()) {
        if (ruler && ruler->m_target == target) {
            ++ruler->m_targetChanges;
            ruler->update();
        }
    }
}

void CVMeasureView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.fillRect(QRect(0, height() - 1, width(), 1), palette().color(QPalette::Mid));
    // Ticks every unit from the end of the pull-down.
    const double scale = logicalDpiX() / 72.0;
    const double step = m_unit->pointsPerUnit() * scale;
    const int x0 = m_styles->geometry().right() + 8;
    painter.setPen(palette().color(QPalette::Dark));
    if (step >= 4) {
        for (double x = x0; x < width(); x += step)
            painter.drawLine(QPointF(x, height() - 6), QPointF(x, height() - 1));
    }
}
