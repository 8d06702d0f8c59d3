/*
 * Builds the pane that edits one column's type, summary and format, and keeps it in step with that
 * column. inspectColumn sets m_column and watches its outline; redisplay then reads the column
 * into the controls and shows those for its type. In the other direction a control sends an action
 * name, the handler registered in the constructor runs, and the column is changed through
 * setColumnTypeForColumns, setSummaryClassForColumns or makeFormatChange. The widgets exist only
 * after loadView, so redisplay does nothing before that. The date and number menus are filled from
 * user defaults and refilled only when the values they compare have changed.
 */
#include "Interface/Inspectors/CVColumnTypeInspector.h"

#include "Extensions/UndoManagerExtensions.h"
#include "Interface/Inspectors/CVEnumerationEditor.h"
#include "Interface/Outline/CVScrollView.h"
#include "Model/CVColumn.h"
#include "Model/CVColumnType.h"
#include "Model/CVDateFormatter.h"
#include "Model/CVDurationFormatter.h"
#include "Model/CVEnumeration.h"
#include "Model/CVFormatterFunctions.h"
#include "Model/CVNumberFormatter.h"
#include "Model/CVOutline.h"
#include "Model/CVOutlineNotifications.h"
#include "Model/Summaries/CVSummary.h"
#include "Platform/AppKit/Beep.h"
#include "Platform/AppKit/TextField.h"
#include "Platform/AppKit/UserInterfaceItem.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Localization.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Varn/AppKit/VAInspectorRegistry.h"
#include "Varn/Foundation/VFTimeSpanFormatter.h"
#include "Varn/Style/VSKeyEquivalent.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Qt::UserRole is the role that QComboBox::addItem and findData use by default. In the date and
// number menus it holds a slot in m_itemFormatters; in the type, duration and pieces menus it
// holds a plain tag.
constexpr int FormatterRole = Qt::UserRole;
// Set only on the item that setPopupFormatter adds for a format outside the list, with the value
// -1, so that the next call can find that item and remove it.
constexpr int TagRole = Qt::UserRole + 1;
const QString LocaleSettingsChanged = QStringLiteral("CVLocaleSettingsChangedNotificationName");

// The static is shared by all inspectors and built on first use. While it is empty,
// setColumnTypeForColumns does the work itself.
CVColumnTypeInspector::TypeChanger &typeChanger()
{
    static CVColumnTypeInspector::TypeChanger changer;
    return changer;
}

CVColumnTypeInspector::SummaryChanger &summaryChanger()
{
    static CVColumnTypeInspector::SummaryChanger changer;
    return changer;
}

platform::UserDefaults &defaults() { return platform::UserDefaults::standardUserDefaults(); }

// The literal is a float widened to double, so the value is 9999.990234375; a format with two
// decimals shows it as 9999.99. Its four whole digits are enough to make a thousands separator
// visible in the menu.
platform::DecimalNumber sampleNumber() { return platform::DecimalNumber::fromDouble(double(9999.99f)); }

// The pieces menu refreshes tag 17's title each time it opens.
class PiecesPopUp : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> aboutToShow;
    void showPopup() override
    {
        // Runs before the base class opens the list, so a title changed by the callback is already
        // in place when the list appears.
        if (aboutToShow)
            aboutToShow();
        QComboBox::showPopup();
    }
};

} // namespace

CVColumnTypeInspector::CVColumnTypeInspector() : m_sampleDate(platform::CalendarDate::calendarDate())
{
    // Ties the action names that the controls pass to performAction to the methods that carry them
    // out. A name spelled differently here and in loadView would leave its control without its
    // handler.
    const struct {
        const char *action;
        void (CVColumnTypeInspector::*method)(QObject *);
    } actions[] = {
        {"changeColumnType:", &CVColumnTypeInspector::changeColumnType},
        {"changeSummaryType:", &CVColumnTypeInspector::changeSummaryType},
        {"changeDateFormat:", &CVColumnTypeInspector::changeDateFormat},
        {"changeNumberFormat:", &CVColumnTypeInspector::changeNumberFormat},
        {"changeDurationType:", &CVColumnTypeInspector::changeDurationType},
        {"changeDurationFormatter:", &CVColumnTypeInspector::changeDurationFormatter},
        {"addedFormatFromPopup:", &CVColumnTypeInspector::addedFormatFromPopup},
        {"doneSettingCustomFormat:", &CVColumnTypeInspector::doneSettingCustomFormat},
        {"cancelSettingCustomFormat:", &CVColumnTypeInspector::cancelSettingCustomFormat},
    };
    for (const auto &a : actions) {
        // The member pointer is copied because the handler outlives the constructor, while a
        // refers to an array that ends with it.
        auto method = a.method;
        addActionHandler(QString::fromLatin1(a.action), [this, method](QObject *sender) { (this->*method)(sender); });
    }
}

CVColumnTypeInspector::~CVColumnTypeInspector()
{
    auto &center = platform::NotificationCenter::defaultCenter();
    // A token of 0 stands for no observer, so only registrations that were made are taken back.
    if (m_outlineToken)
        center.removeObserver(m_outlineToken);
    if (m_localeToken)
        center.removeObserver(m_localeToken);
    // The editor lets go of its enumeration while its scroll view, a descendant of the controls
    // view, still exists.
    if (m_enumerationEditor)
        m_enumerationEditor->setEnumeration(nullptr);
    // The panel has no parent widget, so nothing in Qt's ownership tree deletes it and it has to
    // go here. If loadView never ran, both pointers are null and delete does nothing.
    delete m_dateFormatPanel.data();
    delete m_controlsView.data();
}

QString CVColumnTypeInspector::inspectorName() const { return platform::tr("Column Type"); }

QString CVColumnTypeInspector::keyEquivalent() const
{
    // The character is looked up by key position; if the lookup gives none, 3 is used so that the
    // pane still has a shortcut.
    const QString key = keyEquivalentForVirtualKeyCode(20);
    return key.isEmpty() ? QStringLiteral("3") : key;
}

unsigned CVColumnTypeInspector::keyEquivalentModifierMask() const { return platform::CommandKeyMask; }

// ---- Type and summary changes of several columns

void CVColumnTypeInspector::setColumnTypeChanger(TypeChanger changer) { typeChanger() = std::move(changer); }
void CVColumnTypeInspector::setSummaryChanger(SummaryChanger changer) { summaryChanger() = std::move(changer); }

// An installed changer takes over the whole job, including what to do with an empty list.
// Otherwise an empty list only beeps, which also guards the call to first() below.
void CVColumnTypeInspector::setColumnTypeForColumns(int typeCode, const QList<CVColumn *> &columns)
{
    if (typeChanger()) {
        typeChanger()(typeCode, columns);
        return;
    }
    if (columns.isEmpty()) {
        platform::beep();
        return;
    }
    platform::UndoManager *undoManager = columns.first()->undoManager();
    // Columns are changed from last to first, and the undo action is named once, after the loop,
    // for the whole change.
    for (auto it = columns.rbegin(); it != columns.rend(); ++it) {
        CVColumn *column = *it;
        column->setTypeCode(typeCode);
        // A column that becomes a pop-up list with no members is given three to start with. An
        // enumeration that already has members keeps them, so switching a column back to this type
        // does not add to its list.
        if (typeCode == CVPopUpListColumnType && column->enumeration() && column->enumeration()->memberCount() == 0)
            for (const char *name : {"One", "Two", "Three"})
                column->enumeration()->addMemberWithName(platform::tr(name));
    }
    ext::setActionName2(undoManager, platform::tr("Column Type Change"));
}

// Works like setColumnTypeForColumns, with its own changer. A null summary is valid and is what
// the None entry of the menu sends.
void CVColumnTypeInspector::setSummaryClassForColumns(const CVSummary *summary, const QList<CVColumn *> &columns)
{
    if (summaryChanger()) {
        summaryChanger()(summary, columns);
        return;
    }
    if (columns.isEmpty()) {
        platform::beep();
        return;
    }
    for (auto it = columns.rbegin(); it != columns.rend(); ++it)
        (*it)->setSummaryClass(summary);
    ext::setActionName2(columns.first()->undoManager(), platform::tr("Column Summary Change"));
}

// ---- The view

QWidget *CVColumnTypeInspector::inspectorView()
{
    // The view is built on first request. A column may have been set before that, when redisplay
    // had no widgets to fill, so the new controls are filled from it at once.
    if (!m_controlsView) {
        loadView();
        safeRedisplay();
    }
    return m_controlsView;
}

void CVColumnTypeInspector::loadView()
{
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("ColumnTypeInspector"));
    m_controlsView = root;
    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(6, 4, 6, 4);

    m_typeBox = new QWidget(root);
    auto *typeGrid = new QGridLayout(m_typeBox);
    typeGrid->setContentsMargins(0, 0, 0, 0);
    m_typePopup = new QComboBox(m_typeBox);
    m_typePopup->setObjectName(QStringLiteral("typePopup"));
    // The position in this array becomes the item's tag, and changeColumnType passes that tag on
    // as the column's type code. For example, Number is at index 5 and sets type code 5. The order
    // is therefore fixed by the type codes and not free for sorting.
    const char *const types[] = {"Rich Text", "Checkbox", "Date", "Duration", "Pop-Up List", "Number"};
    for (int tag = 0; tag < 6; ++tag)
        m_typePopup->addItem(platform::tr(types[tag]), tag);
    m_summaryPopup = new QComboBox(m_typeBox);
    m_summaryPopup->setObjectName(QStringLiteral("summaryTypePopup"));
    auto *typeLabel = new QLabel(platform::tr("Type:"), m_typeBox);
    auto *summaryLabel = new QLabel(platform::tr("Summary:"), m_typeBox);
    // Each label names its control to a screen reader.
    typeLabel->setBuddy(m_typePopup);
    summaryLabel->setBuddy(m_summaryPopup);
    typeGrid->addWidget(typeLabel, 0, 0);
    typeGrid->addWidget(m_typePopup, 0, 1);
    typeGrid->addWidget(summaryLabel, 1, 0);
    typeGrid->addWidget(m_summaryPopup, 1, 1);
    typeGrid->setColumnStretch(1, 1);
    // The type box is item 0 of the layout; showTypeView relies on this when it inserts the
    // controls for the type at position 1.
    layout->addWidget(m_typeBox);
    // QComboBox emits activated only when the user picks an entry. redisplay can therefore call
    // setCurrentIndex without sending the action again and changing the column.
    connect(m_typePopup, qOverload<int>(&QComboBox::activated), this,
            [this] { performAction(QStringLiteral("changeColumnType:"), m_typePopup); });
    connect(m_summaryPopup, qOverload<int>(&QComboBox::activated), this,
            [this] { performAction(QStringLiteral("changeSummaryType:"), m_summaryPopup); });

    // Date.
    m_dateControls = new QWidget;
    auto *dateLayout = new QHBoxLayout(m_dateControls);
    dateLayout->setContentsMargins(0, 0, 0, 0);
    m_datePopup = new QComboBox(m_dateControls);
    m_datePopup->setObjectName(QStringLiteral("datePopup"));
    auto *dateLabel = new QLabel(platform::tr("Format:"), m_dateControls);
    dateLabel->setBuddy(m_datePopup);
    dateLayout->addWidget(dateLabel);
    dateLayout->addWidget(m_datePopup, 1);
    connect(m_datePopup, qOverload<int>(&QComboBox::activated), this,
            [this] { performAction(QStringLiteral("changeDateFormat:"), m_datePopup); });

    // Number.
    m_numberControls = new QWidget;
    auto *numberLayout = new QHBoxLayout(m_numberControls);
    numberLayout->setContentsMargins(0, 0, 0, 0);
    m_numberPopup = new QComboBox(m_numberControls);
    m_numberPopup->setObjectName(QStringLiteral("numberPopup"));
    auto *numberLabel = new QLabel(platform::tr("Format:"), m_numberControls);
    numberLabel->setBuddy(m_numberPopup);
    numberLayout->addWidget(numberLabel);
    numberLayout->addWidget(m_numberPopup, 1);
    connect(m_numberPopup, qOverload<int>(&QComboBox::activated), this,
            [this] { performAction(QStringLiteral("changeNumberFormat:"), m_numberPopup); });

    // Duration.
    m_durationControls = new QWidget;
    auto *durationGrid = new QGridLayout(m_durationControls);
    durationGrid->setContentsMargins(0, 0, 0, 0);
    m_durationPopup = new QComboBox(m_durationControls);
    m_durationPopup->addItem(platform::tr("Work Time"), 0);
    m_durationPopup->addItem(platform::tr("Calendar Time"), 1);
    m_durationPopup->addItem(platform::tr("Custom"), 2);
    connect(m_durationPopup, qOverload<int>(&QComboBox::activated), this,
            [this] { performAction(QStringLiteral("changeDurationType:"), m_durationPopup); });
    // Labelled as the date and number formats are: a reader heard only "Work Time".
    auto *durationLabel = new QLabel(platform::tr("Format:"), m_durationControls);
    durationLabel->setBuddy(m_durationPopup);
    durationGrid->addWidget(durationLabel, 0, 0);
    durationGrid->addWidget(m_durationPopup, 0, 1);
    // Makes one labelled row of the grid and returns its field. The three fields share an action,
    // and updateDurationFormatter reads them all again whichever one was edited.
    auto hoursField = [&](int row, const QString &label) {
        auto *field = new platform::TextField(m_durationControls);
        // With a validator, QLineEdit would hold back editingFinished for text it does not accept.
        // Without one, the text reaches updateDurationFormatter, which does the range check and
        // explains a refusal.
        field->setValidator(nullptr);
        auto *title = new QLabel(label, m_durationControls);
        title->setBuddy(field);
        durationGrid->addWidget(title, row, 0);
        durationGrid->addWidget(field, row, 1);
        connect(field, &QLineEdit::editingFinished, this, [this, field] {
            // editingFinished comes on Return and again when the field loses the focus, even if
            // nothing was typed. Only a modified field sends the action, and clearing the flag
            // first keeps the second signal from repeating it.
            if (field->isModified()) {
                field->setModified(false);
                performAction(QStringLiteral("changeDurationFormatter:"), field);
            }
        });
        return field;
    };
    m_hoursPerDay = hoursField(1, platform::tr("Hours per day:"));
    m_hoursPerWeek = hoursField(2, platform::tr("Hours per week:"));
    m_hoursPerMonth = hoursField(3, platform::tr("Hours per month:"));
    m_verbose = new QCheckBox(platform::tr("Verbose"), m_durationControls);
    durationGrid->addWidget(m_verbose, 4, 0, 1, 2);
    // clicked is emitted for the user's click but not for setChecked, so filling the box in
    // redisplay does not count as an edit.
    connect(m_verbose, &QCheckBox::clicked, this,
            [this] { performAction(QStringLiteral("changeDurationFormatter:"), m_verbose); });

    // Pop-up list.
    m_enumerationControls = new QWidget;
    auto *enumerationLayout = new QVBoxLayout(m_enumerationControls);
    enumerationLayout->setContentsMargins(0, 0, 0, 0);
    m_enumerationEditor = new CVEnumerationEditor(this);
    m_enumerationEditor->scrollView()->setMinimumHeight(120);
    enumerationLayout->addWidget(m_enumerationEditor->scrollView());
    // The four groups belong to the root, which deletes them, but they are not yet in its layout.
    // They stay hidden until showTypeView inserts the one that is needed.
    for (QWidget *view : {m_dateControls, m_numberControls, m_durationControls, m_enumerationControls}) {
        view->setParent(root);
        view->hide();
    }
    // Format menus list long samples: the open menu shows them whole, the
    // closed button is not allowed to widen the panel past the screen.
    for (QComboBox *popup : {m_typePopup, m_summaryPopup, m_datePopup, m_numberPopup, m_durationPopup}) {
        popup->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        popup->setMinimumContentsLength(12);
    }
    // The stretch comes last and takes the spare height, so the type box and the controls inserted
    // before it stay at the top.
    layout->addStretch(1);

    // The custom format panel: application-modal, opened with open().
    m_dateFormatPanel = new QDialog(nullptr);
    m_dateFormatPanel->setObjectName(QStringLiteral("dateFormatPanel"));
    m_dateFormatPanel->setWindowTitle(platform::tr("Custom Date Format"));
    m_dateFormatPanel->setWindowModality(Qt::ApplicationModal);
    auto *panelLayout = new QGridLayout(m_dateFormatPanel);
    m_dateFormatField = new QLineEdit(m_dateFormatPanel);
    auto *pieces = new PiecesPopUp(m_dateFormatPanel);
    pieces->aboutToShow = [this] { validateCustomDatePieces(); };
    m_customDatePopup = pieces;
    // The array order is the menu order, and an empty title makes a separator whose tag is not
    // stored. Tags are matched by value in formatPieceForTag, which is why Second can carry 18 and
    // still stand between Minute and AM/PM.
    const struct {
        int tag;
        const char *title;
    } pieceItems[] = {{0, "Insert"},          {1, "Year (2026)"},      {2, "Year (26)"},   {3, ""},
                      {4, "Month Name"},      {5, "Month Abbreviation"}, {6, "Month Number"}, {7, ""},
                      {8, "Weekday Name"},    {9, "Weekday Abbreviation"}, {10, "Day of Month"}, {11, ""},
                      {12, "Hour (12-hour)"}, {13, "Hour (24-hour)"}, {14, "Minute"},     {18, "Second"},
                      {15, "AM/PM"},          {16, "Time Zone"},      {17, "Time (%1)"}};
    for (const auto &p : pieceItems) {
        if (!*p.title) {
            m_customDatePopup->insertSeparator(m_customDatePopup->count());
            continue;
        }
        m_customDatePopup->addItem(platform::tr(p.title), p.tag);
    }
    connect(m_customDatePopup, qOverload<int>(&QComboBox::activated), this,
            [this] { performAction(QStringLiteral("addedFormatFromPopup:"), m_customDatePopup); });
    m_saveButton = new QPushButton(platform::tr("OK"), m_dateFormatPanel);
    m_saveButton->setDefault(true);
    auto *cancel = new QPushButton(platform::tr("Cancel"), m_dateFormatPanel);
    auto *formatLabel = new QLabel(platform::tr("Format:"), m_dateFormatPanel);
    formatLabel->setBuddy(m_dateFormatField);
    panelLayout->addWidget(formatLabel, 0, 0);
    panelLayout->addWidget(m_dateFormatField, 0, 1, 1, 2);
    panelLayout->addWidget(m_customDatePopup, 1, 1, 1, 2);
    panelLayout->addWidget(cancel, 2, 1);
    panelLayout->addWidget(m_saveButton, 2, 2);
    // textChanged also comes after setText, so the OK button follows text added from the pieces
    // menu as well as typed text. Blanks alone do not enable it.
    connect(m_dateFormatField, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_saveButton->setEnabled(!text.trimmed().isEmpty()); });
    connect(m_saveButton, &QPushButton::clicked, this,
            [this] { performAction(QStringLiteral("doneSettingCustomFormat:"), m_saveButton); });
    connect(cancel, &QPushButton::clicked, this,
            [this, cancel] { performAction(QStringLiteral("cancelSettingCustomFormat:"), cancel); });
    // Escape rejects the dialog: that is Cancel.
    connect(m_dateFormatPanel, &QDialog::rejected, this, [this] {
        if (m_dateFormatPanel->result() == QDialog::Rejected)
            cancelSettingCustomFormat(nullptr);
    });

    // awakeFromNib.
    rebuildNumberFormatPopUp();
    // Neither menu has been built yet, so both rebuilds run here whatever type the column has.
    // Later calls skip a menu that the column's type does not use.
    rebuildDateFormatPopUp();
    m_localeToken = platform::NotificationCenter::defaultCenter().addObserver(
        this, LocaleSettingsChanged, nullptr, [this](const platform::Notification &) { handleLocaleSettingsChanged(); });
}

void CVColumnTypeInspector::handleLocaleSettingsChanged()
{
    // The rebuilds format sample values and can raise. They are called here directly, outside
    // safeRedisplay, so they need a handler of their own to keep the exception from reaching the
    // notification's sender.
    try {
        rebuildNumberFormatPopUp();
        rebuildDateFormatPopUp();
        safeRedisplay();
    } catch (const platform::Exception &e) {
        platform::log(QStringLiteral("Column type inspector: %1").arg(e.reason()));
    }
}

// ---- Inspecting

void CVColumnTypeInspector::inspectObjects(const VAInspectedObjects &objects)
{
    // The registry hands every kind; this pane sees only the columns, and
    // several columns show as none.
    const QList<CVColumn *> columns = objects.objectsOfClass<CVColumn>();
    inspectColumn(columns.size() == 1 ? columns.first() : nullptr);
}

// Moves the pane to another column, or to none when column is null. The old outline's observer is
// removed before a new one is added, so one outline at most is watched. Being given the same
// column again changes nothing, not even the display.
void CVColumnTypeInspector::inspectColumn(CVColumn *column)
{
    if (column == m_column.get())
        return;
    auto &center = platform::NotificationCenter::defaultCenter();
    if (m_outlineToken)
        center.removeObserver(m_outlineToken);
    // Cleared because the new column may be null or have no outline. A stale token would otherwise
    // be removed a second time by the next call or by the destructor.
    m_outlineToken = 0;
    m_column = platform::Ref<CVColumn>(column);
    // Outline changes of other kinds are ignored. A change of column type, wherever it was made,
    // can call for a different set of controls, so the pane is filled again.
    if (column && column->outline())
        m_outlineToken = center.addObserver(this, CVOutlineDidChangeNotification, column->outline(),
                                            [this](const platform::Notification &n) {
                                                if (n.userInfo.value(CVOutlineChangeOperationKey).toString() ==
                                                    CVOutlineChangeColumnType)
                                                    safeRedisplay();
                                            });
    safeRedisplay();
}

void CVColumnTypeInspector::safeRedisplay()
{
    // Runs from notifications: a raise stops here, logged, and the menu
    // shows the column's format as a custom item.
    try {
        redisplay();
    } catch (const platform::Exception &e) {
        platform::log(QStringLiteral("Column type inspector: %1").arg(e.reason()));
    }
}

void CVColumnTypeInspector::showTypeView(QWidget *view)
{
    // Returning early when the controls stay the same also skips the call to the registry
    // controller, so a redisplay that swaps nothing does not ask it for an update.
    if (view == m_activeControls)
        return;
    auto *layout = static_cast<QVBoxLayout *>(m_controlsView->layout());
    if (m_activeControls) {
        // removeWidget only takes the widget out of the layout: it stays a visible child of the
        // root, so it must be hidden as well.
        layout->removeWidget(m_activeControls);
        m_activeControls->hide();
    }
    m_activeControls = view;
    if (view) {
        // Position 1 is directly after the type box and before the stretch. A null view leaves no
        // type controls showing, as for a rich text column or no column.
        layout->insertWidget(1, view);
        view->show();
    }
    // The swap can change the height that the pane needs, so the controller is told, if there is
    // one.
    if (m_registryController)
        m_registryController->updateExpandedness(true);
}

// Copies the column's state into the controls and writes nothing back to the column. It can raise
// while formatting samples, which is why the class calls it through safeRedisplay.
void CVColumnTypeInspector::redisplay()
{
    if (!m_controlsView)
        return;
    CVColumn *column = m_column.get();
    // Type and summary can be changed only for a column that is not the note column and whose
    // outline exists and is editable. With no column the controls show type 0 and are disabled.
    const bool editable = column && !column->isNoteColumn() && column->outline() && column->outline()->isEditable();
    for (QLabel *label : m_typeBox->findChildren<QLabel *>())
        label->setEnabled(editable);
    m_typePopup->setEnabled(editable);
    const int type = column ? column->typeCode() : 0;
    // findData returns -1 for a type code without an entry; the menu then shows its first item
    // instead of going blank.
    m_typePopup->setCurrentIndex(std::max(0, m_typePopup->findData(type)));

    QWidget *typeView = nullptr;
    if (column) {
        switch (type) {
        case CVDateColumnType:
            typeView = m_dateControls;
            // The rebuild often returns without touching the menu because its inputs are the same,
            // so the column's own format is selected in a separate step.
            rebuildDateFormatPopUp();
            setPopupFormatter(m_datePopup, column->formatter());
            break;
        case CVDurationColumnType: {
            typeView = m_durationControls;
            auto *duration = dynamic_cast<CVDurationFormatter *>(column->formatter());
            VFTimeSpanFormatter *span = duration ? duration->timeSpanFormatter() : nullptr;
            // If the formatter is not a duration formatter, the fields keep what they last showed.
            if (span) {
                m_hoursPerDay->setIntValue(span->hoursPerDay());
                m_hoursPerWeek->setIntValue(span->hoursPerWeek());
                m_hoursPerMonth->setIntValue(span->hoursPerMonth());
                m_verbose->setChecked(span->shouldUseVerboseFormat());
                // The index equals the item's tag: 0 for work time, 1 for calendar time and 2 for
                // hours that match neither standard.
                m_durationPopup->setCurrentIndex(span->isStandardWorkTime() ? 0 : span->isStandardCalendarTime() ? 1 : 2);
            }
            break;
        }
        case CVPopUpListColumnType:
            typeView = m_enumerationControls;
            break;
        case CVNumberColumnType:
            typeView = m_numberControls;
            rebuildNumberFormatPopUp();
            setPopupFormatter(m_numberPopup, column->formatter());
            break;
        default:
            break;
        }
    }
    // Other types hand the editor null, so it does not go on editing the list of a column that has
    // changed type or is no longer inspected.
    m_enumerationEditor->setEnumeration(column && type == CVPopUpListColumnType ? column->enumeration() : nullptr);

    m_summaryPopup->clear();
    // None is added without data. Reading its data as a pointer gives null, and changeSummaryType
    // passes that on as no summary.
    m_summaryPopup->addItem(platform::tr("None"));
    if (column)
        for (const CVSummary *summary : CVSummary::validSummariesForType(type))
            m_summaryPopup->addItem(summary->humanReadableName(),
                                    QVariant::fromValue(static_cast<const void *>(summary)));
    // Only None is present when there is no column or its type has no valid summaries, and then
    // there is nothing to choose.
    if (m_summaryPopup->count() < 2) {
        m_summaryPopup->setEnabled(false);
        m_summaryPopup->setCurrentIndex(0);
    } else {
        m_summaryPopup->setEnabled(editable);
        // Summaries are matched by pointer. The search starts at 1 to pass over None, which stays
        // selected when nothing matches. Having two entries or more implies that column is not
        // null, so it is used here without a test.
        int index = 0;
        for (int i = 1; i < m_summaryPopup->count(); ++i)
            if (m_summaryPopup->itemData(i).value<const void *>() == column->summaryClass())
                index = i;
        m_summaryPopup->setCurrentIndex(index);
    }
    // Swapped in last, after the controls have been filled. An exception on the way leaves the
    // earlier controls in place.
    showTypeView(typeView);
}

// ---- Format menus

CVFormatter *CVColumnTypeInspector::formatterOfItem(QComboBox *popup, int index) const
{
    // Gives null for an index outside the menu and for items that carry no slot, such as
    // separators and Custom Format. Callers use null to tell those from real formats. The pointer
    // is borrowed: m_itemFormatters holds the reference.
    if (!popup || index < 0 || index >= popup->count())
        return nullptr;
    const QVariant data = popup->itemData(index, FormatterRole);
    if (!data.isValid())
        return nullptr;
    const int slot = data.toInt();
    return slot >= 0 && slot < m_itemFormatters.size() ? m_itemFormatters[slot].get() : nullptr;
}

// Keeps a reference to the formatter and stores its slot number in the item. A negative index
// appends; any other inserts there and moves later items down. Because the slot is stored in the
// item and is not its menu position, inserting the custom item at 0 does not upset the others.
int CVColumnTypeInspector::addFormatterItem(QComboBox *popup, const QString &title, CVFormatter *formatter, int index)
{
    m_itemFormatters.append(platform::Ref<CVFormatter>(formatter));
    const int slot = int(m_itemFormatters.size() - 1);
    if (index < 0) {
        popup->addItem(title, slot);
        return popup->count() - 1;
    }
    popup->insertItem(index, title, slot);
    return index;
}

QString CVColumnTypeInspector::popupItemTitleForDateFormatter(const CVFormatter *formatter) const
{
    // One date, taken when the inspector was made, serves all the titles, so the samples in the
    // menu can be compared with each other.
    const QString sample = formatter ? formatter->stringForObjectValue(CVObjectValue(m_sampleDate)) : QString();
    if (auto *date = dynamic_cast<const CVDateFormatter *>(formatter); date && date->hasDateFormatTag()) {
        if (date->dateFormatTag() == CVDateFormatter::LongDateFormatTag)
            return platform::tr("Long Date Format (%1)").arg(sample);
        if (date->dateFormatTag() == CVDateFormatter::ShortDateFormatTag)
            return platform::tr("Short Date Format (%1)").arg(sample);
        // A tag that is neither long nor short raises instead of giving the item a misleading
        // title.
        throw platform::Exception(QStringLiteral("NSInternalInconsistencyException"),
                                  QStringLiteral("Unrecognized date format item tag: %1").arg(date->dateFormatTag()));
    }
    return sample;
}

void CVColumnTypeInspector::rebuildDateFormatPopUp()
{
    // Once built, the menu is left alone while the column is not a date column; redisplay calls
    // this again when a date column is shown. The first build always goes ahead.
    if (m_dateMenuBuilt && !(m_column && m_column->typeCode() == CVDateColumnType))
        return;
    // What the menu was last built from. The user's long and short formats count as well as the
    // list, so changing one of them refreshes the samples. The list is joined with a control
    // character to make one string that can be compared.
    const QStringList inputs{CVFixDateFormatString(CVDateFormatter::userLongDateFormat()),
                             CVFixDateFormatString(CVDateFormatter::userShortDateFormat()),
                             defaults().stringArrayForKey(QStringLiteral("CVStandardDateFormats")).join(u'\x1f')};
    if (m_dateMenuBuilt && inputs == m_lastDateInputs)
        return;
    m_lastDateInputs = inputs;
    m_dateMenuBuilt = true;
    ++m_dateBuilds;
    m_datePopup->clear();
    for (const QString &entry : defaults().stringArrayForKey(QStringLiteral("CVStandardDateFormats"))) {
        const QString format = CVFixDateFormatString(entry);
        // An entry that comes out empty is a group divider in the list, not a format.
        if (format.isEmpty()) {
            m_datePopup->insertSeparator(m_datePopup->count());
            continue;
        }
        platform::Ref<CVDateFormatter> formatter = CVDateFormatter::formatterWithDateFormatAllowNaturalLanguage(format, true);
        addFormatterItem(m_datePopup, popupItemTitleForDateFormatter(formatter.get()), formatter.get());
    }
    m_datePopup->insertSeparator(m_datePopup->count());
    // Carries no formatter slot and must stay the last item, because changeDateFormat recognises
    // it by its position.
    m_datePopup->addItem(platform::tr("Custom Format..."));
    // clear() dropped the selection and any custom item, so the column's format is put back.
    if (m_column)
        setPopupFormatter(m_datePopup, m_column->formatter());
}

// Derives the zero section of a currency format by shrinking the digit pattern to a single 0. In
// $#,##0.00 the first # is at 1 and the last at 4, which gives a length of 4; the 0 that follows
// makes it 5, and replacing those characters leaves $0.00. A format without # is returned
// unchanged.
QString CVColumnTypeInspector::currencyZeroFormat(const QString &positive)
{
    QString zero = positive;
    const qsizetype first = zero.indexOf(u'#');
    const qsizetype last = zero.lastIndexOf(u'#');
    if (first < 0)
        return zero;
    qsizetype length = last - first + 1;
    if (last + 1 < zero.size() && zero[last + 1] == u'0')
        ++length;
    zero.replace(first, length, QStringLiteral("0"));
    return zero;
}

void CVColumnTypeInspector::rebuildNumberFormatPopUp()
{
    if (m_numberMenuBuilt && !(m_column && m_column->typeCode() == CVNumberColumnType))
        return;
    // Currency formats are used as they stand here.
    const QString positive = defaults().stringForKey(QStringLiteral("NSPositiveCurrencyFormatString"));
    const QString negative = defaults().stringForKey(QStringLiteral("NSNegativeCurrencyFormatString"));
    const QStringList list = defaults().stringArrayForKey(QStringLiteral("CVStandardNumberFormats"));
    const QStringList inputs{positive, negative, list.join(u'\x1f')};
    if (m_numberMenuBuilt && inputs == m_lastNumberInputs)
        return;
    m_lastNumberInputs = inputs;
    m_numberMenuBuilt = true;
    ++m_numberBuilds;
    m_numberPopup->clear();
    const QString thousandsText = defaults().stringForKey(QStringLiteral("NSThousandsSeparator"));
    const QString decimalText = defaults().stringForKey(QStringLiteral("NSDecimalSeparator"));
    // Only the first character of each setting is used, with comma and point standing in for
    // missing ones.
    const QChar thousands = thousandsText.isEmpty() ? QChar(u',') : thousandsText[0];
    const QChar decimal = decimalText.isEmpty() ? QChar(u'.') : decimalText[0];
    for (const QString &entry : list) {
        if (entry.isEmpty()) {
            m_numberPopup->insertSeparator(m_numberPopup->count());
            continue;
        }
        QString format;
        if (entry == QLatin1String("currency-format")) {
            // Without a positive currency format there is nothing to derive the three parts from,
            // so the entry is left out of the menu.
            if (positive.isEmpty())
                continue;
            // The parts are positive, zero and negative. With $#,##0.00 and no negative format
            // this gives $#,##0.00;$0.00;-$#,##0.00. The arg call with several strings replaces
            // all markers in one pass, so a percent sign inside a currency format is not taken for
            // a marker.
            format = QStringLiteral("%1;%2;%3").arg(positive, currencyZeroFormat(positive),
                                                   negative.isEmpty() ? u'-' + positive : negative);
        } else {
            format = CVFixNumberFormatString(entry);
        }
        auto formatter = platform::make<CVNumberFormatter>(format, thousands, decimal);
        // Menu samples are localized, while the copy given to a column by changeNumberFormat is
        // not. The comparison passes over this flag, so the two still match.
        formatter->setLocalizesFormat(true);
        addFormatterItem(m_numberPopup, formatter->stringForObjectValue(CVObjectValue(sampleNumber())), formatter.get());
    }
    if (m_column)
        setPopupFormatter(m_numberPopup, m_column->formatter());
}

// Decides whether a menu item stands for the column's format. Both null counts as equal, one null
// does not. The exact classes must agree, which is also what makes the static casts below valid.
bool CVColumnTypeInspector::formatterIsEqualToFormatter(const CVFormatter *a, const CVFormatter *b)
{
    if (a == b)
        return true;
    if (!a || !b || typeid(*a) != typeid(*b))
        return false;
    if (auto *na = dynamic_cast<const CVNumberFormatter *>(a)) {
        auto *nb = static_cast<const CVNumberFormatter *>(b);
        // The localizing flag does not count: the formats compare as they stand.
        return na->format() == nb->format() && na->thousandSeparator() == nb->thousandSeparator() &&
               na->decimalSeparator() == nb->decimalSeparator();
    }
    if (auto *da = dynamic_cast<const CVDateFormatter *>(a)) {
        auto *db = static_cast<const CVDateFormatter *>(b);
        if (da->allowsNaturalLanguage() != db->allowsNaturalLanguage())
            return false;
        // As soon as one of the two has a tag, the tags alone decide and the format strings are
        // not looked at.
        if (da->hasDateFormatTag() || db->hasDateFormatTag())
            return da->dateFormatTag() == db->dateFormatTag();
        return da->dateFormat() == db->dateFormat();
    }
    // Two formatters of the same class that is neither a number nor a date cannot be compared.
    // setPopupFormatter catches this for each item.
    throw platform::Exception(QStringLiteral("NSGenericException"),
                              QStringLiteral("CVColumnTypeInspector formatterIsEqualToFormatter - unable to compare "
                                             "formatters of class %1")
                                  .arg(QString::fromLatin1(typeid(*a).name())));
}

// Selects the item that matches the formatter, or adds one at the top if none does. The old custom
// item is removed first, so at most one is present and it cannot match a format it was made for
// earlier.
void CVColumnTypeInspector::setPopupFormatter(QComboBox *popup, CVFormatter *formatter)
{
    // A custom item from before goes, with its separator.
    for (int i = 0; i < popup->count(); ++i) {
        // A menu of Custom (x), separator, A and B becomes A and B: removing the item at 0 moves
        // the separator to 0, where the next test recognises it by its empty text and missing
        // slot.
        if (popup->itemData(i, TagRole).toInt() == -1 && popup->itemData(i, TagRole).isValid()) {
            popup->removeItem(i);
            if (i < popup->count() && popup->itemText(i).isEmpty() && !popup->itemData(i, FormatterRole).isValid())
                popup->removeItem(i);
            break;
        }
    }
    for (int i = 0; i < popup->count(); ++i) {
        CVFormatter *item = formatterOfItem(popup, i);
        bool equal = false;
        // The handler is inside the loop, so an item that cannot be compared counts as different
        // and the search goes on with the next one.
        try {
            equal = item && formatterIsEqualToFormatter(item, formatter);
        } catch (const platform::Exception &e) {
            platform::log(QStringLiteral("Column type inspector: %1").arg(e.reason()));
        }
        if (equal) {
            popup->setCurrentIndex(i);
            return;
        }
    }
    // No formatter means no custom item, and the menu stays on its current entry.
    if (!formatter)
        return;
    const QString sample = popup == m_datePopup ? formatter->stringForObjectValue(CVObjectValue(m_sampleDate))
                                                : formatter->stringForObjectValue(CVObjectValue(sampleNumber()));
    const int index = addFormatterItem(popup, platform::tr("Custom (%1)").arg(sample), formatter, 0);
    // Marks the item for removal by the next call. It keeps its formatter slot too, so choosing it
    // applies that format like any other item.
    popup->setItemData(index, -1, TagRole);
    popup->insertSeparator(1);
    popup->setCurrentIndex(0);
}

// The common path for date, number and duration changes. The undo action is named through the
// column's outline, so a column without one still gets the format but no action name.
void CVColumnTypeInspector::makeFormatChange(CVFormatter *formatter)
{
    CVColumn *column = m_column.get();
    if (!column || !formatter)
        return;
    column->setFormatter(formatter);
    if (column->outline())
        ext::setActionName2(column->outline()->undoManager(), platform::tr("Column Format Change"));
}

// ---- Actions

void CVColumnTypeInspector::changeColumnType(QObject *)
{
    // Goes through the static method with a list of one, so an installed changer also sees changes
    // made from this menu.
    if (m_column)
        setColumnTypeForColumns(m_typePopup->currentData().toInt(), {m_column.get()});
}

void CVColumnTypeInspector::changeSummaryType(QObject *)
{
    if (m_column)
        setSummaryClassForColumns(static_cast<const CVSummary *>(m_summaryPopup->currentData().value<const void *>()),
                                  {m_column.get()});
}

void CVColumnTypeInspector::changeDateFormat(QObject *)
{
    CVFormatter *formatter = formatterOfItem(m_datePopup, m_datePopup->currentIndex());
    if (auto *date = dynamic_cast<CVDateFormatter *>(formatter)) {
        // The column is given a copy, so that it does not share a formatter with the menu.
        makeFormatChange(date->copy().get());
        return;
    }
    // Separators have no formatter either, so the position has to be checked before the panel is
    // opened.
    if (m_datePopup->currentIndex() == m_datePopup->count() - 1)
        openCustomFormatPanel();
}

void CVColumnTypeInspector::changeNumberFormat(QObject *)
{
    auto *number = dynamic_cast<CVNumberFormatter *>(formatterOfItem(m_numberPopup, m_numberPopup->currentIndex()));
    if (!number)
        return;
    auto copy = platform::make<CVNumberFormatter>(number->format(), number->thousandSeparator(),
                                                  number->decimalSeparator());
    // Builds a new formatter with the same format and separators but without localizing. Because
    // formatterIsEqualToFormatter leaves this flag out, the next redisplay finds the chosen item
    // again and does not list the format as custom.
    copy->setLocalizesFormat(false);
    makeFormatChange(copy.get());
}

void CVColumnTypeInspector::changeDurationType(QObject *)
{
    CVColumn *column = m_column.get();
    if (!column)
        return;
    const int tag = m_durationPopup->currentData().toInt();
    // Custom changes nothing by itself; the user gets there by editing the hours.
    if (tag != 0 && tag != 1)
        return;
    auto *current = dynamic_cast<CVDurationFormatter *>(column->formatter());
    VFTimeSpanFormatter *span = current ? current->timeSpanFormatter() : nullptr;
    // Choosing the standard already in use makes no change, and so no undo step.
    if (span && (tag == 0 ? span->isStandardWorkTime() : span->isStandardCalendarTime()))
        return;
    auto made = platform::make<VFTimeSpanFormatter>();
    // The new formatter takes its verbose setting from the checkbox, so picking a standard changes
    // the hours and keeps that choice.
    made->setUseVerboseFormat(m_verbose->isChecked());
    if (tag == 0)
        made->setStandardWorkTime();
    else
        made->setStandardCalendarTime();
    makeFormatChange(platform::make<CVDurationFormatter>(made.get()).get());
}

void CVColumnTypeInspector::changeDurationFormatter(QObject *) { updateDurationFormatter(); }

// Builds a new formatter from the three fields and the checkbox and applies it only if it differs
// from the column's. Starting from the old hours means a refused field falls back to the count the
// column already has.
void CVColumnTypeInspector::updateDurationFormatter()
{
    if (!m_column)
        return;
    auto *current = dynamic_cast<CVDurationFormatter *>(m_column->formatter());
    VFTimeSpanFormatter *old = current ? current->timeSpanFormatter() : nullptr;
    auto made = platform::make<VFTimeSpanFormatter>();
    if (old) {
        made->setHoursPerDay(old->hoursPerDay());
        made->setHoursPerWeek(old->hoursPerWeek());
        made->setHoursPerMonth(old->hoursPerMonth());
    }
    made->setUseVerboseFormat(m_verbose->isChecked());
    // A count that is no whole number of hours from 1 to 100000 (as files
    // bound them) is refused: the column keeps its count and the field says why.
    bool refused = false;
    auto take = [&](platform::TextField *field, void (VFTimeSpanFormatter::*set)(int)) {
        bool ok = false;
        // Surrounding blanks are allowed, so 40 with a space after it counts as 40. Values such as
        // 8.5, 0, 100001 or an empty field are refused and leave the old count in the new
        // formatter.
        const int hours = field->stringValue().trimmed().toInt(&ok);
        if (ok && hours >= 1 && hours <= 100000) {
            (made.get()->*set)(hours);
            // A valid count also clears the explanation left by an earlier refusal.
            field->setToolTip(QString());
            return;
        }
        refused = true;
        field->setToolTip(platform::tr("Enter a whole number of hours from 1 to 100000."));
    };
    // All three are read even if the first is refused, so each field gets its own tooltip and the
    // beep sounds once.
    take(m_hoursPerDay, &VFTimeSpanFormatter::setHoursPerDay);
    take(m_hoursPerWeek, &VFTimeSpanFormatter::setHoursPerWeek);
    take(m_hoursPerMonth, &VFTimeSpanFormatter::setHoursPerMonth);
    if (refused)
        platform::beep();
    // Without an earlier duration formatter this is false and the new one is applied. Otherwise
    // equal hours and style mean no change, which keeps an empty step out of the undo history.
    const bool same = old && old->hoursPerDay() == made->hoursPerDay() && old->hoursPerWeek() == made->hoursPerWeek()
                      && old->hoursPerMonth() == made->hoursPerMonth()
                      && old->shouldUseVerboseFormat() == made->shouldUseVerboseFormat();
    if (!same)
        makeFormatChange(platform::make<CVDurationFormatter>(made.get()).get());
    // Writes the column's counts back, so refused text does not stay in a field as if it had been
    // accepted, and the menu again shows whether the hours are a standard set.
    safeRedisplay();
}

QString CVColumnTypeInspector::formatPieceForTag(int tag)
{
    switch (tag) {
    case 1: return QStringLiteral("%Y");
    case 2: return QStringLiteral("%y");
    case 4: return QStringLiteral("%B");
    case 5: return QStringLiteral("%b");
    case 6: return QStringLiteral("%m");
    case 8: return QStringLiteral("%A");
    case 9: return QStringLiteral("%a");
    case 10: return QStringLiteral("%d");
    case 12: return QStringLiteral("%I");
    case 13: return QStringLiteral("%H");
    case 14: return QStringLiteral("%M");
    case 15: return QStringLiteral("%p");
    case 16: return QStringLiteral("%Z");
    case 17: {
        // The user's own time format is inserted as a whole. If none is set, %I:%M %p is used,
        // which writes half past two in the afternoon as 02:30 PM.
        const QString time = defaults().stringForKey(QStringLiteral("NSTimeFormatString"));
        return time.isEmpty() ? QStringLiteral("%I:%M %p") : time;
    }
    case 18: return QStringLiteral("%S");
    default:
        // Tag 0, the Insert heading, gives an empty piece without a message; only tags above 18
        // are logged.
        if (tag > 18)
            platform::log(QStringLiteral("unhandled format insertion"));
        return QString();
    }
}

void CVColumnTypeInspector::openCustomFormatPanel()
{
    // The field still holds the text of its last use, and no textChanged comes on opening, so the
    // button is set here.
    m_saveButton->setEnabled(!m_dateFormatField->text().trimmed().isEmpty());
    validateCustomDatePieces();
    // Like open(), no nested loop; but open() would make it window-modal,
    // and the panel blocks the whole application.
    m_dateFormatPanel->setWindowModality(Qt::ApplicationModal);
    // Clears the result of the panel's last use, as the same dialog is shown again.
    m_dateFormatPanel->setResult(0);
    // Returns at once. The outcome arrives later through doneSettingCustomFormat or
    // cancelSettingCustomFormat.
    m_dateFormatPanel->show();
    m_dateFormatPanel->raise();
}

void CVColumnTypeInspector::validateCustomDatePieces()
{
    // The item is found by its tag because its text changes. Until this has run, the title still
    // holds a bare %1.
    const int index = m_customDatePopup->findData(17);
    if (index < 0)
        return;
    // Locale and time are read afresh on each call, so the title shows the current time, for
    // example Time (02:30 PM).
    const platform::CalendarLocale locale = platform::CalendarLocale::fromUserDefaults(defaults());
    const QString time = platform::CalendarDate::calendarDate().descriptionWithCalendarFormat(formatPieceForTag(17), locale);
    m_customDatePopup->setItemText(index, platform::tr("Time (%1)").arg(time));
}

void CVColumnTypeInspector::addedFormatFromPopup(QObject *)
{
    const QString piece = formatPieceForTag(m_customDatePopup->currentData().toInt());
    // The piece goes at the end of the text, wherever the cursor is, and nothing is put between
    // pieces: Month Name and then Day of Month give %B%d.
    m_dateFormatField->setText(m_dateFormatField->text() + piece);
    m_saveButton->setEnabled(!m_dateFormatField->text().isEmpty());
    // Returning to the Insert heading makes the menu act like a button and lets the same piece be
    // picked twice in a row.
    m_customDatePopup->setCurrentIndex(0);
}

void CVColumnTypeInspector::doneSettingCustomFormat(QObject *)
{
    // The text is read and put through CVFixDateFormatString before the panel closes; a result
    // with nothing but blanks changes no format.
    const QString format = CVFixDateFormatString(m_dateFormatField->text());
    m_dateFormatPanel->done(QDialog::Accepted);
    m_dateFormatPanel->hide();
    if (format.trimmed().isEmpty())
        return;
    makeFormatChange(CVDateFormatter::plainFormatterWithDateFormat(format, true).get());
    // The menu still stands on Custom Format at this point. Filling it again selects the listed
    // item equal to the new format, or adds a custom one.
    safeRedisplay();
}

void CVColumnTypeInspector::cancelSettingCustomFormat(QObject *)
{
    // done() hides the dialog and then emits rejected, and the handler set in loadView calls this
    // method again. By then the dialog is no longer visible, so the test stops a second done().
    if (m_dateFormatPanel->isVisible())
        m_dateFormatPanel->done(QDialog::Rejected);
    m_dateFormatPanel->hide();
    // Moves the menu from Custom Format back to the format that the column still has.
    safeRedisplay();
}
