#pragma once

#include <QString>

namespace vellutara {

// Makes the faces of the first screens known to Qt: Inter and the Lucide icons. The start
// registers these before its first frame; the others wait until a text first asks for them,
// since every face costs a read by the font configuration and keeps its pages in memory.
// Safe to call more than once; false when a face failed.
bool registerInterfaceFonts();

// The family of monospace texts (an address to copy, a secret to type): "Consolas", which the
// bundled Cousine answers to, so they look the same on every machine. The first call makes
// the face known.
QString monospaceFamily();

// Makes the document face ("Arimo") known, for the documents the App draws itself.
bool registerDocumentFonts();

// Every bundled face at once ("Inter", "Arimo", the Lucide icons, the monospace face), for
// the suites and benchmarks that draw with them all from the start. Safe to call more than
// once; returns false when a face could not be loaded.
bool registerBundledFonts();

}  // namespace vellutara
