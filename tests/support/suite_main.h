#pragma once

// The suites of one test folder share one executable: linking and preparing a program per suite
// cost more than compiling the suites. Each suite registers itself under its file's name
// ("tst_rec.cpp" is "rec") and its class's; the executable's main runs the one its first
// argument names, with the rest of the arguments QtTest's:
//
//   tst_core rec                 every function of TestRec
//   tst_core TestRec -functions  the same suite, by its class, listing its functions
//   tst_core --list              the suites it holds
//
// A suite file ends with one of the macros below instead of QtTest's QTEST_*MAIN.

#include <QApplication>
#include <QTest>

namespace vellutara::test {

using SuiteRun = int (*)(int argc, char** argv);

// Adds a suite to this executable's list; `file` is the suite's source file.
bool registerSuite(const char* file, const char* className, SuiteRun run);

}  // namespace vellutara::test

// The body is QtTest's own main, run under the suite's name.
#define VELLUTARA_SUITE_WRAPPER(TestObject, ...)                                            \
    namespace {                                                                             \
    int runSuite##TestObject(int argc, char* argv[]) {                                      \
        QTest::Internal::callInitMain<TestObject>();                                        \
        __VA_ARGS__                                                                         \
        TestObject tc;                                                                      \
        QTEST_SET_MAIN_SOURCE_PATH                                                          \
        return QTest::qExec(&tc, argc, argv);                                               \
    }                                                                                       \
    [[maybe_unused]] const bool suiteRegistered##TestObject =                               \
        vellutara::test::registerSuite(__FILE__, #TestObject, &runSuite##TestObject);       \
    }

#define VELLUTARA_SUITE_APP(Application)   \
    Application app(argc, argv);           \
    app.setAttribute(Qt::AA_Use96Dpi, true);

// QTEST_MAIN: a QApplication.
#define VELLUTARA_TEST_MAIN(TestObject) \
    VELLUTARA_SUITE_WRAPPER(TestObject, VELLUTARA_SUITE_APP(QApplication))
// QTEST_GUILESS_MAIN: a QCoreApplication.
#define VELLUTARA_TEST_GUILESS_MAIN(TestObject) \
    VELLUTARA_SUITE_WRAPPER(TestObject, VELLUTARA_SUITE_APP(QCoreApplication))
// QTEST_APPLESS_MAIN: no application object.
#define VELLUTARA_TEST_APPLESS_MAIN(TestObject) VELLUTARA_SUITE_WRAPPER(TestObject)
