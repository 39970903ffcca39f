#include "test_wait.h"

#include <QTest>

namespace vellutara::test {

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    return QTest::qWaitFor(done, timeoutMs);
}

}  // namespace vellutara::test
