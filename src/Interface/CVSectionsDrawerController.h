#pragma once

#include "Platform/Foundation/NotificationCenter.h"
#include "Varn/AppKit/VASearchField.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <vector>

class CVBatchFindController;
class CVItem;
class CVOutline;
class CVOutlineView;
class CVSectionsController;
class CVStylePaletteController;
class CVWindowController;
#include <QDockWidget>
class QMainWindow;
class QSplitter;
class QStackedWidget;
class QTableView;
class QToolButton;
class QWidget;

// The document window's utility drawer: a dock on the left or right edge
// holding the search field with its scope menu, two pages (the sections list
// and the batch-find results) and, below them in a split view, the style
// palette. Opening it grows the window on the dock's edge; when the window
// would not fit on the screen, the window first slides away from that edge
// (in 50-point steps, at once) and closing slides it back, unless the user
// moved or resized it meanwhile. Open or closed stands for the platform's
// four drawer states.
class CVSectionsDrawerController : public QObject, public VASearchFieldDelegate {
    Q_OBJECT
public:
    enum Edge { LeftEdge = 0, RightEdge = 2 };
    static constexpr int MinimumContentWidth = 100;
    static constexpr int MaximumContentWidth = 600;

    explicit CVSectionsDrawerController(QObject *parent = nullptr);
    ~CVSectionsDrawerController() override;

    // Built widgets.
    QDockWidget *drawer() const { return m_drawer; }
    VASearchField *searchField() const { return m_searchField; }
    QStackedWidget *tabView() const { return m_tabView; }
    QSplitter *splitView() const { return m_splitView; }
    QWidget *stylePalettePlaceholderView() const { return m_stylePalettePlaceholderView; }
    QTableView *resultsTableView() const { return m_resultsTableView; }
    QToolButton *createSectionButton() const { return m_createSectionButton; }
    QToolButton *deleteSectionButton() const { return m_deleteSectionButton; }
    QToolButton *sectionActionsButton() const { return m_sectionActionsButton; }
    CVSectionsController *sectionsController() const { return m_sectionsController; }
    CVBatchFindController *batchFindController() const { return m_searchController; }
    CVStylePaletteController *stylePaletteController() const { return m_stylePaletteController; }

    void setWindowController(CVWindowController *controller);
    CVWindowController *windowController() const { return m_windowController; }
    void setOutline(CVOutline *outline);
    void restoreEditorState();
    void documentWillSave();

    void openDrawer();
    void closeDrawer();
    bool isOpen() const { return m_open; }
    int preferredEdge() const { return m_preferredEdge; }
    void setPreferredEdge(int edge);
    int contentWidth() const { return m_contentWidth; }
    void setContentWidth(int width);
    int contentHeight() const;

    // Commands. Alt held while the toolbar item is clicked switches the edge.
    void toggleSections(QObject *sender = nullptr);
    void toggleSectionsWithModifiers(bool fromToolbarItem, bool alternate);
    void toggleBatchFind(QObject *sender = nullptr);
    void setSearchStringFindScope(const QString &string, int scope);
    void performSearch();

    bool sectionsAreVisible() const;
    bool searchIsVisible() const;
    bool searchFieldIsFirstResponder() const;
    bool viewContainedByDrawer(const QWidget *view) const;
    QString currentTabIdentifier() const;
    void selectTabWithIdentifier(const QString &identifier);

    // Passed on while the matching page shows.
    void itemDidChange(CVItem *item);
    void childrenDidChange(CVItem *item);
    void outlineViewDraggingEntered(CVOutlineView *view);
    void outlineViewDraggingExited(CVOutlineView *view);
    void outlineViewDraggingPerformed(CVOutlineView *view);

    // The "ToggleSections" item's image for the edge.
    QString toggleSectionsImageName() const;
    void validateUI();

    // VASearchFieldDelegate.
    void searchFieldDidChooseSearchMode(VASearchField *field, int mode) override;
    bool searchFieldValidateMenuItem(VASearchField *field, QAction *item) override;

    // Split view.
    void splitViewDoubleClick();
    void splitViewFinishedResizingSubviews();
    int stylePalettePaneHeight() const;
    void setStylePalettePaneHeight(int height);

    // The window slide's arithmetic, in points on frames without the drawer.
    struct SlideTarget {
        bool slides = false;
        double x = 0;
        double width = 0;
    };
    static SlideTarget openingSlideTarget(const QRectF &frame, const QRectF &visible, int edge, double contentWidth);
    static std::vector<QRectF> slideFrames(const QRectF &from, double targetX, double targetWidth);
    // The frames the window went through in the last slide (for looking at).
    const std::vector<QRect> &lastSlideFrames() const { return m_lastSlideFrames; }

private:
    void buildDrawer();
    void _slideParentWindowToOpenPosition();
    void _slideParentWindowToOriginalPosition();
    void _slide(double targetX, double targetWidth);
    void _outlineDidChange(const platform::Notification &notification);
    void _tabDidChange();
    void _drawerDidOpen();
    void _drawerDidClose();
    void placeDock();
    QMainWindow *parentWindow() const;
    bool eventFilter(QObject *watched, QEvent *event) override;

    QPointer<QDockWidget> m_drawer;
    // Compared in the event filter, never followed: they may be going away.
    const QObject *m_drawerObject = nullptr;
    const QObject *m_splitHandleObject = nullptr;
    int m_grownBy = 0;
    VASearchField *m_searchField = nullptr;
    QStackedWidget *m_tabView = nullptr;
    QSplitter *m_splitView = nullptr;
    QWidget *m_stylePalettePlaceholderView = nullptr;
    QTableView *m_resultsTableView = nullptr;
    QToolButton *m_createSectionButton = nullptr;
    QToolButton *m_deleteSectionButton = nullptr;
    QToolButton *m_sectionActionsButton = nullptr;
    CVSectionsController *m_sectionsController = nullptr;
    CVBatchFindController *m_searchController = nullptr;
    CVStylePaletteController *m_stylePaletteController = nullptr;
    CVWindowController *m_windowController = nullptr;
    CVOutline *m_outline = nullptr;
    platform::NotificationCenter::Token m_outlineToken = 0;
    int m_findScope = 0;
    bool m_open = false;
    int m_preferredEdge = LeftEdge;
    int m_contentWidth = 180;
    bool m_settingTab = false;
    // Window-slide bookkeeping (frames of the window without the drawer).
    double m_parentOriginalX = 0;
    double m_parentOriginalWidth = 0;
    QRect m_parentWindowMovedFrame;
    std::vector<QRect> m_lastSlideFrames;
};
