/*
 * Keeps two process-wide maker functions; a create call runs the installed one, or builds the
 * kit's own panel while that one is empty.
 */
#include "Platform/AppKit/PanelFactory.h"

#include "Platform/AppKit/OpenPanel.h"
#include "Platform/AppKit/SavePanel.h"

namespace platform {

namespace {
PanelFactory::SavePanelMaker &saveMaker()
{
    // Built on first use, so a maker can be installed even from another file's static initializer.
    static PanelFactory::SavePanelMaker maker;
    return maker;
}
PanelFactory::OpenPanelMaker &openMaker()
{
    static PanelFactory::OpenPanelMaker maker;
    return maker;
}
} // namespace

SavePanel *PanelFactory::createSavePanel(QWidget *parent)
{
    return saveMaker() ? saveMaker()(parent) : new SavePanel(parent);
}

OpenPanel *PanelFactory::createOpenPanel(QWidget *parent)
{
    return openMaker() ? openMaker()(parent) : new OpenPanel(parent);
}

void PanelFactory::setSavePanelMaker(SavePanelMaker maker)
{
    saveMaker() = std::move(maker);
}

void PanelFactory::setOpenPanelMaker(OpenPanelMaker maker)
{
    openMaker() = std::move(maker);
}

} // namespace platform
