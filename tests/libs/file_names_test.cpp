#include "file_names.h"

#include <gtest/gtest.h>

TEST(FileNames, LibraryNamesAndBack) {
    struct Row {
        const char* name;
        bool needs;
        const char* library;
    };
    const Row rows[] = {
        {"/home/u/Video_Directory/a.DAT", false, "/home/u/Video_Directory/a.DAT"},
        {"/home/u/视频/测试.DAT", false, "/home/u/视频/测试.DAT"},
        {"relative/clip.avi", false, "relative/clip.avi"},
        // URLs of the schemes we pass through are never rewritten.
        {"http://example.invalid/a.mp4", false, "http://example.invalid/a.mp4"},
        {"pipe:0", false, "pipe:0"},
        // A name that the library would take for an unknown protocol opens as a file.
        {"a:b.avi", true, "file:a:b.avi"},
        {"HTTP:x.avi", true, "file:HTTP:x.avi"},
        // A name stored by an older list keeps opening.
        {"unicode:utf8:/tmp/测试.DAT", true, "/tmp/测试.DAT"},
        // Exactly the prefix is not a converted name; it is an unknown scheme like any other.
        {"unicode:utf8:", false, "unicode:utf8:"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(NeedsUnicodeName(r.name), r.needs) << r.name;
        EXPECT_EQ(ToLibraryFileName(r.name), r.library) << r.name;
    }
    EXPECT_EQ(FromLibraryFileName("file:a:b.avi"), "a:b.avi");
    EXPECT_EQ(FromLibraryFileName("unicode:utf8:/tmp/测试.DAT"), "/tmp/测试.DAT");
    EXPECT_EQ(FromLibraryFileName("unicode:utf8:"), "unicode:utf8:");
    EXPECT_EQ(FromLibraryFileName("/tmp/测试.DAT"), "/tmp/测试.DAT");
}
