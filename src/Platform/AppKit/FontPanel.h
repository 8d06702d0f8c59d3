#pragma once

#include <QFontDialog>

namespace platform {

// The shared font panel: a non-modal QFontDialog (Qt's own widgets, no
// buttons) whose every change goes to the font manager.
class FontPanel : public QFontDialog {
    Q_OBJECT
public:
    explicit FontPanel(QWidget *parent = nullptr);
    // Shows the font without sending a change.
    void setPanelFont(const QFont &font);

private:
    void nameFieldsByTheirHeadings();
    void fontChosen(const QFont &font);
    QFont m_shown;
    bool m_setting = false;
};

} // namespace platform
