/*
 * Lets the user pick the Keynote theme and the two master slides that export uses, through a pane
 * and a window-modal chooser sheet. updateUI rebuilds the preview and both pull-downs from
 * CVKeynoteExporter's defaults, and setValueForSender stores a menu choice there. In the sheet the
 * location fills the grid, the theme selected in the grid fills the size list, and the theme for
 * the chosen size is stored when the user confirms. Menus and combo boxes refer to their objects
 * by index into m_itemMasters, m_locationItems and m_sizeItems, so a list and its widget have to
 * be cleared and refilled together.
 */
#include "Interface/Preferences/CVKeynotePreferences.h"

#include "Exporting/Keynote/CVKeynoteExporter.h"
#include "Exporting/Keynote/CVKeynoteMultiSizeTheme.h"
#include "Exporting/Keynote/CVKeynoteThemeFile.h"
#include "Exporting/Keynote/CVKeynoteThemeLocation.h"
#include "Interface/Preferences/CVKeynoteImageView.h"
#include "Interface/Preferences/CVKeynoteThemeCell.h"
#include "Interface/Preferences/CVKeynoteThemeMatrix.h"
#include "Interface/Preferences/CVKeynoteThemeMatrixInsetView.h"
#include "Platform/Foundation/Localization.h"

#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int GridMargin = CVKeynoteThemeMatrixInsetView::Margin;
constexpr qreal GridSpacing = 18;
const QSize MasterIconSize(64, 48);

} // namespace

CVKeynotePreferences::CVKeynotePreferences(const QString &title)
    : VAPreferenceClient(title.isEmpty() ? platform::tr("Keynote Export") : title,
                         {CVKeynoteExporter::ThemeIdentifierKey, CVKeynoteExporter::TitleOnlyMasterSlideKey,
                          CVKeynoteExporter::TitleAndBulletsMasterSlideKey})
{
}

CVKeynotePreferences::~CVKeynotePreferences() = default;

CVKeynotePreferences::GridLayout CVKeynotePreferences::themeGridLayout(qreal contentWidth, const QSizeF &cellSize,
                                                                       qsizetype themeCount)
{
    GridLayout layout;
    const qreal available = contentWidth - 2 * GridMargin;
    // Rounds to the nearest count and not down, so the gaps may shrink below GridSpacing to fit
    // one more column: with 400 available and cells 130 wide, 400 / 148 is 2.7, which gives 3
    // columns with floor(10 / 2) = 5 between them.
    const qreal fitting = std::nearbyint(available / (cellSize.width() + GridSpacing));
    // A width too small for a cell, or a result that is not finite, gives one column, so the
    // divisor below is never 0. The cap keeps the conversion to int in range.
    layout.columns = fitting >= 1 && std::isfinite(fitting) ? int(std::min<qreal>(fitting, 10000)) : 1;
    // Rounded up, so a part row counts: 7 themes in 3 columns need (7 + 2) / 3 = 3 rows, and no
    // themes need 2 / 3 = 0.
    layout.rows = int((std::max<qsizetype>(themeCount, 0) + layout.columns - 1) / layout.columns);
    // One column has no spacing to speak of; cells never overlap.
    if (layout.columns > 1)
        layout.horizontalSpacing =
            std::max<qreal>(0, std::floor((available - layout.columns * cellSize.width()) / (layout.columns - 1)));
    return layout;
}

// Fractions are cut off, so 1024.9 is written as 1024. themeSheetThemeChanged also finds the
// earlier size again by this text, so the sheet's size entries must keep using the same format.
QString CVKeynotePreferences::sizeText(const QSizeF &size)
{
    return platform::tr("%1 x %2").arg(QString::number(qint64(size.width())), QString::number(qint64(size.height())));
}

QWidget *CVKeynotePreferences::createControlBox()
{
    auto *box = new QWidget;
    auto *outer = new QVBoxLayout(box);
    auto *layout = new QHBoxLayout;
    outer->addLayout(layout);

    auto *previewBox = new QWidget(box);
    auto *overlay = new QGridLayout(previewBox);
    overlay->setContentsMargins(0, 0, 0, 0);
    m_themeImageView = new CVKeynoteImageView(previewBox);
    // The fixed size below comes from sizeHint, which asks the cell for its size, so the cell is
    // made small first.
    m_themeImageView->cell()->setSmall(true);
    m_themeImageView->setFixedSize(m_themeImageView->sizeHint());
    m_noPreviewField = new QLabel(previewBox);
    m_noPreviewField->setAlignment(Qt::AlignCenter);
    m_noPreviewField->setWordWrap(true);
    // Preview and message share one grid position, which puts the message over the picture;
    // _displayErrorString raises the label to the top.
    overlay->addWidget(m_themeImageView, 0, 0);
    overlay->addWidget(m_noPreviewField, 0, 0);
    auto *chooseTheme = new QPushButton(platform::tr("Choose Theme..."), previewBox);
    overlay->addWidget(chooseTheme, 1, 0, Qt::AlignHCenter);
    connect(chooseTheme, &QPushButton::clicked, this, &CVKeynotePreferences::runThemeSheet);
    layout->addWidget(previewBox, 0, Qt::AlignTop);

    const char *labels[2] = {"Rows without children:", "Rows with children:"};
    QFont nameFont = CVKeynoteThemeCell::titleFont(true);
    for (int which = 0; which < 2; ++which) {
        auto *column = new QVBoxLayout;
        auto *label = new QLabel(platform::tr(labels[which]), box);
        column->addWidget(label);
        m_pullDowns[which] = new QPushButton(box);
        // The button shows a slide, no words: the label names it for a screen reader.
        label->setBuddy(m_pullDowns[which]);
        m_pullDowns[which]->setAccessibleName(label->text().remove(QLatin1Char(':')));
        m_pullDowns[which]->setIconSize(MasterIconSize);
        m_pullDownMenus[which] = new QMenu(m_pullDowns[which]);
        m_pullDowns[which]->setMenu(m_pullDownMenus[which]);
        QPushButton *pullDown = m_pullDowns[which];
        // setValueForSender is told just the button, so the chosen action is put in m_chosenItems
        // before the call.
        connect(m_pullDownMenus[which], &QMenu::triggered, this, [this, which, pullDown](QAction *action) {
            m_chosenItems[which] = action;
            setValueForSender(pullDown);
        });
        column->addWidget(m_pullDowns[which], 0, Qt::AlignHCenter);
        m_nameFields[which] = new QLabel(box);
        m_nameFields[which]->setFont(nameFont);
        m_nameFields[which]->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        // 64 + 40 = 104 pixels. The width is fixed so that a long name cannot widen the column;
        // fillPullDown shortens the name to fit it.
        m_nameFields[which]->setFixedWidth(MasterIconSize.width() + 40);
        // Hidden while it names no slide (its place kept): a reader found an empty label there.
        QSizePolicy keepPlace = m_nameFields[which]->sizePolicy();
        keepPlace.setRetainSizeWhenHidden(true);
        m_nameFields[which]->setSizePolicy(keepPlace);
        m_nameFields[which]->hide();
        column->addWidget(m_nameFields[which]);
        column->addStretch(1);
        layout->addLayout(column);
    }
    layout->addStretch(1);
    m_noThemeHintField = new QLabel(
        platform::tr("Keynote export writes its slides on a Keynote theme (a .kth bundle). Click \"Choose Theme...\" "
                     "and pick a folder that holds themes, for example ~/.local/share/iWork/Keynote/Themes; then "
                     "choose the slides for rows with and without children here."),
        box);
    m_noThemeHintField->setObjectName(QStringLiteral("noThemeHint"));
    m_noThemeHintField->setWordWrap(true);
    m_noThemeHintField->setVisible(false);
    outer->addWidget(m_noThemeHintField);
    outer->addStretch(1);
    // The sheet is made together with the pane, so calling controlBox() is enough to have its
    // widgets too.
    buildThemeSheet(box);
    return box;
}

void CVKeynotePreferences::buildThemeSheet(QWidget *parent)
{
    m_themeSheet = new QDialog(parent);
    m_themeSheet->setWindowTitle(platform::tr("Choose a Keynote Theme"));
    m_themeSheet->setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(m_themeSheet);

    m_locationPopUp = new QComboBox(m_themeSheet);
    // activated is emitted when the user picks an entry, even the current one, and not when code
    // sets the index, so refilling the list does not count as a choice.
    connect(m_locationPopUp, qOverload<int>(&QComboBox::activated), this,
            [this] { themeSheetLocationChanged(); });
    layout->addWidget(m_locationPopUp);

    m_themeScroll = new QScrollArea(m_themeSheet);
    m_themeScroll->setFrameShape(QFrame::NoFrame);
    m_themeScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With the bar always present the viewport's width does not depend on the number of rows. A
    // bar that came and went would change the width from which the column count is worked out.
    m_themeScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_themeScroll->setBackgroundRole(QPalette::Base);
    m_insetView = new CVKeynoteThemeMatrixInsetView;
    m_themeMatrix = new CVKeynoteThemeMatrix(m_insetView);
    m_themeMatrix->setPrototype(platform::make<CVKeynoteThemeCell>().get());
    m_insetView->setInsetView(m_themeMatrix);
    m_themeScroll->setWidget(m_insetView);
    m_themeScroll->setMinimumSize(448, 300);
    // The grid's columns depend on the viewport's width, so its resize events are watched in
    // eventFilter.
    m_themeScroll->viewport()->installEventFilter(this);
    connect(m_themeMatrix, &CVKeynoteThemeMatrix::action, this, &CVKeynotePreferences::themeSheetThemeChanged);
    layout->addWidget(m_themeScroll, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(new QLabel(platform::tr("Slide size:"), m_themeSheet));
    m_sizePopUp = new QComboBox(m_themeSheet);
    connect(m_sizePopUp, qOverload<int>(&QComboBox::activated), this, [this] { themeSheetSizeChanged(); });
    buttons->addWidget(m_sizePopUp);
    buttons->addStretch(1);
    auto *cancel = new QPushButton(platform::tr("Cancel"), m_themeSheet);
    m_chooseButton = new QPushButton(platform::tr("Choose"), m_themeSheet);
    m_chooseButton->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &CVKeynotePreferences::themeSheetCancel);
    connect(m_chooseButton, &QPushButton::clicked, this, &CVKeynotePreferences::themeSheetOK);
    buttons->addWidget(cancel);
    buttons->addWidget(m_chooseButton);
    layout->addLayout(buttons);
    // Closing the sheet any other way is a cancel; it is only hidden.
    connect(m_themeSheet, &QDialog::finished, m_themeSheet, &QWidget::hide);
    m_themeMatrix->setFocus();
    // Brings the size list and the Choose button in line with a grid that holds no themes yet.
    themeSheetThemeChanged();
}

bool CVKeynotePreferences::eventFilter(QObject *watched, QEvent *event)
{
    if (m_themeScroll && watched == m_themeScroll->viewport() && event->type() == QEvent::Resize)
        _themeScrollFrameChanged();
    // The resize is observed and not consumed here; the event goes on to the base class like the
    // others.
    return VAPreferenceClient::eventFilter(watched, event);
}

void CVKeynotePreferences::_displayErrorString(const QString &message)
{
    m_noPreviewField->setText(message);
    m_noPreviewField->raise();
}

// Rebuilds everything from the exporter's current defaults. Without a theme it leaves both
// pull-downs empty and disabled and shows the hint on how to choose one.
void CVKeynotePreferences::updateUI()
{
    if (!m_themeImageView)
        return;
    const platform::Ref<CVKeynoteSingleSizedTheme> theme = CVKeynoteExporter::defaultExportTheme();
    m_themeImageView->setTheme(theme.get());
    // Has to follow setTheme, which sets the title to the plain name. The second line is the slide
    // size, for example 1024 x 768.
    if (theme)
        m_themeImageView->setTitle(QStringLiteral("%1\n%2").arg(theme->displayName(), sizeText(theme->size())));
    _displayErrorString(theme ? QString() : platform::tr("Theme file not found"));
    m_noThemeHintField->setVisible(!theme);
    for (int which = 0; which < 2; ++which) {
        m_pullDowns[which]->setEnabled(bool(theme));
        m_pullDownMenus[which]->clear();
        m_pullDowns[which]->setIcon(QIcon());
        m_nameFields[which]->clear();
        m_nameFields[which]->hide();
        // Clearing the menu deletes the actions it owns, so a remembered choice must not be kept
        // past this point.
        m_chosenItems[which] = nullptr;
    }
    // Emptied once for both menus, after both are cleared and before either is filled, because
    // their items index this one list.
    m_itemMasters.clear();
    if (!theme)
        return;
    const QList<platform::Ref<CVKeynoteMasterSlide>> masters = theme->masterSlides();
    fillPullDown(0, CVKeynoteExporter::defaultTitleOnlyMasterSlide().get(), masters);
    fillPullDown(1, CVKeynoteExporter::defaultTitleAndBulletsMasterSlide().get(), masters);
}

// Appends to m_itemMasters, so updateUI must have cleared the list and the menu before. current
// may be null: the button then has no icon, and the name field stays hidden.
void CVKeynotePreferences::fillPullDown(int which, CVKeynoteMasterSlide *current,
                                        const QList<platform::Ref<CVKeynoteMasterSlide>> &masters)
{
    QMenu *menu = m_pullDownMenus[which];
    auto addItem = [&](const QString &title, CVKeynoteMasterSlide *master) {
        QAction *item = menu->addAction(title);
        const QImage preview = master ? master->previewImage() : QImage();
        if (!preview.isNull())
            item->setIcon(QIcon(QPixmap::fromImage(preview)));
        // The index runs on across both menus. With five masters the first face gets 0 and its
        // items 1 to 5, the second face 6 and its items 7 to 11.
        item->setData(int(m_itemMasters.size()));
        // A null master is appended as well; skipping it would shift the index of the items that
        // follow.
        m_itemMasters.append(platform::Ref<CVKeynoteMasterSlide>(master));
        return item;
    };
    // The face shows the current master; the menu lists them all.
    QAction *face = addItem(QString(), current);
    face->setVisible(false);
    m_pullDowns[which]->setIcon(face->icon());
    const QString name = current ? current->displayName() : QString();
    const QFontMetrics metrics(m_nameFields[which]->font());
    m_nameFields[which]->setText(metrics.elidedText(name, Qt::ElideRight, m_nameFields[which]->width()));
    // The tip gives a cut name whole; a whole name's tip read it twice to a screen reader.
    m_nameFields[which]->setToolTip(m_nameFields[which]->text() == name ? QString() : name);
    m_nameFields[which]->setVisible(!m_nameFields[which]->text().isEmpty());
    for (const auto &master : masters) {
        QAction *item = addItem(master->displayName(), master.get());
        item->setCheckable(true);
        // Compares objects and not names, so two masters with the same name are not both ticked.
        item->setChecked(master.get() == current);
    }
}

// The list includes the hidden face at index 0, so the first master offered in the menu is at
// index 1. A button that is neither pull-down gives an empty list.
QList<QAction *> CVKeynotePreferences::pullDownItems(QPushButton *pullDown) const
{
    for (int which = 0; which < 2; ++which)
        if (pullDown == m_pullDowns[which])
            return m_pullDownMenus[which]->actions();
    return {};
}

// The result is borrowed from m_itemMasters, and updateUI drops that reference when it clears the
// list; a caller that needs the master longer has to hold its own.
CVKeynoteMasterSlide *CVKeynotePreferences::masterOfItem(QAction *item) const
{
    if (!item)
        return nullptr;
    const int index = item->data().toInt();
    return index >= 0 && index < m_itemMasters.size() ? m_itemMasters.at(index).get() : nullptr;
}

// Emits the menu's own signal, so a choice made in code takes the same path as the user's. An
// index out of range or an unknown button does nothing.
void CVKeynotePreferences::choosePullDownItem(QPushButton *pullDown, int index)
{
    const QList<QAction *> items = pullDownItems(pullDown);
    if (index >= 0 && index < items.size())
        for (int which = 0; which < 2; ++which)
            if (pullDown == m_pullDowns[which])
                emit m_pullDownMenus[which]->triggered(items.at(index));
}

void CVKeynotePreferences::setValueForSender(QObject *sender)
{
    // The master is held across the store: storing redisplays the pane.
    if (sender == m_pullDowns[0]) {
        const platform::Ref<CVKeynoteMasterSlide> master(masterOfItem(m_chosenItems[0]));
        CVKeynoteExporter::setDefaultTitleOnlyMasterSlide(master.get());
    } else if (sender == m_pullDowns[1]) {
        const platform::Ref<CVKeynoteMasterSlide> master(masterOfItem(m_chosenItems[1]));
        CVKeynoteExporter::setDefaultTitleAndBulletsMasterSlide(master.get());
    }
    valuesHaveChanged();
}

// The chooser sheet.

void CVKeynotePreferences::runThemeSheet()
{
    // Makes sure the pane, and with it the sheet, has been built before its widgets are used.
    controlBox();
    _loadThemeLocations();
    const QList<platform::Ref<CVKeynoteThemeLocation>> locations = CVKeynoteExporter::themeLocations();
    if (!locations.isEmpty())
        _setSelectedThemeLocation(locations.first().get());
    m_themeSheet->open();
}

void CVKeynotePreferences::themeSheetOK()
{
    // With no size to choose there is no theme, and the sheet closes without changing the default.
    if (CVKeynoteSingleSizedTheme *theme = themeOfSizeItem(m_sizePopUp->currentIndex())) {
        CVKeynoteExporter::setDefaultExportTheme(theme);
        valuesHaveChanged();
    }
    m_themeSheet->done(1);
}

// Browsing in the sheet stores nothing with the exporter, so there is nothing to undo. The
// location and selection stay in the hidden sheet.
void CVKeynotePreferences::themeSheetCancel() { m_themeSheet->done(0); }

// Gives null for separators and for the "Select Theme Folder..." entry, whose data is -1;
// themeSheetLocationChanged takes null as the request to ask for a folder.
CVKeynoteThemeLocation *CVKeynotePreferences::locationOfItem(int index) const
{
    // Separators carry no data.
    const QVariant value = index >= 0 && index < m_locationPopUp->count() ? m_locationPopUp->itemData(index) : QVariant();
    const int data = value.isValid() ? value.toInt() : -1;
    return data >= 0 && data < m_locationItems.size() ? m_locationItems.at(data).get() : nullptr;
}

CVKeynoteSingleSizedTheme *CVKeynotePreferences::themeOfSizeItem(int index) const
{
    return index >= 0 && index < m_sizeItems.size() ? m_sizeItems.at(index).get() : nullptr;
}

void CVKeynotePreferences::_loadThemeLocations()
{
    controlBox();
    const QSignalBlocker blocker(m_locationPopUp);
    m_locationPopUp->clear();
    m_locationItems.clear();
    auto addLocation = [this](CVKeynoteThemeLocation *location) {
        // The entry carries its index in m_locationItems and not its row in the combo box, since
        // separators make the two differ: the entry after the first separator is one row further
        // down than its index.
        m_locationPopUp->addItem(location->displayName(), int(m_locationItems.size()));
        m_locationItems.append(platform::Ref<CVKeynoteThemeLocation>(location));
    };
    // QComboBox marks a separator with this accessible description; checking for it avoids two in
    // a row.
    auto lastIsSeparator = [this] {
        const int last = m_locationPopUp->count() - 1;
        return last >= 0 && m_locationPopUp->itemData(last, Qt::AccessibleDescriptionRole).toString() ==
                                 QLatin1String("separator");
    };
    for (const auto &location : CVKeynoteExporter::themeLocations()) {
        if (location->isApplication() && m_locationPopUp->count() > 0 && !lastIsSeparator())
            m_locationPopUp->insertSeparator(m_locationPopUp->count());
        addLocation(location.get());
    }
    m_locationPopUp->insertSeparator(m_locationPopUp->count());
    int selected = -1;
    // locationOfItem gives null for separators, so without the check for a selected location a
    // null selection would match one of them.
    for (int i = 0; i < m_locationPopUp->count(); ++i)
        if (m_selectedThemeLocation && locationOfItem(i) == m_selectedThemeLocation.get())
            selected = i;
    // A folder picked through the panel may not be among the exporter's locations; it gets an
    // entry of its own so that the list can show it as current.
    if (m_selectedThemeLocation && selected < 0) {
        selected = m_locationPopUp->count();
        addLocation(m_selectedThemeLocation.get());
    }
    // -1 lies outside m_locationItems, so locationOfItem gives null for this entry.
    m_locationPopUp->addItem(platform::tr("Select Theme Folder..."), -1);
    if (selected >= 0)
        m_locationPopUp->setCurrentIndex(selected);
}

QString CVKeynotePreferences::runThemeFolderPanel()
{
    return QFileDialog::getExistingDirectory(m_themeSheet, platform::tr("Select a directory containing Keynote themes"));
}

void CVKeynotePreferences::showNoThemesAlert()
{
    QMessageBox alert(QMessageBox::Warning, platform::tr("No Keynote themes found"),
                      platform::tr("The selected directory doesn't contain any Keynote themes."), QMessageBox::Ok,
                      m_themeSheet);
    alert.setButtonText(QMessageBox::Ok, platform::tr("OK"));
    alert.exec();
}

// Picking a listed location switches to it. The last entry asks for a folder instead, and if that
// is cancelled or holds no themes, the list is reloaded so that it no longer stands on that entry.
void CVKeynotePreferences::themeSheetLocationChanged()
{
    if (CVKeynoteThemeLocation *location = locationOfItem(m_locationPopUp->currentIndex())) {
        _setSelectedThemeLocation(location);
        return;
    }
    const QString path = runThemeFolderPanel();
    if (!path.isEmpty()) {
        // The folder's path serves as the identifier; a null result is reported as a folder
        // without themes.
        if (const platform::Ref<CVKeynoteThemeLocation> location = CVKeynoteExporter::themeLocationWithIdentifier(path)) {
            _setSelectedThemeLocation(location.get());
            return;
        }
        showNoThemesAlert();
    }
    // Back to the folder shown before.
    _loadThemeLocations();
}

void CVKeynotePreferences::_setSelectedThemeLocation(CVKeynoteThemeLocation *location)
{
    // Choosing the location already shown keeps the grid and its selection.
    if (location == m_selectedThemeLocation.get())
        return;
    // Stored before the reload: location may come from m_locationItems, which _loadThemeLocations
    // clears, and this reference keeps it alive.
    m_selectedThemeLocation = location;
    _loadThemeLocations();
    // The grid is emptied because _themeScrollFrameChanged refills it when its shape changes.
    // Without this, a new location needing the same rows and columns would go on showing the old
    // themes.
    while (m_themeMatrix->numberOfRows() > 0)
        m_themeMatrix->removeRow(m_themeMatrix->numberOfRows() - 1);
    ++m_gridFillCount;
    _themeScrollFrameChanged();
    // The grid starts on its first theme, so its sizes are offered at once.
    m_themeMatrix->selectCellAtRowColumn(0, 0);
    themeSheetThemeChanged();
}

// Refills the size list for the selected theme. With no selection, or a cell whose theme is not a
// multi-size one, the list stays empty and Choose is disabled.
void CVKeynotePreferences::themeSheetThemeChanged()
{
    CVKeynoteThemeCell *cell = m_themeMatrix->selectedCell();
    auto *theme = cell ? dynamic_cast<CVKeynoteMultiSizeTheme *>(cell->theme()) : nullptr;
    // Read before the list is cleared, so that a size such as 1024 x 768 stays chosen while the
    // user moves between themes that offer it; otherwise the first size is taken.
    const QString remembered = m_sizePopUp->currentIndex() >= 0 ? m_sizePopUp->currentText() : QString();
    const QSignalBlocker blocker(m_sizePopUp);
    m_sizePopUp->clear();
    m_sizeItems.clear();
    const qsizetype count = theme ? theme->countOfThemes() : 0;
    for (qsizetype i = 0; i < count; ++i) {
        CVKeynoteThemeFile *single = theme->themeAtIndex(i);
        // Text and theme are added in step, so a row of the combo box is also the index that
        // themeOfSizeItem looks up.
        m_sizePopUp->addItem(sizeText(single->size()));
        m_sizeItems.append(platform::Ref<CVKeynoteSingleSizedTheme>(single));
    }
    // A single size leaves nothing to pick, so the list is disabled, but it is already selected
    // and Choose needs just that one.
    m_sizePopUp->setEnabled(m_sizePopUp->count() > 1);
    m_chooseButton->setEnabled(m_sizePopUp->count() > 0);
    const int match = remembered.isEmpty() ? -1 : m_sizePopUp->findText(remembered);
    if (match >= 0)
        m_sizePopUp->setCurrentIndex(match);
    else if (m_sizePopUp->count() > 0)
        m_sizePopUp->setCurrentIndex(0);
}

// Fits the grid to the viewport's width. A resize that keeps the same columns and rows changes the
// spacing alone; the cells are filled anew when either count differs.
void CVKeynotePreferences::_themeScrollFrameChanged()
{
    if (!m_themeScroll)
        return;
    const qreal width = m_themeScroll->viewport()->width();
    const QSizeF cellSize = m_themeMatrix->prototype()->cellSize();
    const qsizetype count = m_selectedThemeLocation ? m_selectedThemeLocation->themes().size() : 0;
    const GridLayout layout = themeGridLayout(width, cellSize, count);
    // The computed gap spreads the columns over the width; the gap between rows stays at
    // GridSpacing.
    m_themeMatrix->setIntercellSpacing(QSizeF(layout.horizontalSpacing, GridSpacing));
    if (layout.rows != m_themeMatrix->numberOfRows() || layout.columns != m_themeMatrix->numberOfColumns()) {
        // A new shape moves the themes: lay them out again in order, keeping the selection.
        CVKeynoteThemeCell *selected = m_themeMatrix->selectedCell();
        // Removing the rows takes the cells away, so the selection is remembered by its theme,
        // held by a reference, and not by its cell.
        const platform::Ref<CVKeynoteTheme> selectedTheme(selected ? selected->theme() : nullptr);
        while (m_themeMatrix->numberOfRows() > 0)
            m_themeMatrix->removeRow(m_themeMatrix->numberOfRows() - 1);
        m_themeMatrix->renewRowsColumns(layout.rows, layout.columns);
        const auto themes =
            m_selectedThemeLocation ? m_selectedThemeLocation->themes() : QList<platform::Ref<CVKeynoteMultiSizeTheme>>();
        for (qsizetype i = 0; i < themes.size(); ++i) {
            // Row by row, left to right: theme 5 is at row 1, column 2 with three columns, and
            // moves to row 2, column 1 with two.
            const int row = int(i / layout.columns), column = int(i % layout.columns);
            CVKeynoteThemeCell *cell = m_themeMatrix->cellAtRowColumn(row, column);
            if (!cell)
                continue;
            CVKeynoteMultiSizeTheme *theme = themes.at(i).get();
            cell->setImage(theme->previewImage());
            cell->setTitle(theme->displayName());
            cell->setTheme(theme);
            // The selection follows the theme to its new place. After a change of location the
            // rows were already gone, and _setSelectedThemeLocation selects the first cell itself.
            if (theme == selectedTheme.get())
                m_themeMatrix->selectCellAtRowColumn(row, column);
        }
    }
    // Spacing and cell size have to be set before sizeToCells works out the matrix's size, and the
    // inset view is told last, when the matrix has its final size and place.
    m_themeMatrix->setCellSize(cellSize);
    m_themeMatrix->sizeToCells();
    m_themeMatrix->update();
    // The same margin that themeGridLayout takes off twice, once for the left side and once for
    // the right.
    m_themeMatrix->move(GridMargin, GridMargin);
    m_insetView->_insetViewFrameChanged();
    m_themeScroll->viewport()->update();
}
