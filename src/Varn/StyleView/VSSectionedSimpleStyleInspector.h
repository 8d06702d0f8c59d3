#pragma once

#include "Platform/AppKit/Responder.h"
#include "Platform/Foundation/DeferredCall.h"
#include "Varn/AppKit/VAGroupedInspector.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSStyleListener.h"
#include "Varn/StyleView/VSInspectedStyleList.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QAbstractButton>
#include <QWidget>

#include <vector>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QVBoxLayout;
class QWidget;
class VAColorWell;
namespace platform {
class Stepper;
class TextField;
class UndoManager;
} // namespace platform

// An inspector pane that edits the same attributes of every inspected style
// at once. It gathers the inspected styles (each passed through filterStyle,
// which may pick another style to edit or none), shows their shared value in
// a control (none where they differ), applies a control's value to all of
// them, and lays out its sections one under another with a heading each.
// Beside a control an indicator shows whether the styles set the attribute
// themselves; clicking a lit indicator removes their own values.
// Subclasses build their controls in loadView, add sections in addSections
// and show the values in redisplay. A change made to an inspected style
// elsewhere (a menu, undo) shows on the next pass of the event loop.
class VSSectionedSimpleStyleInspector : public QObject,
                                        public VAGroupedInspector,
                                        public platform::Responder,
                                        public VSStyleListener {
    Q_OBJECT
public:
    VSSectionedSimpleStyleInspector();
    ~VSSectionedSimpleStyleInspector() override;

    // VAGroupedInspector: the styles among the objects, filtered. Styles a
    // list offers unmade stay so where the pane edits them as they are
    // (editsUnmadeStylesOfList): they are read through what they answer and
    // made only to be changed.
    void inspectObjects(const VAInspectedObjects &objects) override;
    QWidget *inspectorView() override;

    // The styles being edited, in the order given, without repeats (makes
    // those not made yet).
    const VSStyle::StyleList &inspectedStyles() const;
    void setInspectedStyles(const VSStyle::StyleList &styles);
    bool hasInspectedStyles() const { return !m_styles.isEmpty() || !m_unmade.empty(); }
    // Styles whose values are those of the inspected ones: the made ones and
    // what each unmade one answers. Nothing is made.
    VSStyle::StyleList stylesForReading() const;
    // The style edited for an inspected one; null edits nothing.
    virtual VSStyle *filterStyle(VSStyle *style) { return style; }
    // Whether filterStyle keeps every style of the list as it is, so that
    // those not made yet need not be made to be inspected.
    virtual bool editsUnmadeStylesOfList(const VSInspectedStyleList &) const { return false; }

    // The value every inspected style shares; invalid when they differ or
    // there are none.
    QVariant valueForAttribute(const VSStyleAttribute *attribute) const;
    // Sets it on every inspected style (each style registers its own undo);
    // when the styles may not change, beeps and shows the values again.
    void setValueForAttribute(const QVariant &value, const VSStyleAttribute *attribute);
    virtual bool canChangeInspectedStyles() const { return true; }
    void setNumberStyleAttributeFromControl(const VSStyleAttribute *attribute, QObject *control);
    void setBoolStyleAttributeFromButton(const VSStyleAttribute *attribute, QAbstractButton *button);
    // A radio group's checked id is the enumeration value.
    void setEnumStyleAttributeFromButtonGroup(const VSStyleAttribute *attribute, QButtonGroup *group);
    void setStyleAttributeFromColorWell(const VSStyleAttribute *attribute, VAColorWell *well);

    // The undo manager of the inspected styles (the first one's).
    platform::UndoManager *undoManager() const;

    // Sections, in the order added.
    void addSectionWithViewNameTooltipAttributes(QWidget *view, const QString &name, const QString &tooltip,
                                                 const QList<const VSStyleAttribute *> &attributes);
    // A small indicator for a control; the caller places it beside the control.
    QWidget *createDefaultSettingIndicatorButtonForControlStyleAttributes(
        QWidget *control, const QList<const VSStyleAttribute *> &attributes);
    int sectionCount() const { return int(m_sections.size()); }
    QString sectionName(int index) const;
    QList<const VSStyleAttribute *> sectionAttributes(int index) const;
    // Whether the indicator of a control is lit (some style sets an attribute itself).
    bool indicatorIsLitForControl(QWidget *control) const;

    // Showing values in controls.
    void redisplayColorWellColorStyleAttributeCheckboxDefaultColor(VAColorWell *well,
                                                                  const VSStyleAttribute *attribute,
                                                                  QCheckBox *checkbox, const QColor &defaultColor);
    void redisplayButtonGroupStyleAttribute(QButtonGroup *group, const VSStyleAttribute *attribute);
    void redisplayButtonBoolStyleAttribute(QAbstractButton *button, const VSStyleAttribute *attribute);
    void redisplayStepperNumberStyleAttribute(platform::Stepper *stepper, const VSStyleAttribute *attribute);
    void redisplayTextFieldNumberStyleAttribute(platform::TextField *field, const VSStyleAttribute *attribute);

    // Shows the inspected styles again (now, when the view is loaded).
    void needsRedisplay();
    virtual void redisplay();

    // The pane's root view once loaded.
    QWidget *view() const { return m_view; }

    void styleWillChangeInstigator(VSStyle *, VSStyle *) override {}
    void styleDidChange(VSStyle *style, const VSStyleChange &change) override;

protected:
    // Builds the pane's controls (the root view is made by the base).
    virtual void loadView(QWidget *root) = 0;
    virtual void addSections() {}
    virtual void awakeFromNib() {}

private:
    struct Section {
        QPointer<QWidget> view;
        QString name;
        QList<const VSStyleAttribute *> attributes;
    };
    struct Indicator {
        QPointer<QWidget> control;
        QPointer<QAbstractButton> button;
        QList<const VSStyleAttribute *> attributes;
    };
    bool anyStyleDefinesLocally(const QList<const VSStyleAttribute *> &attributes) const;
    void removeLocalValues(const QList<const VSStyleAttribute *> &attributes);

    // Styles of a list not made when last looked at.
    struct Unmade {
        platform::Ref<VSInspectedStyleList> list;
        std::vector<qsizetype> indices;
        int observer = 0;
    };
    void inspect(const VSStyle::StyleList &styles, const QList<VSInspectedStyleList *> &lists);
    // Takes in those made since, and reads again what the others answer.
    void refreshUnmade();
    void refreshUnmadeIfStale() const;
    void makeUnmadeStyles();
    void setUnmade(std::vector<Unmade> unmade);
    void listenToInspectedStyles();

    VSStyle::StyleList m_styles;
    std::vector<Unmade> m_unmade;
    // What the unmade styles answer, without repeats.
    VSStyle::StyleList m_readingStyles;
    bool m_unmadeStale = false;
    VSStyle::StyleList m_listened;
    platform::DeferredCall m_redisplayLater;
    QPointer<QWidget> m_view;
    QVBoxLayout *m_sectionsLayout = nullptr;
    QList<Section> m_sections;
    QList<Indicator> m_indicators;
    bool m_loading = false;
};
