// The worker threads: every job posted runs once, those queued at the stop too, and later ones at
// once on the poster's thread.
#include "work_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace voidrun::listserver {
namespace {

TEST(WorkQueue, EveryJobPostedFromManyThreadsRunsOnceAndTheQueuedOnesBeforeTheStop) {
    constexpr int kPosters = 8;
    constexpr int kJobsEach = 5000;
    std::vector<std::atomic<int>> runs(kPosters * kJobsEach);
    std::atomic<int> on_workers{0};
    const auto poster = std::this_thread::get_id();
    {
        WorkQueue queue(4);
        std::vector<std::thread> posters;
        for (int p = 0; p < kPosters; ++p) {
            posters.emplace_back([&, p] {
                for (int j = 0; j < kJobsEach; ++j) {
                    queue.Post([&, i = p * kJobsEach + j] {
                        runs[static_cast<size_t>(i)].fetch_add(1);
                        if (std::this_thread::get_id() != poster) on_workers.fetch_add(1);
                    });
                }
            });
        }
        for (std::thread& t : posters) t.join();
        queue.Stop();
        for (size_t i = 0; i < runs.size(); ++i) ASSERT_EQ(runs[i].load(), 1) << i;
        EXPECT_EQ(on_workers.load(), kPosters * kJobsEach);

        // Stopped: a job runs at once, on the thread that posts it.
        std::thread::id ran_on;
        queue.Post([&] { ran_on = std::this_thread::get_id(); });
        EXPECT_EQ(ran_on, std::this_thread::get_id());
    }
}

// A job may post another while the queue stops; neither is lost.
TEST(WorkQueue, AJobThatPostsAnotherDuringTheStopHasBothRun) {
    std::atomic<int> ran{0};
    WorkQueue second(2);
    {
        WorkQueue first(2);
        for (int i = 0; i < 100; ++i) {
            first.Post([&] {
                ran.fetch_add(1);
                second.Post([&] { ran.fetch_add(1); });
            });
        }
        first.Stop();
    }
    second.Stop();
    EXPECT_EQ(ran.load(), 200);
}

}  // namespace
}  // namespace voidrun::listserver
