#pragma once

#include "Platform/Foundation/RefCounted.h"
#include "Varn/AppKit/VAPreferenceClient.h"

#include <QList>
#include <QSizeF>

class CVKeynoteImageView;
class CVKeynoteMasterSlide;
class CVKeynoteSingleSizedTheme;
class CVKeynoteThemeLocation;
class CVKeynoteThemeMatrix;
class CVKeynoteThemeMatrixInsetView;
class QAction;
class QComboBox;
class QDialog;
class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;

// The Keynote export pane: the default theme's preview with its name and
// size, the two master slides (rows without and with children) picked from
// pull-downs of master previews, and a sheet that browses the theme folders
// as a grid of previews and picks a theme in one of its sizes. Every choice
// goes straight to CVKeynoteExporter, which keeps it in the defaults.
class CVKeynotePreferences : public VAPreferenceClient {
    Q_OBJECT
public:
    explicit CVKeynotePreferences(const QString &title = QString());
    ~CVKeynotePreferences() override;

    // The grid's shape for a scroll content width, a cell size and a number
    // of themes: 20-point margins, about 18 points between columns.
    struct GridLayout {
        int columns = 1;
        int rows = 0;
        qreal horizontalSpacing = 0;
    };
    static GridLayout themeGridLayout(qreal contentWidth, const QSizeF &cellSize, qsizetype themeCount);
    // "800 x 600", sides truncated.
    static QString sizeText(const QSizeF &size);

    void updateUI() override;
    void setValueForSender(QObject *sender) override;

    // The chooser sheet.
    void runThemeSheet();
    void themeSheetOK();
    void themeSheetCancel();
    void themeSheetLocationChanged();
    void themeSheetSizeChanged() {}
    void themeSheetThemeChanged();

    void _loadThemeLocations();
    void _setSelectedThemeLocation(CVKeynoteThemeLocation *location);
    void _themeScrollFrameChanged();
    void _displayErrorString(const QString &message);

    // Controls, for the window and for tests.
    CVKeynoteImageView *themeImageView() const { return m_themeImageView; }
    QLabel *noPreviewField() const { return m_noPreviewField; }
    // What to do when there is no theme; hidden while one is chosen.
    QLabel *noThemeHintField() const { return m_noThemeHintField; }
    QPushButton *titleOnlyMasterPullDown() const { return m_pullDowns[0]; }
    QPushButton *titleAndBulletsMasterPullDown() const { return m_pullDowns[1]; }
    QLabel *titleOnlyMasterTitleTextField() const { return m_nameFields[0]; }
    QLabel *titleAndBulletsMasterTitleTextField() const { return m_nameFields[1]; }
    // The pull-down's items; the first is its face.
    QList<QAction *> pullDownItems(QPushButton *pullDown) const;
    CVKeynoteMasterSlide *masterOfItem(QAction *item) const;
    // Chooses an item as a click in the pull-down's menu does.
    void choosePullDownItem(QPushButton *pullDown, int index);

    QDialog *themeSheet() const { return m_themeSheet; }
    QComboBox *themeLocationPopUpButton() const { return m_locationPopUp; }
    QComboBox *themeSizePopUpButton() const { return m_sizePopUp; }
    QPushButton *chooseThemeButton() const { return m_chooseButton; }
    CVKeynoteThemeMatrix *themeMatrix() const { return m_themeMatrix; }
    CVKeynoteThemeMatrixInsetView *themeMatrixInsetView() const { return m_insetView; }
    QScrollArea *themeScrollView() const { return m_themeScroll; }
    CVKeynoteThemeLocation *selectedThemeLocation() const { return m_selectedThemeLocation.get(); }
    CVKeynoteThemeLocation *locationOfItem(int index) const;
    CVKeynoteSingleSizedTheme *themeOfSizeItem(int index) const;
    // How many times the grid was refilled (a folder shown).
    int gridFillCount() const { return m_gridFillCount; }

protected:
    QWidget *createControlBox() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The folder picked in a modal panel, or empty when cancelled.
    virtual QString runThemeFolderPanel();
    virtual void showNoThemesAlert();

private:
    void buildThemeSheet(QWidget *parent);
    void fillPullDown(int which, CVKeynoteMasterSlide *current, const QList<platform::Ref<CVKeynoteMasterSlide>> &masters);

    CVKeynoteImageView *m_themeImageView = nullptr;
    QLabel *m_noPreviewField = nullptr;
    QLabel *m_noThemeHintField = nullptr;
    QPushButton *m_pullDowns[2] = {};
    QMenu *m_pullDownMenus[2] = {};
    QLabel *m_nameFields[2] = {};
    QAction *m_chosenItems[2] = {};
    QList<platform::Ref<CVKeynoteMasterSlide>> m_itemMasters;

    QDialog *m_themeSheet = nullptr;
    QComboBox *m_locationPopUp = nullptr;
    QComboBox *m_sizePopUp = nullptr;
    QPushButton *m_chooseButton = nullptr;
    CVKeynoteThemeMatrix *m_themeMatrix = nullptr;
    CVKeynoteThemeMatrixInsetView *m_insetView = nullptr;
    QScrollArea *m_themeScroll = nullptr;
    QList<platform::Ref<CVKeynoteThemeLocation>> m_locationItems;
    QList<platform::Ref<CVKeynoteSingleSizedTheme>> m_sizeItems;
    platform::Ref<CVKeynoteThemeLocation> m_selectedThemeLocation;
    int m_gridFillCount = 0;
};
