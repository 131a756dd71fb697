/*
 * Tests TQueueDispatcher, which runs calls from other threads on the thread that created it. A
 * worker's RunSync blocks until the main thread has run the call inside WaitAndProcess, a RunSync
 * from the creating thread runs at once, and Wake ends a wait early.
 */
#include "queue_dispatcher.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

TEST(QueueDispatcher, WorkersCallsRunOnTheMainThreadInOrderAndTheyWait) {
    TQueueDispatcher dispatcher;
    EXPECT_TRUE(dispatcher.IsMainThread());
    std::vector<int> order;
    std::atomic<int> returned{0};
    std::vector<std::thread::id> ranOn;
    std::thread worker([&] {
        EXPECT_FALSE(dispatcher.IsMainThread());
        for (int i = 0; i < 3; ++i) {
            dispatcher.RunSync([&, i] {
                order.push_back(i);
                ranOn.push_back(std::this_thread::get_id());
            });
            // RunSync returns only after the call ran.
            EXPECT_EQ(order.size(), static_cast<size_t>(i + 1));
        }
        // The thrown exception does not come back through the worker's RunSync, so the worker
        // still sets returned; the main loop must also keep going after it.
        dispatcher.RunSync([] { throw std::runtime_error("stays on the main thread"); });
        returned = 1;
    });
    // The main thread keeps processing calls in 20 ms slices until the worker is done.
    while (!returned)
        dispatcher.WaitAndProcess(std::chrono::milliseconds(20));
    worker.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    for (auto id : ranOn)
        EXPECT_EQ(id, std::this_thread::get_id());
}

TEST(QueueDispatcher, MainThreadCallsRunAtOnceAndWakeEndsAWait) {
    TQueueDispatcher dispatcher;
    int ran = 0;
    dispatcher.RunSync([&] { ++ran; });
    EXPECT_EQ(ran, 1);

    std::thread waker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        dispatcher.Wake();
    });
    const auto start = std::chrono::steady_clock::now();
    dispatcher.WaitAndProcess(std::chrono::seconds(30));
    // Wake must end the 30-second wait long before its timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    waker.join();
}
