#pragma once

// PDF documents for tests that the platform's writer cannot make.

#include <QByteArray>

namespace vellutara::test {

// A well-formed document whose page tree is empty: QPdfWriter always writes one page.
QByteArray pdfWithoutPages();

}  // namespace vellutara::test
