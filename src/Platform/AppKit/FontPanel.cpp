#include "Platform/AppKit/FontPanel.h"

#include "Platform/AppKit/FontManager.h"

#include <QAbstractItemView>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace platform {

FontPanel::FontPanel(QWidget *parent) : QFontDialog(parent)
{
    setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    setWindowTitle(tr("Fonts"));
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose, false);
    m_shown = currentFont();
    connect(this, &QFontDialog::currentFontChanged, this, &FontPanel::fontChosen);
    nameFieldsByTheirHeadings();
}

void FontPanel::nameFieldsByTheirHeadings()
{
    // The dialog heads each column ("Font", "Font style", "Size") with a label
    // over a field and a list, but labels only one of them; a reader otherwise
    // hears the family and style fields and lists without a name.
    auto *grid = qobject_cast<QGridLayout *>(layout());
    if (!grid)
        return;
    for (int column = 0; column < grid->columnCount(); ++column) {
        QLayoutItem *top = grid->itemAtPosition(0, column);
        auto *heading = top ? qobject_cast<QLabel *>(top->widget()) : nullptr;
        if (!heading)
            continue;
        const QString name = heading->text().remove(QLatin1Char('&'));
        // Under the heading: its field, then its list.
        for (int row = 1; row <= 2 && row < grid->rowCount(); ++row) {
            QLayoutItem *item = grid->itemAtPosition(row, column);
            QWidget *widget = item ? item->widget() : nullptr;
            if ((qobject_cast<QLineEdit *>(widget) || qobject_cast<QAbstractItemView *>(widget))
                && widget->accessibleName().isEmpty())
                widget->setAccessibleName(name);
        }
    }
}

void FontPanel::setPanelFont(const QFont &font)
{
    m_setting = true;
    setCurrentFont(font);
    m_setting = false;
    m_shown = currentFont();
}

void FontPanel::fontChosen(const QFont &font)
{
    if (m_setting)
        return;
    const QFont before = m_shown;
    m_shown = font;
    FontManager::sharedFontManager()->panelChangedFont(before, font);
}

} // namespace platform
