#pragma once

#include "Model/CVPageAdornment.h"
#include "Platform/Foundation/PrintInfo.h"

#include <QWidget>

#include <functional>

class CVOutlineView;
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QRadioButton;

// The print options beside the print preview: each control writes its
// option straight into the print info, then the owner is told so that the
// preview is made again with the new options.
class CVDocumentPrintPanelAccessoryView : public QWidget {
    Q_OBJECT
public:
    explicit CVDocumentPrintPanelAccessoryView(QWidget *parent = nullptr);
    ~CVDocumentPrintPanelAccessoryView() override;

    // adornment: the document outline's, to know whether anything would
    // print in headers and footers; outlineView: the document window's, for
    // its selection.
    void configureWithPrintInfoPageAdornmentOriginalOutlineView(const platform::PrintInfo &info,
                                                                const CVPageAdornment &adornment,
                                                                CVOutlineView *outlineView);
    const platform::PrintInfo &printInfo() const { return m_printInfo; }
    void updateFromPrintInfo(const platform::PrintInfo &info);
    // Called after every change of an option.
    void setChangeHandler(std::function<void()> handler) { m_changed = std::move(handler); }

    void takeValueFromControl(QObject *sender);
    void updateUI();

    QCheckBox *printPageHeadersAndFootersCheckBox() const { return m_pageHeaders; }
    QCheckBox *printColumnHeadersCheckBox() const { return m_columnHeaders; }
    QCheckBox *rowFilteringCheckBox() const { return m_rowFiltering; }
    QRadioButton *rowFilterExcludeCheckedCell() const { return m_excludeChecked; }
    QRadioButton *rowFilterExcludeUncheckedCell() const { return m_excludeUnchecked; }
    QCheckBox *printRowsExpandedCheckBox() const { return m_rowsExpanded; }
    QCheckBox *printSelectionOnlyCheckBox() const { return m_selectionOnly; }
    QCheckBox *printNotesCheckBox() const { return m_notes; }
    QRadioButton *notePrintAsShownCell() const { return m_notesAsShown; }
    QRadioButton *notePrintExpandedCell() const { return m_notesExpanded; }
    QCheckBox *printHandlesButton() const { return m_handles; }

private:
    void _selectTag(QButtonGroup *group, int tag);

    QCheckBox *m_pageHeaders = nullptr;
    QCheckBox *m_columnHeaders = nullptr;
    QCheckBox *m_rowFiltering = nullptr;
    QButtonGroup *m_rowFilterMatrix = nullptr;
    QRadioButton *m_excludeChecked = nullptr;
    QRadioButton *m_excludeUnchecked = nullptr;
    QCheckBox *m_rowsExpanded = nullptr;
    QCheckBox *m_selectionOnly = nullptr;
    QCheckBox *m_notes = nullptr;
    QButtonGroup *m_notePrintBehaviorMatrix = nullptr;
    QRadioButton *m_notesAsShown = nullptr;
    QRadioButton *m_notesExpanded = nullptr;
    QCheckBox *m_handles = nullptr;
    platform::PrintInfo m_printInfo;
    CVPageAdornment m_adornment;
    CVOutlineView *m_outlineView = nullptr; // not owned
    std::function<void()> m_changed;
    bool m_updating = false;
};
