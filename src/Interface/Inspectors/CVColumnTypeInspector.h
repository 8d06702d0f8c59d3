#pragma once

#include "Platform/AppKit/Responder.h"
#include "Platform/Foundation/CalendarDate.h"
#include "Platform/Foundation/RefCounted.h"
#include "Varn/AppKit/VAGroupedInspector.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QDialog>
#include <QWidget>

#include <functional>

class CVColumn;
class CVEnumerationEditor;
class CVFormatter;
class CVSummary;
class QCheckBox;
class QComboBox;
class QDialog;
class QLineEdit;
class QPushButton;
class VAInspectorController;
namespace platform {
class TextField;
}

// The "Column Type" inspector pane: the one selected column's type and
// summary, and the settings of its type: date formats (with a panel for a
// custom format), number formats, work or calendar time and hours for
// durations, and a pop-up list's members in the list editor. Format changes
// are made here as one undo step named "Column Format Change".
class CVColumnTypeInspector : public QObject, public VAGroupedInspector, public platform::Responder {
    Q_OBJECT
public:
    CVColumnTypeInspector();
    ~CVColumnTypeInspector() override;

    QString inspectorName() const override;
    QString keyEquivalent() const override;
    unsigned keyEquivalentModifierMask() const override;
    QString imageName() const override { return QStringLiteral("CVColumnTypeInspector"); }
    int defaultDisplayGroupNumber() const override { return 0; }
    int defaultDisplayOrderInGroup() const override { return 20; }
    bool defaultGroupVisibility() const override { return false; }
    void inspectObjects(const VAInspectedObjects &objects) override;
    QWidget *inspectorView() override;

    // The registry's handle, told when the pane changes its height.
    void setInspectorController(VAInspectorController *controller) { m_registryController = controller; }

    CVColumn *column() const { return m_column.get(); }
    void inspectColumn(CVColumn *column);

    // Type and summary changes of several columns (the window controller's
    // class methods); the defaults here are their least form.
    using TypeChanger = std::function<void(int typeCode, const QList<CVColumn *> &columns)>;
    using SummaryChanger = std::function<void(const CVSummary *summary, const QList<CVColumn *> &columns)>;
    static void setColumnTypeChanger(TypeChanger changer);
    static void setSummaryChanger(SummaryChanger changer);
    static void setColumnTypeForColumns(int typeCode, const QList<CVColumn *> &columns);
    static void setSummaryClassForColumns(const CVSummary *summary, const QList<CVColumn *> &columns);

    // Formatter equality as the menus need it; raises NSGenericException for
    // a kind of formatter it does not know.
    static bool formatterIsEqualToFormatter(const CVFormatter *a, const CVFormatter *b);
    // The zero format of a positive currency format ("$#,##0.00" gives "$0.00").
    static QString currencyZeroFormat(const QString &positive);
    // The piece a tag of the custom format menu inserts (empty: none).
    static QString formatPieceForTag(int tag);

    // Actions (sender: the control).
    void changeColumnType(QObject *sender);
    void changeSummaryType(QObject *sender);
    void changeDateFormat(QObject *sender);
    void changeNumberFormat(QObject *sender);
    void changeDurationType(QObject *sender);
    void changeDurationFormatter(QObject *sender);
    void addedFormatFromPopup(QObject *sender);
    void doneSettingCustomFormat(QObject *sender);
    void cancelSettingCustomFormat(QObject *sender);
    // Tag 17's title shows the current time in the user's time format.
    void validateCustomDatePieces();

    // Locale changes rebuild the menus when the user formats changed.
    void handleLocaleSettingsChanged();
    int dateMenuBuildCount() const { return m_dateBuilds; }
    int numberMenuBuildCount() const { return m_numberBuilds; }

    // Controls (after inspectorView()).
    QComboBox *typePopup() const { return m_typePopup; }
    QComboBox *summaryTypePopup() const { return m_summaryPopup; }
    QWidget *activeControls() const { return m_activeControls; }
    QWidget *dateControls() const { return m_dateControls; }
    QWidget *numberControls() const { return m_numberControls; }
    QWidget *durationControls() const { return m_durationControls; }
    QWidget *enumerationControls() const { return m_enumerationControls; }
    QComboBox *datePopup() const { return m_datePopup; }
    QComboBox *numberPopup() const { return m_numberPopup; }
    QComboBox *durationPopup() const { return m_durationPopup; }
    platform::TextField *hoursPerDayTextField() const { return m_hoursPerDay; }
    platform::TextField *hoursPerWeekTextField() const { return m_hoursPerWeek; }
    platform::TextField *hoursPerMonthTextField() const { return m_hoursPerMonth; }
    QCheckBox *verboseSwitch() const { return m_verbose; }
    QDialog *dateFormatPanel() const { return m_dateFormatPanel; }
    QLineEdit *dateFormatField() const { return m_dateFormatField; }
    QComboBox *customDatePopup() const { return m_customDatePopup; }
    QPushButton *saveButton() const { return m_saveButton; }
    CVEnumerationEditor *enumerationEditor() const { return m_enumerationEditor; }
    // The formatter an item of a format menu stands for.
    CVFormatter *formatterOfItem(QComboBox *popup, int index) const;

private:
    void loadView();
    void redisplay();
    void safeRedisplay();
    void rebuildDateFormatPopUp();
    void rebuildNumberFormatPopUp();
    QString popupItemTitleForDateFormatter(const CVFormatter *formatter) const;
    void setPopupFormatter(QComboBox *popup, CVFormatter *formatter);
    int addFormatterItem(QComboBox *popup, const QString &title, CVFormatter *formatter, int index = -1);
    void makeFormatChange(CVFormatter *formatter);
    void updateDurationFormatter();
    void openCustomFormatPanel();
    void showTypeView(QWidget *view);

    platform::Ref<CVColumn> m_column;
    quint64 m_outlineToken = 0;
    quint64 m_localeToken = 0;
    VAInspectorController *m_registryController = nullptr;

    QPointer<QWidget> m_controlsView;
    QWidget *m_typeBox = nullptr;
    QComboBox *m_typePopup = nullptr, *m_summaryPopup = nullptr;
    QWidget *m_activeControls = nullptr;
    QWidget *m_enumerationControls = nullptr, *m_dateControls = nullptr, *m_numberControls = nullptr,
            *m_durationControls = nullptr;
    CVEnumerationEditor *m_enumerationEditor = nullptr;
    QComboBox *m_datePopup = nullptr, *m_numberPopup = nullptr, *m_durationPopup = nullptr;
    platform::TextField *m_hoursPerDay = nullptr, *m_hoursPerWeek = nullptr, *m_hoursPerMonth = nullptr;
    QCheckBox *m_verbose = nullptr;
    QPointer<QDialog> m_dateFormatPanel;
    QLineEdit *m_dateFormatField = nullptr;
    QComboBox *m_customDatePopup = nullptr;
    QPushButton *m_saveButton = nullptr;

    // What the items of the format menus stand for, by item data.
    QList<platform::Ref<CVFormatter>> m_itemFormatters;
    platform::CalendarDate m_sampleDate;
    // The user formats of the last build of each menu.
    QStringList m_lastDateInputs, m_lastNumberInputs;
    bool m_dateMenuBuilt = false, m_numberMenuBuilt = false;
    int m_dateBuilds = 0, m_numberBuilds = 0;
};
