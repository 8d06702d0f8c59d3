#pragma once

#include <functional>

// Told of each page the print preview draws onto the screen (tests, traces).
using CVPrintPreviewPageObserver = std::function<void(int page)>;
void CVSetPrintPreviewPageObserver(CVPrintPreviewPageObserver observer);
