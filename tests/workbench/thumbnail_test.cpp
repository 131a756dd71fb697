// First-picture thumbnails: the size fits the box with the picture's aspect, an audio file is
// marked as such, an unreadable one fails, and the maker delivers every request off the caller's
// thread and stops at once with requests still waiting.

#include "fixtures.h"
#include "thumbnail_maker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace {

using fixtures::Fixture;

TEST(ThumbnailTest, PicturesFitTheBoxAndOtherFilesSayWhy) {
    const TThumbnail dat = MakeThumbnail(fixtures::Path(Fixture::VcdPalDat), 64, 48);
    ASSERT_FALSE(dat.Failed);
    EXPECT_LE(dat.Width, 64);
    EXPECT_LE(dat.Height, 48);
    EXPECT_TRUE(dat.Width == 64 || dat.Height == 48) << dat.Width << "x" << dat.Height;
    EXPECT_EQ(dat.Rgb.size(), static_cast<size_t>(dat.Width * dat.Height * 3));

    const TThumbnail mp4 = MakeThumbnail(fixtures::Path(Fixture::Mp4H264Aac), 64, 48);
    ASSERT_FALSE(mp4.Failed);
    EXPECT_EQ(mp4.Width, 64) << "320x240 fills a 4:3 box";
    EXPECT_EQ(mp4.Height, 48);

    const TThumbnail mp3 = MakeThumbnail(fixtures::Path(Fixture::Mp3Audio), 64, 48);
    EXPECT_TRUE(mp3.Failed);
    EXPECT_TRUE(mp3.AudioOnly);

    const TThumbnail empty = MakeThumbnail(fixtures::Path(Fixture::EmptyDat), 64, 48);
    EXPECT_TRUE(empty.Failed);
    EXPECT_FALSE(empty.AudioOnly);
}

TEST(ThumbnailTest, TheMakerDeliversEachRequestOnItsOwnThread) {
    std::mutex m;
    std::condition_variable cv;
    std::map<uint64_t, TThumbnail> got;
    const std::thread::id caller = std::this_thread::get_id();
    bool otherThread = true;
    {
        TThumbnailMaker maker(
            [&](uint64_t key, const TThumbnail& t) {
                std::lock_guard<std::mutex> lock(m);
                otherThread = otherThread && std::this_thread::get_id() != caller;
                got[key] = t;
                cv.notify_all();
            },
            48, 36);
        maker.Request(1, fixtures::Path(Fixture::VcdPalDat));
        maker.Request(2, fixtures::Path(Fixture::Mp3Audio));
        maker.Request(3, fixtures::Path(Fixture::Mp4H264Aac));
        std::unique_lock<std::mutex> lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return got.size() == 3; }));
    }
    EXPECT_TRUE(otherThread);
    EXPECT_FALSE(got[1].Failed);
    EXPECT_TRUE(got[2].AudioOnly);
    EXPECT_EQ(got[3].Width, 48);

    // Destroyed with a long queue: it stops after at most the picture in hand.
    const auto start = std::chrono::steady_clock::now();
    {
        TThumbnailMaker maker([](uint64_t, const TThumbnail&) {}, 48, 36);
        for (uint64_t k = 0; k < 200; ++k)
            maker.Request(k, fixtures::Path(Fixture::VcdPalDat));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

} // namespace
