#pragma once

#include <functional>

class QWidget;

namespace platform {

class OpenPanel;
class SavePanel;

// Every open and save panel of the process is made here, so that the
// application's own panel classes stand in for the kit's everywhere.
// The caller owns the panel (or parents it).
class PanelFactory {
public:
    using SavePanelMaker = std::function<SavePanel *(QWidget *parent)>;
    using OpenPanelMaker = std::function<OpenPanel *(QWidget *parent)>;

    static SavePanel *createSavePanel(QWidget *parent = nullptr);
    static OpenPanel *createOpenPanel(QWidget *parent = nullptr);
    // Null restores the kit's own classes.
    static void setSavePanelMaker(SavePanelMaker maker);
    static void setOpenPanelMaker(OpenPanelMaker maker);
};

} // namespace platform
