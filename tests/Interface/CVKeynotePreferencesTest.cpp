/*
 * Checks the Keynote preferences pane and its theme sheet against theme folders written to disk
 * for each test. Themes are laid down first, then the pane is created and shown, because the grid
 * and pop-ups are filled from what the exporter finds. Choices made in the sheet reach the
 * exporter's stored defaults on OK and are dropped on Cancel, so tests read the defaults back as
 * well as the widgets. Helpers stand in for the user by setting a selection and then sending the
 * action by hand. Layout and drawing are also compared with reference pictures.
 */
#include "Interface/Preferences/CVKeynotePreferences.h"

#include "Exporting/KeynoteFixture.h"
#include "Exporting/Keynote/CVKeynoteMultiSizeTheme.h"
#include "Exporting/Keynote/CVKeynoteThemeFile.h"
#include "Interface/Outline/ReferenceImage.h"
#include "Interface/Preferences/CVKeynoteImageView.h"
#include "Interface/Preferences/CVKeynoteThemeCell.h"
#include "Interface/Preferences/CVKeynoteThemeMatrix.h"
#include "Interface/Preferences/CVKeynoteThemeMatrixInsetView.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

using keynote::ThemeFolder;
using platform::Ref;

namespace {

// Themes take these in turn through colour % 4, so in a grid of seven the fifth theme repeats the
// first one's colour.
const QColor previewColours[] = {QColor(70, 110, 200), QColor(200, 90, 60), QColor(60, 160, 90), QColor(180, 160, 40)};

// A Keynote 1 theme with a full-size preview in a colour of its own.
QString addTheme(ThemeFolder &folder, const QString &name, int colour = 0, bool withPreview = true)
{
    // The preview is then either overwritten or removed, so the result does not depend on whether
    // the fixture supplied one. The colour index must not be negative, since it is used to index
    // the array after the remainder is taken.
    const QString bundle = folder.addKeynote1Theme(name);
    if (withPreview)
        keynote::writeFile(bundle + "/preview.tiff", keynote::tiff(120, 90, previewColours[colour % 4]));
    else
        QFile::remove(bundle + "/preview.tiff");
    return bundle;
}

// The pane with the folder and alert panels answered by the test.
class TestKeynotePreferences : public CVKeynotePreferences {
public:
    // What the folder panel "returns"; an empty string stands for a cancelled panel.
    QString folderToPick;
    // Counts the alerts in place of showing them, so a test can tell "no themes" from "cancelled"
    // without a dialog blocking it.
    int alerts = 0;

protected:
    QString runThemeFolderPanel() override { return folderToPick; }
    void showNoThemesAlert() override { ++alerts; }
};

// Shows the sheet with room for exactly `width` points of scroll content.
void showSheet(CVKeynotePreferences &pane, int width)
{
    // The box is asked for before the scroll view is used, and its result is not needed here.
    pane.controlBox();
    QScrollArea *scroll = pane.themeScrollView();
    scroll->setMinimumSize(0, 0);
    // The scroll bar takes its width from the scroll area, so it is added on top. Asking for 448
    // then leaves a viewport of exactly 448, whatever the style's bar width is.
    scroll->setFixedSize(width + scroll->verticalScrollBar()->sizeHint().width(), 330);
    pane.runThemeSheet();
    QCoreApplication::processEvents();
    // A failed ASSERT leaves only this helper, not the test that called it; the caller goes on and
    // reports its own failures.
    ASSERT_EQ(scroll->viewport()->width(), width);
}

// Lists a pop-up as the user sees it, with "-" for a separator. Qt marks separator items through
// the accessible description role, which is why that role is read instead of the text.
QStringList popUpTitles(QComboBox *popUp)
{
    QStringList titles;
    for (int i = 0; i < popUp->count(); ++i)
        titles << (popUp->itemData(i, Qt::AccessibleDescriptionRole).toString() == "separator" ? QString("-")
                                                                                               : popUp->itemText(i));
    return titles;
}

// Gives nullptr both for a position without a cell and for a blank cell whose theme is null, so
// callers can test for an empty place in one check.
CVKeynoteMultiSizeTheme *gridTheme(CVKeynotePreferences &pane, int row, int column)
{
    CVKeynoteThemeCell *cell = pane.themeMatrix()->cellAtRowColumn(row, column);
    return cell ? dynamic_cast<CVKeynoteMultiSizeTheme *>(cell->theme()) : nullptr;
}

// Selecting from code does not count as a click here, so the matrix's action signal is emitted
// afterwards to let the pane react to the new selection.
void clickTheme(CVKeynotePreferences &pane, int row, int column)
{
    pane.themeMatrix()->selectCellAtRowColumn(row, column);
    emit pane.themeMatrix()->action();
}

} // namespace

TEST(CVKeynotePreferences, GridColumnsAndSpacingFollowTheScrollWidth)
{
    // The numbers agree with a margin of 20 on either side. For 448 there are 408 left, which hold
    // three cells of 124 (372), and the remaining 36 make two gaps of 18. At 447 the gaps come to
    // 17.5 and are cut to 17. Rows are rounded up: 7 themes in 3 columns need 3, and no themes
    // need 0.
    const struct {
        qreal width;
        qsizetype themes;
        int columns, rows;
        qreal spacing;
    } cases[] = {
        {448, 7, 3, 3, 18}, {447, 7, 3, 3, 17}, {448, 0, 3, 0, 18}, {600, 9, 4, 3, 21},
        // Too narrow for two: one column, no spacing, never a division by zero.
        {150, 2, 1, 2, 0}, {10, 1, 1, 1, 0},
    };
    for (const auto &c : cases) {
        const auto layout = CVKeynotePreferences::themeGridLayout(c.width, QSizeF(124, 120), c.themes);
        EXPECT_EQ(layout.columns, c.columns) << c.width;
        EXPECT_EQ(layout.rows, c.rows) << c.width;
        EXPECT_EQ(layout.horizontalSpacing, c.spacing) << c.width;
    }
    // Fractions are cut off, not rounded: 1024.9 gives 1024 where rounding would give 1025.
    EXPECT_EQ(CVKeynotePreferences::sizeText(QSizeF(1024.9, 768.2)), "1024 x 768");
}

TEST(CVKeynotePreferences, WithoutAThemeThePaneSaysSoAndOffersNoMasters)
{
    // Created before the pane, so that the exporter already sees the empty folder when the pane
    // first looks.
    ThemeFolder folder; // no themes at all
    CVKeynotePreferences pane;
    pane.controlBox();
    pane.updateUI();
    EXPECT_EQ(pane.noPreviewField()->text(), "Theme file not found");
    // And what to do about it: the button to press and where themes are looked for.
    EXPECT_FALSE(pane.noThemeHintField()->isHidden());
    EXPECT_TRUE(pane.noThemeHintField()->text().contains("Choose Theme..."));
    EXPECT_TRUE(pane.noThemeHintField()->text().contains("Keynote/Themes"));
    // Both are checked, so that neither a theme nor a leftover picture remains on show.
    EXPECT_EQ(pane.themeImageView()->theme(), nullptr);
    EXPECT_TRUE(pane.themeImageView()->image().isNull());
    for (QPushButton *pullDown : {pane.titleOnlyMasterPullDown(), pane.titleAndBulletsMasterPullDown()}) {
        EXPECT_FALSE(pullDown->isEnabled());
        EXPECT_TRUE(pane.pullDownItems(pullDown).isEmpty());
    }
    // The sheet still opens, on an empty grid whose theme cannot be chosen.
    pane.runThemeSheet();
    // With no theme folder to list, the pop-up is down to its separator and the item that lets the
    // user pick one.
    EXPECT_EQ(popUpTitles(pane.themeLocationPopUpButton()), QStringList({"-", "Select Theme Folder..."}));
    EXPECT_FALSE(pane.chooseThemeButton()->isEnabled());
    // Calls OK directly although its button is disabled, to show that an empty selection stores no
    // default theme.
    pane.themeSheetOK();
    EXPECT_FALSE(CVKeynoteExporter::defaultExportTheme());
}

TEST(CVKeynotePreferences, ThePaneShowsTheDefaultThemeAndStoresTheChosenMasters)
{
    ThemeFolder folder;
    addTheme(folder, "10_Plain_800x600");
    const auto locations = CVKeynoteExporter::themeLocations();
    ASSERT_EQ(locations.size(), 1);
    // The default is stored before the pane exists, so the first updateUI() already has a theme to
    // show.
    CVKeynoteExporter::setDefaultExportTheme(locations.first()->themes().first()->themeAtIndex(0));

    CVKeynotePreferences pane;
    QWidget *box = pane.controlBox();
    pane.updateUI();
    EXPECT_EQ(pane.noPreviewField()->text(), "");
    EXPECT_TRUE(pane.noThemeHintField()->isHidden());
    EXPECT_EQ(pane.themeImageView()->title(), "Plain\n800 x 600");
    EXPECT_EQ(pane.themeImageView()->image().size(), QSize(120, 90));

    // Face, then every master; the current one checked.
    QList<QAction *> items = pane.pullDownItems(pane.titleOnlyMasterPullDown());
    ASSERT_EQ(items.size(), 3); // the theme's two usable masters
    // Item 0 stands for the button's face: it is hidden in the menu but carries the current
    // master, so the real choices start at index 1.
    EXPECT_FALSE(items.at(0)->isVisible());
    EXPECT_EQ(items.at(0)->text(), "");
    const Ref<CVKeynoteMasterSlide> current = CVKeynoteExporter::defaultTitleOnlyMasterSlide();
    ASSERT_TRUE(current);
    EXPECT_EQ(pane.masterOfItem(items.at(0)), current.get());
    EXPECT_EQ(pane.titleOnlyMasterTitleTextField()->text(), current->displayName());
    // Counting the checks as well as comparing each one makes sure that exactly one master is
    // marked.
    int checked = 0;
    for (int i = 1; i < items.size(); ++i) {
        checked += items.at(i)->isChecked();
        EXPECT_EQ(items.at(i)->isChecked(), pane.masterOfItem(items.at(i)) == current.get()) << i;
    }
    EXPECT_EQ(checked, 1);

    // Picking the other master for rows with children stores it and shows it on the face.
    items = pane.pullDownItems(pane.titleAndBulletsMasterPullDown());
    ASSERT_EQ(items.size(), 3);
    // Picks whichever of the two masters is not the current one, so the choice below is a real
    // change: with item 1 checked it is 2, otherwise 1.
    const int other = items.at(1)->isChecked() ? 2 : 1;
    // The name is copied before the choice is made, and the items are asked for again afterwards,
    // so nothing relies on the old actions staying valid.
    const QString otherName = items.at(other)->text();
    pane.choosePullDownItem(pane.titleAndBulletsMasterPullDown(), other);
    // The stored identifier is compared with that of the master now on the face, which ties the
    // saved setting to what the pane displays.
    EXPECT_EQ(platform::UserDefaults::standardUserDefaults().stringForKey(
                  CVKeynoteExporter::TitleAndBulletsMasterSlideKey),
              pane.masterOfItem(pane.pullDownItems(pane.titleAndBulletsMasterPullDown()).at(0))->identifier());
    EXPECT_EQ(pane.titleAndBulletsMasterTitleTextField()->text(), otherName);
    EXPECT_TRUE(pane.pullDownItems(pane.titleAndBulletsMasterPullDown()).at(other)->isChecked());
    // The other pull-down is untouched.
    EXPECT_EQ(pane.titleOnlyMasterTitleTextField()->text(), current->displayName());

    // Brings the box to its preferred size first, so that the picture has the size the pane asks
    // for.
    box->resize(box->sizeHint());
    box->show();
    QCoreApplication::processEvents();
    // An empty answer means the picture matches; otherwise the text says how it differs and
    // becomes the failure message.
    const QString difference = compareWithReference(box->grab().toImage(), "prefs-keynote-pane");
    EXPECT_TRUE(difference.isEmpty()) << qPrintable(difference);
    box->hide();
}

TEST(CVKeynotePreferences, SevenThemesFillThreeRowsOfThreeAndBlankCellsHoldNothing)
{
    ThemeFolder folder;
    // Both %1 marks take the same number, giving "1_T1_800x600" to "7_T7_800x600". The leading
    // number is what sortOrdering() returns and so fixes the expected place in the grid.
    for (int i = 0; i < 7; ++i)
        addTheme(folder, QString("%1_T%1_800x600").arg(i + 1), i);
    CVKeynotePreferences pane;
    showSheet(pane, 448);
    CVKeynoteThemeMatrix *grid = pane.themeMatrix();
    EXPECT_EQ(grid->numberOfColumns(), 3);
    EXPECT_EQ(grid->numberOfRows(), 3);
    EXPECT_EQ(grid->intercellSpacing(), QSizeF(18, 18));
    for (int i = 0; i < 7; ++i) {
        // Places run left to right and then down: the theme at i = 5 belongs in row 1, column 2.
        ASSERT_TRUE(gridTheme(pane, i / 3, i % 3)) << i;
        EXPECT_EQ(gridTheme(pane, i / 3, i % 3)->sortOrdering(), quint32(i + 1)) << i;
    }
    // Seven themes leave two of the nine places over. Those cells exist, as the image check below
    // shows, but have no theme.
    EXPECT_FALSE(gridTheme(pane, 2, 1));
    EXPECT_FALSE(gridTheme(pane, 2, 2));
    EXPECT_TRUE(grid->cellAtRowColumn(2, 2)->image().isNull());
    // The 20-point margin around the grid.
    EXPECT_EQ(grid->pos(), QPoint(20, 20));
    // The inset view adds the margin on both sides, hence 40 in each direction.
    EXPECT_EQ(pane.themeMatrixInsetView()->size(), grid->size() + QSize(40, 40));
    // The first theme is selected and its size offered.
    EXPECT_EQ(grid->selectedRow(), 0);
    EXPECT_TRUE(pane.chooseThemeButton()->isEnabled());
    EXPECT_FALSE(pane.themeSizePopUpButton()->isEnabled()); // a single size

    const QString difference = compareWithReference(grid->grab().toImage(), "prefs-keynote-theme-grid");
    EXPECT_TRUE(difference.isEmpty()) << qPrintable(difference);

    // A narrower sheet lays the same themes out again in two columns, in order.
    pane.themeScrollView()->setFixedWidth(300 + pane.themeScrollView()->verticalScrollBar()->sizeHint().width());
    // Lets the resize reach the pane, which lays out the grid again in response.
    QCoreApplication::processEvents();
    // From 300, 260 remain inside the margins, which is room for two cells of 124; seven themes
    // then need four rows.
    EXPECT_EQ(grid->numberOfColumns(), 2);
    EXPECT_EQ(grid->numberOfRows(), 4);
    ASSERT_TRUE(gridTheme(pane, 3, 0));
    // The seventh theme has index 6, which in two columns is row 3, column 0.
    EXPECT_EQ(gridTheme(pane, 3, 0)->sortOrdering(), 7u);
    EXPECT_EQ(grid->selectedRow(), 0);
    pane.themeSheetCancel();
}

TEST(CVKeynotePreferences, TheChosenSizeSurvivesAThemeThatOffersItAndOKStoresIt)
{
    ThemeFolder folder;
    // The leading number sorts as a number: 5 comes before 10, although "10" would come first as
    // text. Chalk is therefore at column 0 and Gradient at column 1.
    addTheme(folder, "5_Chalk_800x600", 1);
    addTheme(folder, "10_Gradient_800x600", 2);
    // Differs from the folder above only in its size, so the two appear as one theme in the grid
    // with two entries in the size pop-up.
    addTheme(folder, "10_Gradient_1024x768", 2);
    CVKeynotePreferences pane;
    showSheet(pane, 448);
    ASSERT_EQ(gridTheme(pane, 0, 1)->identifier(), "Gradient");
    clickTheme(pane, 0, 1);
    QComboBox *sizes = pane.themeSizePopUpButton();
    ASSERT_EQ(sizes->count(), 2);
    EXPECT_TRUE(sizes->isEnabled());
    sizes->setCurrentIndex(sizes->findText("800 x 600"));
    clickTheme(pane, 0, 0); // Chalk, 800 x 600 only
    EXPECT_EQ(sizes->currentText(), "800 x 600");
    EXPECT_FALSE(sizes->isEnabled());
    // Going back to the theme with two sizes allows the larger one to be chosen, which Chalk
    // cannot offer.
    clickTheme(pane, 0, 1);
    sizes->setCurrentIndex(sizes->findText("1024 x 768"));
    clickTheme(pane, 0, 0); // the size is not offered: the only one is taken
    EXPECT_EQ(sizes->currentText(), "800 x 600");

    clickTheme(pane, 0, 1);
    sizes->setCurrentIndex(sizes->findText("1024 x 768"));
    pane.themeSheetOK();
    EXPECT_FALSE(pane.themeSheet()->isVisible());
    const Ref<CVKeynoteSingleSizedTheme> chosen = CVKeynoteExporter::defaultExportTheme();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->identifier(), "Gradient");
    EXPECT_EQ(chosen->size(), QSizeF(1024, 768));
    // The title is not the identifier: this theme is identified as Gradient, yet its title reads
    // "Plain".
    EXPECT_EQ(pane.themeImageView()->title(), "Plain\n1024 x 768");

    // Cancel stores nothing.
    pane.runThemeSheet();
    // Selects a different theme before cancelling, so that a stored change would be noticed.
    clickTheme(pane, 0, 0);
    pane.themeSheetCancel();
    EXPECT_EQ(CVKeynoteExporter::defaultExportTheme()->identifier(), "Gradient");
}

TEST(CVKeynotePreferences, ThemeFoldersInThePopUpAndFoldersPickedByTheUser)
{
    ThemeFolder folder;
    addTheme(folder, "10_One_800x600");
    // A theme of the other format is listed under a location of its own, which gives the pop-up
    // two folders to switch between.
    folder.addKeynote2Theme("20_Two_1024x768");
    // Both temporary folders delete themselves with their contents when the test ends.
    QTemporaryDir picked;
    QTemporaryDir empty;
    keynote::writeThemeBasics(picked.filePath("5_Mine_800x600.kth"), 800, 600, "Mine");
    keynote::writeFile(picked.filePath("5_Mine_800x600.kth/presentation.apxl"), keynote::keynote1ThemeXML());

    TestKeynotePreferences pane;
    pane.runThemeSheet();
    const auto locations = CVKeynoteExporter::themeLocations();
    ASSERT_EQ(locations.size(), 2);
    QComboBox *popUp = pane.themeLocationPopUpButton();
    EXPECT_EQ(popUpTitles(popUp), QStringList({locations.at(0)->displayName(), locations.at(1)->displayName(), "-",
                                               "Select Theme Folder..."}));
    EXPECT_EQ(popUp->currentIndex(), 0);
    // The fill counter is how the test tells a refilled grid from one left alone, since both would
    // look the same.
    EXPECT_EQ(pane.gridFillCount(), 1);

    // The folder already shown: the grid is not refilled.
    popUp->setCurrentIndex(0);
    pane.themeSheetLocationChanged();
    EXPECT_EQ(pane.gridFillCount(), 1);
    popUp->setCurrentIndex(1);
    pane.themeSheetLocationChanged();
    EXPECT_EQ(pane.gridFillCount(), 2);
    EXPECT_EQ(pane.selectedThemeLocation(), locations.at(1).get());

    // A folder without themes: the alert, and the pop-up back on the folder shown.
    pane.folderToPick = empty.path();
    // The last item opens the folder panel. It is found from the count because its index moves
    // when a picked folder is added.
    popUp->setCurrentIndex(popUp->count() - 1);
    pane.themeSheetLocationChanged();
    EXPECT_EQ(pane.alerts, 1);
    // The pop-up must not stay on the command item; it returns to index 1, the folder whose themes
    // are still in the grid.
    EXPECT_EQ(popUp->currentIndex(), 1);
    // Cancelled panel: no alert, back as well.
    pane.folderToPick.clear();
    popUp->setCurrentIndex(popUp->count() - 1);
    pane.themeSheetLocationChanged();
    EXPECT_EQ(pane.alerts, 1);
    EXPECT_EQ(popUp->currentIndex(), 1);

    // A folder with themes is listed above "Select Theme Folder..." until another is chosen.
    pane.folderToPick = picked.path();
    popUp->setCurrentIndex(popUp->count() - 1);
    pane.themeSheetLocationChanged();
    EXPECT_EQ(popUp->count(), 5);
    // The order is now two folders, the separator, the picked folder and the command, so the new
    // entry sits at index 3 of 5.
    EXPECT_EQ(popUp->currentIndex(), 3);
    ASSERT_TRUE(pane.locationOfItem(3));
    // The path is made absolute before comparing, to match the form in which the location reports
    // it.
    EXPECT_EQ(pane.locationOfItem(3)->path(), QDir(picked.path()).absolutePath());
    EXPECT_EQ(gridTheme(pane, 0, 0)->identifier(), "Mine");
    popUp->setCurrentIndex(0);
    pane.themeSheetLocationChanged();
    EXPECT_EQ(popUpTitles(popUp).size(), 4);

    // Every showing starts at the first folder.
    pane.themeSheetCancel();
    pane.runThemeSheet();
    // The order of the locations decides this, not the folder that was used last.
    EXPECT_EQ(pane.selectedThemeLocation(), locations.at(0).get());
    pane.themeSheetCancel();
}

TEST(CVKeynotePreferences, ThemeCellSizeAndDrawing)
{
    auto cell = platform::make<CVKeynoteThemeCell>();
    const QSizeF regular = cell->cellSize();
    cell->setSmall(true);
    EXPECT_EQ(regular.width(), 124);
    // A small cell saves height only; the lower bound in the next line keeps it from shrinking too
    // far.
    EXPECT_GT(regular.height(), cell->cellSize().height());
    EXPECT_GE(cell->cellSize().height(), 102);

    QImage image(150, 130, QImage::Format_ARGB32);
    // Starts from a white image every time, so nothing is left over from the drawing before. The
    // painter ends with the lambda, before the image is read or compared.
    auto render = [&] {
        image.fill(Qt::white);
        QPainter painter(&image);
        cell->drawInteriorWithFrameInView(&painter, QRectF(10, 5, 124, cell->cellSize().height()), nullptr);
    };
    cell->setTitle("Nothing");
    render();
    // The whole image is compared with a plain white one, so a single stray pixel would fail the
    // test.
    EXPECT_EQ(image, [] { QImage white(150, 130, QImage::Format_ARGB32); white.fill(Qt::white); return white; }())
        << "a cell without an image draws nothing, title included";
    QImage preview(120, 90, QImage::Format_RGB32);
    preview.fill(QColor(70, 110, 200));
    cell->setImage(preview);
    cell->setState(platform::Cell::OnState);
    render();
    // The cell starts at (10, 5), so this point lies well inside the preview and must have its
    // exact colour.
    EXPECT_EQ(image.pixel(60, 40), QColor(70, 110, 200).rgb());
    // Only two pixels in from the cell's left edge, so it falls on the frame and not on the
    // preview.
    EXPECT_EQ(image.pixel(12, 50), QColor(Qt::yellow).rgb()); // the selection frame
    const QString difference = compareWithReference(image, "prefs-keynote-theme-cell");
    EXPECT_TRUE(difference.isEmpty()) << qPrintable(difference);
}
