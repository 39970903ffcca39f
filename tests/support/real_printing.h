#pragma once

// The host's own rasteriser, published where the App looks for it while the object lives, so a
// panel previews and prints a document as the App does. Its end waits for the pages still
// being drawn.

#include "kit/pdf_pool.h"
#include "kit/platform_channels.h"
#include "plugins/printing_plugin.h"
#include "test_wait.h"

namespace vellutara::test {

struct RealPrinting {
    platform::PluginRegistry registry;
    RealPrinting() {
        host::PrintingPlugin::registerWith(registry.registrarFor(QStringLiteral("printing")));
        platform::PluginRegistry::setCurrent(&registry);
    }
    ~RealPrinting() {
        kit::pdfPool().waitForDone(kDefaultWaitMs);
        platform::PluginRegistry::setCurrent(nullptr);
    }
    RealPrinting(const RealPrinting&) = delete;
    RealPrinting& operator=(const RealPrinting&) = delete;
};

}  // namespace vellutara::test
