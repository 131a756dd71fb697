// The player's rules that need no file: the event ring, the picture placement, the palette
// conversion of subtitles, and the snapshot naming.

#include "event_ring.h"
#include "pipeline.h"
#include "snapshot_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

TEST(EventRing, CoalescesSameKindKeepsOrderAndDropsOldestWhenFull) {
    TEventRing ring;
    // Positions while the receiver is busy arrive as the newest one; a state between two runs of
    // positions stays in order.
    ring.Push({rkPosition, psPlay, 1});
    ring.Push({rkPosition, psPlay, 2});
    ring.Push({rkState, psPause, 0});
    ring.Push({rkPosition, psPlay, 3});
    ring.Push({rkPosition, psPlay, 4});
    TRingEvent e = ring.Pop();
    EXPECT_EQ(e.kind, rkPosition);
    EXPECT_EQ(e.pts, 2);
    e = ring.Pop();
    EXPECT_EQ(e.kind, rkState);
    EXPECT_EQ(e.state, psPause);
    e = ring.Pop();
    EXPECT_EQ(e.pts, 4);
    EXPECT_EQ(ring.Pop().kind, rkNone);

    // Alternating kinds never coalesce: 12 pushes into 10 slots keep the newest 9.
    for (int i = 0; i < 12; ++i)
        ring.Push({i % 2 ? rkState : rkPosition, psPlay, i});
    std::vector<int64_t> seen;
    for (TRingEvent x = ring.Pop(); x.kind != rkNone; x = ring.Pop())
        seen.push_back(x.pts);
    ASSERT_EQ(seen.size(), 9u);
    EXPECT_EQ(seen.front(), 3);
    EXPECT_EQ(seen.back(), 11);
}

TEST(PicturePlacement, AspectRulesCentreAndEvenSizes) {
    struct Case {
        float aspect;
        int sw, sh, pw, ph;
        AVRational sar;
        TSurfaceRect want;
    } cases[] = {
        // Square pixels at their own ratio, bars left and right.
        {0.0f, 640, 480, 352, 288, {1, 1}, {27, 0, 586, 480}},
        // Wider than the surface: bars above and below.
        {0.0f, 640, 480, 1280, 720, {0, 1}, {0, 60, 640, 360}},
        // A forced 16:9 on a 4:3 picture.
        {16.0f / 9.0f, 640, 480, 352, 288, {1, 1}, {0, 60, 640, 360}},
        // Negative: the whole surface.
        {-1.0f, 640, 480, 352, 288, {1, 1}, {0, 0, 640, 480}},
        // PAL 4:3 with its sample aspect 12/11 (704 × 576 × 12/11 ≈ 4:3).
        {0.0f, 800, 600, 704, 576, {12, 11}, {0, 0, 800, 600}},
    };
    for (const Case& c : cases) {
        const TSurfaceRect r = PlacePicture(c.aspect, c.sw, c.sh, c.pw, c.ph, c.sar);
        EXPECT_EQ(r.x, c.want.x) << c.pw << "x" << c.ph << " in " << c.sw << "x" << c.sh;
        EXPECT_EQ(r.y, c.want.y);
        EXPECT_EQ(r.width, c.want.width);
        EXPECT_EQ(r.height, c.want.height);
        EXPECT_EQ(r.width % 2, 0);
        EXPECT_EQ(r.height % 2, 0);
    }
}

TEST(SubtitlePalette, Bt601LimitedRangeKeepsFieldsApart) {
    // Packed as alpha, Y, U, V from the top byte down; the alpha is kept.
    EXPECT_EQ(PlayerRgbaToYuva(0xFFFFFF00u), 0xFFD21092u); // yellow: Y 210, U 16, V 146
    EXPECT_EQ(PlayerRgbaToYuva(0x80FFFFFFu), 0x80EB8080u); // white: Y 235, U = V = 128
    EXPECT_EQ(PlayerRgbaToYuva(0x00000000u), 0x00108080u); // black: Y 16
}

TEST(SnapshotNaming, SmallestFreeNumberAndTypes) {
    const auto dir = std::filesystem::temp_directory_path() / "kd_snapshot_naming";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string base = SnapshotBaseName("/videos/dv/trip.mpg");
    EXPECT_EQ(base, "trip");
    EXPECT_EQ(NextSnapshotPath(dir.string(), base, TSnapshotType::Jpg),
              (dir / "trip_1.jpg").string());
    std::ofstream(dir / "trip_1.jpg") << "x";
    std::ofstream(dir / "trip_3.jpg") << "x";
    std::ofstream(dir / "trip_2.png") << "x"; // another type does not take the number
    EXPECT_EQ(NextSnapshotPath(dir.string(), base, TSnapshotType::Jpg),
              (dir / "trip_2.jpg").string());
    EXPECT_EQ(NextSnapshotPath(dir.string(), base, TSnapshotType::Png),
              (dir / "trip_1.png").string());

    TSnapshotType t;
    EXPECT_TRUE(SnapshotTypeFromName("GIF", t));
    EXPECT_EQ(t, TSnapshotType::Gif);
    EXPECT_FALSE(SnapshotTypeFromName("TIFF", t));
    EXPECT_FALSE(SnapshotTypeFromName("bmp", t)); // the settings values are upper case
    EXPECT_TRUE(SnapshotTypeFromPath("/x/a.JPEG", t));
    EXPECT_EQ(t, TSnapshotType::Jpg);
    EXPECT_FALSE(SnapshotTypeFromPath("/x/a.tif", t));

    TBitmap empty;
    std::string error;
    EXPECT_FALSE(WriteSnapshot(empty, (dir / "none.bmp").string(), TSnapshotType::Bmp, &error));
    EXPECT_FALSE(std::filesystem::exists(dir / "none.bmp"));
    std::filesystem::remove_all(dir);
}
