#pragma once

#include "Platform/Foundation/RefCounted.h"
#include "Platform/Text/AttributedString.h"
#include "Varn/AppKit/VAPreferenceClient.h"

class CVLengthFormatter;
class CVRTFExportStyle;
namespace platform {
class TextField;
}

// The RTF export pane: the six handle and box texts with their font and
// colour, and the widths of the handle, the box, the indentation per level
// and the gap between columns, shown in the user's length unit (0 to four
// units, clipped). The smallest handle and box widths the texts allow are
// shown beside them and follow a text as soon as it changes.
class CVRTFExportPreferences : public VAPreferenceClient {
    Q_OBJECT
public:
    explicit CVRTFExportPreferences(const QString &title = QString());
    ~CVRTFExportPreferences() override;

    static QVariantMap registeredDefaults();
    // Lengths in the display unit, 0 to four of them, clipped.
    static platform::Ref<CVLengthFormatter> makeWidthFormatter(const QString &displayUnit);

    void updateUI() override;
    void setValueForSender(QObject *sender) override;
    void updateMinimumWidths();
    // Shows the text with the colour of its first character (black when none).
    void setAttributedStringOnTextField(const platform::AttributedString &string, platform::TextField *field);
    platform::AttributedString attributedStringOfTextField(platform::TextField *field) const;

    enum WidthField { Handle, MinimumHandle, Checkbox, MinimumCheckbox, IndentPerLevel, BetweenColumns };
    platform::TextField *textField(int index) const { return m_texts[index]; }
    platform::TextField *widthField(WidthField which) const { return m_widths[which]; }
    CVLengthFormatter *widthFormatter() const { return m_widthFormatter.get(); }
    CVRTFExportStyle *defaultExportStyle() const { return m_style.get(); }

protected:
    QWidget *createControlBox() override;

private:
    platform::TextField *m_texts[6] = {};
    platform::TextField *m_widths[6] = {};
    // The texts as last shown, whose attributes an edit keeps.
    platform::AttributedString m_shown[6];
    platform::Ref<CVRTFExportStyle> m_style;
    platform::Ref<CVLengthFormatter> m_widthFormatter;
};
