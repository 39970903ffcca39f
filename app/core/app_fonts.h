#pragma once

namespace vellutara {

// Makes the bundled faces ("Inter", "Arimo", the Lucide icons, the monospace face, which also
// answers to "Consolas") known to Qt. Safe to call more than once; returns false when a face
// could not be loaded.
bool registerBundledFonts();

}  // namespace vellutara
