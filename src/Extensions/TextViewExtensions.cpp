#include "Extensions/TextViewExtensions.h"

#include "Platform/TextView/TextViewSharedData.h"

#include <QObject>

namespace ext {

void safeStopCoalescing(QObject *view)
{
    // Only the shared-data interface is used, so this layer needs no widgets.
    if (auto *source = dynamic_cast<platform::TextViewSharedDataSource *>(view))
        if (platform::TextViewSharedData *data = source->sharedData())
            data->stopCoalescing();
}

} // namespace ext
