/*
 * Keeps the list of suites linked into one executable and runs a single one per process.
 * Registrations fill the list during static initialisation; main then matches its first argument
 * against it and returns the chosen suite's result.
 */
#include "suite_main.h"

#include <QFileInfo>

#include <cstdio>
#include <cstring>
#include <vector>

namespace vellutara::test {
namespace {

struct Suite {
    QByteArray name;
    const char* className;
    SuiteRun run;
};

// Filled by the suites' static registrations before main runs, read only after.
std::vector<Suite>& suites() {
    // Built on first use, so it exists whichever source file registers first.
    static std::vector<Suite> all;
    return all;
}

void printSuites(std::FILE* out) {
    for (const Suite& suite : suites())
        std::fprintf(out, "%s (%s)\n", suite.name.constData(), suite.className);
}

}  // namespace

bool registerSuite(const char* file, const char* className, SuiteRun run) {
    QByteArray name = QFileInfo(QString::fromUtf8(file)).completeBaseName().toUtf8();
    if (name.startsWith("tst_"))
        name.remove(0, 4);
    suites().push_back({name, className, run});
    // The value only gives the macro's constant something to be initialised from, which makes the
    // call happen.
    return true;
}

}  // namespace vellutara::test

int main(int argc, char** argv) {
    using vellutara::test::suites;
    if (argc < 2 || std::strcmp(argv[1], "--list") == 0) {
        std::FILE* out = argc < 2 ? stderr : stdout;
        if (argc < 2)
            std::fprintf(out, "usage: %s <suite> [QtTest arguments]\nsuites:\n", argv[0]);
        vellutara::test::printSuites(out);
        return argc < 2 ? 2 : 0;
    }
    for (const auto& suite : suites()) {
        if (suite.name != argv[1] && std::strcmp(suite.className, argv[1]) != 0)
            continue;
        // QtTest reads the program's name and its own options; the suite's name is neither.
        std::vector<char*> rest{argv[0]};
        rest.insert(rest.end(), argv + 2, argv + argc);
        // The closing null is not counted: "tst_core rec -functions" reaches the suite as two
        // arguments, "tst_core" and "-functions".
        rest.push_back(nullptr);
        return suite.run(static_cast<int>(rest.size()) - 1, rest.data());
    }
    std::fprintf(stderr, "%s: no suite named %s; suites:\n", argv[0], argv[1]);
    vellutara::test::printSuites(stderr);
    return 2;
}
