#pragma once

// Shared set-up of the job tests: libraries loaded once, a fresh folder per test, and a job whose
// termination notices are counted.

#include "custom_ffmpeg.h"
#include "ff_loader.h"
#include "fixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>

class JobTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(FFLoader().LoadLibs(kEngineLibraries)); }

    void SetUp() override {
        std::random_device rd;
        dir_ = std::filesystem::temp_directory_path() /
               ("kd_core_" + std::to_string(rd()) + "_" + std::to_string(rd()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    std::string Out(const std::string& name) const { return (dir_ / name).string(); }

    // Counts notices and lets a test wait for the first one.
    struct NoticeCounter {
        std::mutex mutex;
        std::condition_variable cv;
        int count = 0;
        void Attach(TCustomFFmpeg& job) {
            job.OnTerminate = [this](TCustomFFmpeg*) {
                std::lock_guard lk(mutex);
                ++count;
                cv.notify_all();
            };
        }
        bool WaitFirst(std::chrono::seconds timeout) {
            std::unique_lock lk(mutex);
            return cv.wait_for(lk, timeout, [this] { return count > 0; });
        }
        int Count() {
            std::lock_guard lk(mutex);
            return count;
        }
    };

    std::filesystem::path dir_;
};
