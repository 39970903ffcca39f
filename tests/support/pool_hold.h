#pragma once

// Every thread of the App's background pool kept busy until the hold ends: work handed to the
// pool meanwhile waits, so a test can see what the window does before that work is done (an
// answer still being decoded, a page still loading) without any timing.

#include "kit/background_pool.h"
#include "test_wait.h"

#include <QSemaphore>
#include <QThreadPool>

#include <atomic>
#include <memory>

namespace vellutara::test {

class PoolHold {
public:
    PoolHold() {
        QThreadPool& pool = kit::backgroundPool();
        // Work already queued runs first, so every thread then waits here.
        pool.waitForDone();
        threads_ = pool.maxThreadCount();
        for (int i = 0; i < threads_; ++i) {
            pool.start([gate = gate_, started = started_] {
                started->fetch_add(1);
                gate->acquire();
            });
        }
        waitUntil([started = started_, threads = threads_] { return started->load() == threads; });
    }
    PoolHold(const PoolHold&) = delete;
    PoolHold& operator=(const PoolHold&) = delete;
    ~PoolHold() { release(); }

    bool holding() const { return started_->load() == threads_ && !released_; }

    // The threads go back to work; what was handed to the pool meanwhile runs now.
    void release() {
        if (released_)
            return;
        released_ = true;
        gate_->release(threads_);
    }

private:
    std::shared_ptr<QSemaphore> gate_ = std::make_shared<QSemaphore>(0);
    std::shared_ptr<std::atomic<int>> started_ = std::make_shared<std::atomic<int>>(0);
    int threads_ = 0;
    bool released_ = false;
};

}  // namespace vellutara::test
