#pragma once

#include <QString>

#include <functional>

// The recording classes' alerts, shown by whoever installs a presenter (the
// interface puts up a modal alert); without one the alert is logged and
// answers its default button. Answers 1 for the default button, 0 for the
// alternate one.
class CVAudioCaptureAlert {
public:
    QString title;
    QString message;
    QString defaultButton;
    QString alternateButton;

    int run() const;

    using Presenter = std::function<int(const CVAudioCaptureAlert &)>;
    // Answers the presenter it replaces.
    static Presenter setPresenter(Presenter presenter);
};
