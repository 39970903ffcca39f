#pragma once

namespace vellutara {

// Makes the faces of the first screens known to Qt: Inter and the Lucide icons. The start
// registers these before its first frame and the rest just after it, since every face costs a
// read by the font configuration. Safe to call more than once; false when a face failed.
bool registerInterfaceFonts();

// Makes the bundled faces ("Inter", "Arimo", the Lucide icons, the monospace face, which also
// answers to "Consolas") known to Qt. Safe to call more than once; returns false when a face
// could not be loaded.
bool registerBundledFonts();

}  // namespace vellutara
