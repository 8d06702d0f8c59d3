/*
 * Keeps one process-wide flag, on at first, which a panel reads at the moment of each call.
 * Turning it off therefore affects panels already open, and a call dropped meanwhile is not
 * repeated later.
 */
#include "Application/CVSavePanel.h"

#include "Platform/AppKit/PanelFactory.h"

namespace {
bool &obeys()
{
    static bool flag = true;
    return flag;
}
} // namespace

CVSavePanel::CVSavePanel(QWidget *parent)
    : platform::SavePanel(parent)
{
}

void CVSavePanel::performPosing()
{
    platform::PanelFactory::setSavePanelMaker([](QWidget *parent) -> platform::SavePanel * { return new CVSavePanel(parent); });
}

void CVSavePanel::setObeysExtensionHiddenCall(bool flag)
{
    obeys() = flag;
}

bool CVSavePanel::obeysExtensionHiddenCall()
{
    return obeys();
}

void CVSavePanel::setExtensionHidden(bool flag)
{
    if (obeys())
        platform::SavePanel::setExtensionHidden(flag);
}
