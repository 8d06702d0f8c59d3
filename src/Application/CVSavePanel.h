#pragma once

#include "Platform/AppKit/SavePanel.h"

// The application's save panel, made by the kit's panel factory for every
// save panel of the process: while the process-wide flag is off it ignores
// requests to hide or show the extension, so an export's extension stays
// as the document set it.
class CVSavePanel : public platform::SavePanel {
    Q_OBJECT
public:
    explicit CVSavePanel(QWidget *parent = nullptr);

    // Makes the factory use this class from now on.
    static void performPosing();
    static void setObeysExtensionHiddenCall(bool flag);
    static bool obeysExtensionHiddenCall();

    void setExtensionHidden(bool flag) override;
};
