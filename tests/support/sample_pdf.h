#pragma once

// PDF documents for tests that the platform's writer cannot make.

#include <QByteArray>

namespace vellutara::test {

// A well-formed document whose page tree is empty: QPdfWriter always writes one page.
QByteArray pdfWithoutPages();
// A document of one page locked by a password, as a protected statement arrives.
QByteArray pdfWithPassword();

}  // namespace vellutara::test
