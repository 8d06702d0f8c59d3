/*
 * Turns font commands from menus and the font panel into one "changeFont:" message, and computes
 * the new font for a receiver that asks. A menu handler or the panel first stores what is to
 * change in the manager, then sendChange() sends the message, and during that call the receiver
 * passes its own fonts to convertFont(), which reads the stored change. The stored action is
 * cleared as soon as the call returns, so conversion has to happen inside it. The selected font
 * kept here feeds the panel and the check marks of the Bold and Italic menu items.
 */
#include "Platform/AppKit/FontManager.h"

#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/FontPanel.h"
#include "Platform/AppKit/MenuItem.h"
#include "Platform/AppKit/UserInterfaceItem.h"

#include <QCoreApplication>
#include <QFontDatabase>

namespace platform {

namespace {
// Becomes null by itself when the application object deletes the manager, its child.
QPointer<FontManager> s_shared;

// Weights the old desktop stepped through with Heavier and Lighter.
const QFont::Weight Weights[] = {QFont::Thin, QFont::ExtraLight, QFont::Light, QFont::Normal, QFont::Medium,
                                 QFont::DemiBold, QFont::Bold, QFont::ExtraBold, QFont::Black};

QFont withoutStyleName(QFont font)
{
    // A style name would override the weight and slant we set.
    font.setStyleName(QString());
    return font;
}
} // namespace

FontManager *FontManager::sharedFontManager()
{
    if (!s_shared)
        s_shared = new FontManager;
    return s_shared;
}

FontManager::FontManager() : QObject(QCoreApplication::instance())
{
    addActionHandler(QStringLiteral("orderFrontFontPanel:"), [this](QObject *) { orderFrontFontPanel(); });
    addActionHandler(QStringLiteral("addFontTrait:"), [this](QObject *sender) {
        sendFontAction(AddTraitFontAction, unsigned(UserInterfaceItem::tagOfSender(sender)));
    });
    addActionHandler(QStringLiteral("removeFontTrait:"), [this](QObject *sender) {
        sendFontAction(RemoveTraitFontAction, unsigned(UserInterfaceItem::tagOfSender(sender)));
    });
    addActionHandler(QStringLiteral("modifyFont:"), [this](QObject *sender) {
        // The tag is taken as the action number itself, so an item tagged 3 asks for
        // SizeUpFontAction; the trait stays 0.
        sendFontAction(FontAction(UserInterfaceItem::tagOfSender(sender)));
    });
}

FontManager::~FontManager() = default;

void FontManager::setSelectedFontIsMultiple(const QFont &font, bool multiple)
{
    m_selectedFont = font;
    m_multiple = multiple;
    if (m_panel)
        m_panel->setPanelFont(font);
}

QFont FontManager::convertFont(const QFont &font) const
{
    switch (m_action) {
    case ViaPanelFontAction: {
        QFont result = font;
        // Compares the panel's two fonts with each other, not with the receiver's, so an aspect
        // left alone in the panel survives in mixed text: if the panel went from 12 to 14 points,
        // a bold 10 point run becomes bold 14.
        if (m_panelBefore.family() != m_panelAfter.family())
            result.setFamily(m_panelAfter.family());
        if (m_panelBefore.weight() != m_panelAfter.weight())
            result.setWeight(m_panelAfter.weight());
        if (m_panelBefore.italic() != m_panelAfter.italic())
            result.setItalic(m_panelAfter.italic());
        // A font sized in pixels reports a point size of -1, which must not be passed on.
        if (m_panelBefore.pointSizeF() != m_panelAfter.pointSizeF() && m_panelAfter.pointSizeF() > 0)
            result.setPointSizeF(m_panelAfter.pointSizeF());
        return withoutStyleName(result);
    }
    case AddTraitFontAction:
        return convertFontToHaveTrait(font, m_trait);
    case RemoveTraitFontAction:
        return convertFontToNotHaveTrait(font, m_trait);
    case SizeUpFontAction:
        return convertFontToSize(font, font.pointSizeF() + 1);
    case SizeDownFontAction:
        return convertFontToSize(font, font.pointSizeF() - 1);
    case HeavierFontAction:
    case LighterFontAction: {
        const int count = int(std::size(Weights));
        // Finds the first step at or above the font's weight; the line after the loop then moves
        // one step. Bold stops at index 6, so Heavier gives ExtraBold at 7; an in-between 450
        // stops at Medium, so Lighter gives Normal. The clamp keeps Black and Thin where they are
        // at the ends.
        int index = 0;
        while (index < count - 1 && Weights[index] < font.weight())
            ++index;
        index = std::clamp(index + (m_action == HeavierFontAction ? 1 : -1), 0, count - 1);
        QFont result = font;
        result.setWeight(Weights[index]);
        return withoutStyleName(result);
    }
    default:
        return font;
    }
}

QFont FontManager::convertFontToHaveTrait(const QFont &font, unsigned trait) const
{
    QFont result = font;
    if (trait & BoldFontMask)
        result.setBold(true);
    if (trait & UnboldFontMask)
        result.setBold(false);
    if (trait & ItalicFontMask)
        result.setItalic(true);
    if (trait & UnitalicFontMask)
        result.setItalic(false);
    if (trait & FixedPitchFontMask)
        result.setFixedPitch(true);
    return withoutStyleName(result);
}

QFont FontManager::convertFontToNotHaveTrait(const QFont &font, unsigned trait) const
{
    QFont result = font;
    if (trait & BoldFontMask)
        result.setBold(false);
    if (trait & ItalicFontMask)
        result.setItalic(false);
    if (trait & FixedPitchFontMask)
        result.setFixedPitch(false);
    return withoutStyleName(result);
}

QFont FontManager::convertFontToSize(const QFont &font, qreal size) const
{
    QFont result = font;
    // Sizes stay within what the text system accepts.
    result.setPointSizeF(std::clamp(size, 1.0, 1000.0));
    return result;
}

QFont FontManager::convertFontToFamily(const QFont &font, const QString &family) const
{
    QFont result = font;
    result.setFamily(family);
    return result;
}

unsigned FontManager::traitsOfFont(const QFont &font) const
{
    unsigned traits = 0;
    if (font.bold())
        traits |= BoldFontMask;
    if (font.italic())
        traits |= ItalicFontMask;
    if (font.fixedPitch())
        traits |= FixedPitchFontMask;
    return traits;
}

QStringList FontManager::availableFontFamilies() const
{
    return QFontDatabase::families();
}

bool FontManager::validateMenuItem(MenuItem &item)
{
    if (item.action() == QLatin1String("addFontTrait:")) {
        const unsigned trait = unsigned(item.tag());
        // Tags that combine traits, or name others, leave the item's state untouched.
        if (trait == BoldFontMask || trait == ItalicFontMask) {
            const bool has = (traitsOfFont(m_selectedFont) & trait) != 0;
            item.setState(has ? (m_multiple ? ControlState::Mixed : ControlState::On) : ControlState::Off);
        }
    }
    return true;
}

FontPanel *FontManager::fontPanel(bool create)
{
    if (!m_panel && create) {
        m_panel = new FontPanel;
        // The selection may have been set before the panel existed, so the new panel has to catch
        // up with it.
        m_panel->setPanelFont(m_selectedFont);
        Application::deleteAtShutdown(m_panel);
    }
    return m_panel;
}

void FontManager::orderFrontFontPanel()
{
    FontPanel *panel = fontPanel(true);
    panel->show();
    panel->raise();
}

void FontManager::panelChangedFont(const QFont &before, const QFont &after)
{
    m_action = ViaPanelFontAction;
    m_panelBefore = before;
    m_panelAfter = after;
    sendChange();
}

void FontManager::sendFontAction(FontAction action, unsigned trait)
{
    m_action = action;
    m_trait = trait;
    sendChange();
}

void FontManager::sendChange()
{
    // The fields must hold the change until this returns; clearing them earlier would make
    // convertFont() hand fonts back unchanged.
    Application::shared()->sendActionToFrom(QStringLiteral("changeFont:"), nullptr, this);
    m_action = NoFontChangeAction;
    m_trait = 0;
}

} // namespace platform
