#include "Platform/AppKit/FontPanel.h"

#include "Platform/AppKit/FontManager.h"

namespace platform {

FontPanel::FontPanel(QWidget *parent) : QFontDialog(parent)
{
    setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    setWindowTitle(tr("Fonts"));
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose, false);
    m_shown = currentFont();
    connect(this, &QFontDialog::currentFontChanged, this, &FontPanel::fontChosen);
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
