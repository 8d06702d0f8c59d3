#pragma once

#include "Platform/Foundation/RefCounted.h"
#include "Platform/TextView/TextView.h"

#include <QList>

class QKeyEvent;
class VSStyle;
class VSStyledTextStorage;

// The style kit's text view: a text view over a styled text storage whose
// formatting commands act on run styles, with named-style key shortcuts and a
// ruler hook.
class VSStyledTextView : public platform::TextView {
    Q_OBJECT

public:
    explicit VSStyledTextView(QWidget *parent = nullptr);
    explicit VSStyledTextView(platform::TextContainer *container, QWidget *parent = nullptr);
    ~VSStyledTextView() override;

    // The storage when it is a styled one, else null.
    VSStyledTextStorage *styledTextStorage() const;

    // The styles formatting acts on: the run styles of the selection in text
    // order (each once), or the typing style at a caret. Empty without styles.
    QList<platform::Ref<VSStyle>> effectiveSelectedStyles() const;
    platform::Ref<VSStyle> firstEffectiveSelectedStyle() const;

    // Applies the named style the key stands for to the selection (or the
    // typing style) as one user change; false when the key is no shortcut.
    bool applyNamedStyleShortcut(const QKeyEvent *event);

    // Colours the selection's text (or the typing style) as one user change.
    void changeTextColor(const QColor &color);

    // The ruler re-reads the view's styles; nothing without a ruler.
    virtual void updateRuler();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The typing attributes of a new typing style (a copy the view owns).
    void setTypingStyle(const platform::Ref<VSStyle> &style);
};
