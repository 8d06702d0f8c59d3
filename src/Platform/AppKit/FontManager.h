#pragma once

#include "Platform/AppKit/Responder.h"

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QStringList>

namespace platform {

class FontPanel;

// The old platform's font trait masks.
enum FontTraitMask : unsigned {
    ItalicFontMask = 0x00000001,
    BoldFontMask = 0x00000002,
    UnboldFontMask = 0x00000004,
    FixedPitchFontMask = 0x00000400,
    UnitalicFontMask = 0x01000000,
};

// The process's font manager. The first responder tells it the font of its
// selection; the font panel and the font menu change that font by sending
// "changeFont:" down the responder chain with the manager as sender, and the
// receiver asks convertFont() for each font it holds, so that only the aspect
// the user changed (family, weight, slant or size) changes in each.
// It answers "addFontTrait:", "removeFontTrait:", "modifyFont:" (the sender's
// tag says which trait or change) and "orderFrontFontPanel:"; the application
// object passes them on from the end of the chain.
class FontManager : public QObject, public Responder {
    Q_OBJECT
public:
    // The old platform's font actions (tags of "modifyFont:" items).
    enum FontAction { NoFontChangeAction = 0, ViaPanelFontAction = 1, AddTraitFontAction = 2, SizeUpFontAction = 3,
                      SizeDownFontAction = 4, HeavierFontAction = 5, LighterFontAction = 6, RemoveTraitFontAction = 7 };

    static FontManager *sharedFontManager();

    QFont selectedFont() const { return m_selectedFont; }
    bool isMultiple() const { return m_multiple; }
    // The panel shows the font without sending anything back.
    void setSelectedFontIsMultiple(const QFont &font, bool multiple);

    // The font as the change being sent makes it (the font itself outside a change).
    QFont convertFont(const QFont &font) const;
    QFont convertFontToHaveTrait(const QFont &font, unsigned trait) const;
    QFont convertFontToNotHaveTrait(const QFont &font, unsigned trait) const;
    QFont convertFontToSize(const QFont &font, qreal size) const;
    QFont convertFontToFamily(const QFont &font, const QString &family) const;
    unsigned traitsOfFont(const QFont &font) const;
    QStringList availableFontFamilies() const;

    // Bold and Italic items are on while the selected font has the trait
    // (mixed over a selection of several fonts).
    bool validateMenuItem(MenuItem &item) override;

    FontPanel *fontPanel(bool create = true);
    void orderFrontFontPanel();

    // What the panel does when the user picks a font: sends the difference.
    void panelChangedFont(const QFont &before, const QFont &after);
    // Sends "changeFont:" for a trait, size or weight change (a menu's road).
    void sendFontAction(FontAction action, unsigned trait = 0);
    FontAction currentFontAction() const { return m_action; }

private:
    FontManager();
    ~FontManager() override;
    void sendChange();

    QFont m_selectedFont;
    bool m_multiple = false;
    QPointer<FontPanel> m_panel;
    // The change being sent.
    FontAction m_action = NoFontChangeAction;
    unsigned m_trait = 0;
    QFont m_panelBefore;
    QFont m_panelAfter;
};

} // namespace platform
