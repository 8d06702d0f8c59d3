#pragma once

// The shared document controller of the benchmarks that open and save files
// headless: no windows, the native types and, when asked, the other
// programs' outline forms registered.

#include "Application/CVDocument.h"
#include "Application/CVDocumentExchange.h"
#include "Application/CVDocumentForeignOutlines.h"
#include "Platform/AppKit/DocumentController.h"

namespace bench {

inline void shareHeadlessDocumentController(bool foreignOutlines)
{
    auto *controller = new platform::DocumentController;
    controller->setShouldCreateUI(false);
    platform::DocumentController::setShared(controller);
    const auto factory = [] { return platform::Ref<platform::Document>(platform::make<CVDocument>()); };
    CVDocumentExchange::registerDocumentTypes(*controller, factory);
    if (foreignOutlines)
        CVDocumentForeignOutlines::registerDocumentTypes(*controller, factory);
}

} // namespace bench
