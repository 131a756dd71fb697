// The item lists of the option window, shared between preset rows. The texts are data keys:
// the option assembly matches them whole, so case, spaces and full-width punctuation matter.
// The list tests check lengths and spot texts.

#include "preset_lists.h"

#include <array>

namespace {

// Video encoder lists; the same encoder text recurs across lists, so each spelling must be
// identical wherever it appears. This one has seven items and is the only one of the first four to
// include the Mjpeg entry.
constexpr std::string_view kVE1[] = {
    "Divx 5 视频压缩器", "MPEG4 视频压缩器", "XviD 视频压缩器1",       "XviD 视频压缩器2",
    "Divx 视频压缩器",   "Mjpeg 视频压缩器", "H264/AVC高清视频压缩器",
};
// Here "MPEG4视频压缩器" has no space before 视频, unlike kVE1's "MPEG4 视频压缩器". A whole-text match treats
// the two spellings as different items.
constexpr std::string_view kVE2[] = {
    "MPEG4视频压缩器",  "Divx 5 视频压缩器",      "XviD 视频压缩器1",
    "XviD 视频压缩器2", "H264/AVC高清视频压缩器",
};
// The same five items as kVE2 in another order; position matters because a selection is an index
// into the list.
constexpr std::string_view kVE3[] = {
    "MPEG4视频压缩器",        "XviD 视频压缩器1",  "XviD 视频压缩器2",
    "H264/AVC高清视频压缩器", "Divx 5 视频压缩器",
};
constexpr std::string_view kVE4[] = {
    "MPEG4视频压缩器",   "XviD 视频压缩器1",       "XviD 视频压缩器2",
    "Divx 5 视频压缩器", "H264/AVC高清视频压缩器",
};
// Single-item lists such as this leave the user exactly one choice in the column.
constexpr std::string_view kVE5[] = {
    "FLASH格式视频压缩器",
};
constexpr std::string_view kVE6[] = {
    "FLV格式视频压缩器",
};
constexpr std::string_view kVE7[] = {
    "RM视频压缩器1",
    "RM视频压缩器2",
};
constexpr std::string_view kVE8[] = {
    "QuickTime视频压缩器",
};
constexpr std::string_view kVE9[] = {
    "MPEG视频压缩器",
};
// The disc encoder lists hold a PAL item at position 0 and the matching NTSC item at position 1.
constexpr std::string_view kVE10[] = {
    "PAL_DVD视频压缩器",
    "NTSC_DVD视频压缩器",
};
constexpr std::string_view kVE11[] = {
    "PAL_SVCD视频压缩器",
    "NTSC_SVCD视频压缩器",
};
constexpr std::string_view kVE12[] = {
    "PAL_VCD视频压缩器",
    "NTSC_VCD视频压缩器",
};
constexpr std::string_view kVE13[] = {
    "WMV视频压缩器",
};
constexpr std::string_view kVE14[] = {
    "ASF视频压缩器",
};
constexpr std::string_view kVE15[] = {
    "Mjpeg 视频压缩器",
};
// kVE1's items without the Mjpeg entry, in the same order.
constexpr std::string_view kVE16[] = {
    "Divx 5 视频压缩器", "MPEG4 视频压缩器", "XviD 视频压缩器1",
    "XviD 视频压缩器2",  "Divx 视频压缩器",  "H264/AVC高清视频压缩器",
};
// kVE16's six items with the H264/AVC entry moved to the front.
constexpr std::string_view kVE17[] = {
    "H264/AVC高清视频压缩器", "Divx 5 视频压缩器", "MPEG4 视频压缩器",
    "XviD 视频压缩器1",       "XviD 视频压缩器2",  "Divx 视频压缩器",
};
// kVE2's five items with the first two swapped, so Divx 5 comes first.
constexpr std::string_view kVE18[] = {
    "Divx 5 视频压缩器", "MPEG4视频压缩器",        "XviD 视频压缩器1",
    "XviD 视频压缩器2",  "H264/AVC高清视频压缩器",
};
// kVE17 followed by the Mjpeg entry, seven items in all.
constexpr std::string_view kVE19[] = {
    "H264/AVC高清视频压缩器", "Divx 5 视频压缩器", "MPEG4 视频压缩器", "XviD 视频压缩器1",
    "XviD 视频压缩器2",       "Divx 视频压缩器",   "Mjpeg 视频压缩器",
};
// This one text stands in the video encoder column for formats that offer no video encoder.
constexpr std::string_view kVE20[] = {
    "该格式无视频",
};
constexpr std::string_view kVE21[] = {
    "VOB视频压缩器",
};
// kVE4's items with the last entry replaced by the H263 item.
constexpr std::string_view kVE22[] = {
    "MPEG4视频压缩器",   "XviD 视频压缩器1",   "XviD 视频压缩器2",
    "Divx 5 视频压缩器", "H263高清视频压缩器",
};
// Each video bitrate item begins with its rate in kbps and ends with a quality note in
// full-width-free ASCII brackets. The same rate can carry a different note in another list, for
// example 528 kbps is 中等质量 here and 低质量 in kVB6, so the note is part of the key.
constexpr std::string_view kVB1[] = {
    "128 kbps(超低质量)",  "288 kbps(低质量)",    "528 kbps(中等质量)",  "816 kbps(高质量)",
    "1200 kbps(很高质量)", "1600 kbps(极高质量)", "1800 kbps(极高质量)", "2000 kbps(极高质量)",
};
constexpr std::string_view kVB2[] = {
    "216 kbps(超低质量)", "384 kbps(低质量)",    "512 kbps(中等质量)",
    "768 kbps(高质量)",   "1500 kbps(很高质量)",
};
constexpr std::string_view kVB3[] = {
    "216 kbps(超低质量)",  "384 kbps(低质量)",    "512 kbps(中等质量)",  "768 kbps(高质量)",
    "1000 kbps(很高质量)", "1200 kbps(很高质量)", "1400 kbps(很高质量)", "1500 kbps(很高质量)",
    "1600 kbps(极高质量)", "1800 kbps(极高质量)", "2000 kbps(极高质量)", "2500 kbps(极高质量)",
};
// Items up to 1500 kbps have a space before the bracket, while the 1800 and 2000 items have none.
// kVB5, kVB8, kVB9, kVB11 and kVB15 mix the two spellings in the same way, and a match must use
// each text exactly as written.
constexpr std::string_view kVB4[] = {
    "192 kbps (超低质量)",  "384 kbps (低质量)",    "600 kbps (中等质量)",
    "768 kbps (高质量)",    "1000 kbps (很高质量)", "1200 kbps (很高质量)",
    "1500 kbps (很高质量)", "1800 kbps(极高质量)",  "2000 kbps(极高质量)",
};
constexpr std::string_view kVB5[] = {
    "192 kbps (超低质量)",  "384 kbps (低质量)",   "528 kbps (中等质量)",  "600 kbps (中等质量)",
    "768 kbps (高质量)",    "816 kbps (高质量)",   "1000 kbps (很高质量)", "1200 kbps (很高质量)",
    "1500 kbps (很高质量)", "1800 kbps(极高质量)", "2000 kbps(极高质量)",
};
// The longest video bitrate list: 15 items from 128 to 9000 kbps, with lower notes than kVB1 gives
// the same rates.
constexpr std::string_view kVB6[] = {
    "128 kbps(超低质量)",  "288 kbps(低质量)",    "528 kbps(低质量)",    "816 kbps(低质量)",
    "1200 kbps(一般质量)", "1600 kbps(一般质量)", "1800 kbps(一般质量)", "2000 kbps(中等质量)",
    "3000 kbps(高质量)",   "4000 kbps(高质量)",   "5000 kbps(极高质量)", "6000 kbps(极高质量)",
    "7000 kbps(极高质量)", "8000 kbps(极高质量)", "9000 kbps(极高质量)",
};
constexpr std::string_view kVB7[] = {
    "128 kbps(超低质量)",  "288 kbps(低质量)",    "528 kbps(中等质量)",  "816 kbps(高质量)",
    "1000 kbps(高质量)",   "1200 kbps(很高质量)", "1600 kbps(极高质量)", "1800 kbps(极高质量)",
    "2000 kbps(极高质量)", "2500 kbps(极高质量)", "3000 kbps(极高质量)",
};
constexpr std::string_view kVB8[] = {
    "192 kbps (超低质量)",  "384 kbps (低质量)",   "528 kbps (中等质量)",  "600 kbps (中等质量)",
    "768 kbps (高质量)",    "816 kbps (高质量)",   "1000 kbps (很高质量)", "1200 kbps (很高质量)",
    "1500 kbps (很高质量)", "1800 kbps(极高质量)", "2000 kbps(极高质量)",  "2500 kbps(极高质量)",
    "3000 kbps(极高质量)",
};
constexpr std::string_view kVB9[] = {
    "768 kbps (高质量)",    "816 kbps (高质量)",   "1000 kbps (很高质量)", "1200 kbps (很高质量)",
    "1500 kbps (很高质量)", "1800 kbps(极高质量)", "2000 kbps(极高质量)",  "2500 kbps(极高质量)",
    "3000 kbps(极高质量)",  "3500 kbps(极高质量)",
};
constexpr std::string_view kVB10[] = {
    "128 kbps(超低质量)",  "288 kbps(低质量)",    "528 kbps(中等质量)",  "816 kbps(高质量)",
    "1200 kbps(很高质量)", "1600 kbps(极高质量)", "1800 kbps(极高质量)", "2000 kbps(极高质量)",
    "2500 kbps(极高质量)", "3000 kbps(极高质量)",
};
constexpr std::string_view kVB11[] = {
    "192 kbps (超低质量)",  "384 kbps (低质量)",   "528 kbps (中等质量)",  "600 kbps (中等质量)",
    "768 kbps (高质量)",    "816 kbps (高质量)",   "1000 kbps (很高质量)", "1200 kbps (很高质量)",
    "1500 kbps (很高质量)", "1800 kbps(极高质量)", "2000 kbps(极高质量)",  "2500 kbps(极高质量)",
    "3000 kbps(极高质量)",  "3500 kbps(极高质量)",
};
constexpr std::string_view kVB12[] = {
    "128 kbps(超低质量)",  "288 kbps(低质量)",    "528 kbps(中等质量)",  "816 kbps(高质量)",
    "1000 kbps(高质量)",   "1200 kbps(很高质量)", "1600 kbps(极高质量)", "1800 kbps(极高质量)",
    "2000 kbps(极高质量)", "2500 kbps(极高质量)", "3000 kbps(极高质量)", "3500 kbps(极高质量)",
    "4000 kbps(极高质量)",
};
// A one-item list of the text "无". The same text forms kVS9, kVR6 and kSM2, filling each column
// when the format has nothing to choose there.
constexpr std::string_view kVB13[] = {
    "无",
};
constexpr std::string_view kVB14[] = {
    "128 kbps(超低质量)",  "288 kbps(低质量)",    "528 kbps(中等质量)",
    "816 kbps(高质量)",    "1000 kbps(高质量)",   "1200 kbps(很高质量)",
    "1600 kbps(极高质量)", "1800 kbps(极高质量)", "2000 kbps(极高质量)",
};
constexpr std::string_view kVB15[] = {
    "192 kbps (超低质量)",  "384 kbps (低质量)",    "600 kbps (中等质量)",  "768 kbps (高质量)",
    "1000 kbps (很高质量)", "1200 kbps (很高质量)", "1500 kbps (很高质量)", "1800 kbps(极高质量)",
    "2000 kbps(极高质量)",  "2500 kbps(极高质量)",  "3000 kbps(极高质量)",
};
constexpr std::string_view kVB16[] = {
    "216 kbps(超低质量)", "384 kbps(低质量)",    "512 kbps(中等质量)",  "768 kbps(高质量)",
    "1200 kbps(高质量)",  "1500 kbps(很高质量)", "1800 kbps(很高质量)",
};
// Bare rates from 8 to 384 kbps without a quality note, 15 items.
constexpr std::string_view kVB17[] = {
    "8 kbps",  "16 kbps",  "24 kbps",  "32 kbps",  "48 kbps",  "56 kbps",  "64 kbps",  "80 kbps",
    "96 kbps", "128 kbps", "160 kbps", "192 kbps", "256 kbps", "320 kbps", "384 kbps",
};
// Frame sizes are written as width*height with an ASCII asterisk. Some lists start with the
// "保持原分辨率" text instead of a size, which then takes position 0.
constexpr std::string_view kVS1[] = {
    "保持原分辨率", "176*144", "240*176", "320*240", "352*240", "352*288", "384*288", "480*480",
    "480*576",      "640*368", "640*480", "704*480", "704*576", "720*480", "720*576", "1280*720",
};
// These items carry a note after the size; the 480*272 and 720*480 items have two spaces before
// the note, which must be kept for a whole-text match.
constexpr std::string_view kVS2[] = {
    "320*240 (PSP所有固件版本适用)",
    "368*208 (PSP 2.0或更高固件版本适用)",
    "480*272  (PSP 3.03或更高固件版本适用)",
    "720*480  (PSP 3.4或更高固件版本适用)",
};
constexpr std::string_view kVS3[] = {
    "320*240 (PSP所有固件版本适用)",
    "368*208 (PSP 2.0或更高固件版本适用)",
    "480*272  (PSP 3.03或更高固件版本适用)",
    "640*480  (PSP 3.03或更高固件版本适用)",
    "720*480  (标清SD格式)",
    "1280*720  (高清晰HD格式)",
    "1920*1080  (高清晰HD格式)",
};
// Not in ascending order: 176*144 comes before 160*120, as in kVS11. Positions follow the order
// written here.
constexpr std::string_view kVS4[] = {
    "128*96", "176*144", "160*120", "320*240", "352*288", "368*208", "640*480",
};
constexpr std::string_view kVS5[] = {
    "保持原分辨率", "176*144",   "240*176",   "320*240",   "352*240",   "352*288",   "384*288",
    "480*480",      "480*576",   "640*368",   "640*480",   "704*480",   "704*576",   "720*480",
    "720*576",      "1024*768",  "1280*720",  "1280*1024", "1600*1024", "1600*1200", "1920*1080",
    "1920*1200",    "1920*1600", "2048*1536", "2560*1600",
};
// Starts at 1024*768 after the keep text and runs up to 4096*3112, 13 items in all.
constexpr std::string_view kVS6[] = {
    "保持原分辨率", "1024*768",  "1280*720",  "1280*1024", "1600*1024", "1600*1200", "1920*1080",
    "1920*1200",    "1920*1600", "2048*1536", "2560*1600", "3656*2664", "4096*3112",
};
constexpr std::string_view kVS7[] = {
    "保持原分辨率", "640*480",   "704*480",   "704*576",   "720*480",   "720*576",
    "1024*768",     "1280*720",  "1280*1024", "1600*1024", "1600*1200", "1920*1080",
    "1920*1200",    "1920*1600", "2048*1536", "2560*1600",
};
constexpr std::string_view kVS8[] = {
    "保持原分辨率", "1024*768",  "1280*720",  "1280*1024", "1600*1024", "1600*1200",
    "1920*1080",    "1920*1200", "1920*1600", "2048*1536", "2560*1600",
};
constexpr std::string_view kVS9[] = {
    "无",
};
constexpr std::string_view kVS10[] = {
    "保持原分辨率", "176*144", "240*176", "320*240",  "352*240",   "352*288",
    "384*288",      "480*480", "480*576", "640*368",  "640*480",   "704*480",
    "704*576",      "720*480", "720*576", "1280*720", "1920*1080",
};
constexpr std::string_view kVS11[] = {
    "保持原分辨率", "128*96",    "176*144",   "160*120",   "320*240",   "352*288",   "368*208",
    "480*320",      "480*368",   "512*384",   "640*480",   "704*480",   "704*576",   "720*480",
    "720*576",      "1024*768",  "1280*720",  "1280*1024", "1600*1024", "1600*1200", "1920*1080",
    "1920*1200",    "1920*1600", "2048*1536", "2560*1600",
};
// Five sizes with no keep text, so a size must always be chosen.
constexpr std::string_view kVS12[] = {
    "640*480", "720*480", "720*576", "960*540", "1280*720",
};
constexpr std::string_view kVS13[] = {
    "112*96",  "128*96",  "160*112", "160*120", "176*144", "192*144",
    "208*176", "220*176", "320*208", "320*224", "320*240",
};
// Frame rates with two decimals, 12 items with the "保持原帧速率" text at position 0. kVR5 is the same
// list without 29.97.
constexpr std::string_view kVR1[] = {
    "保持原帧速率", "10.00", "13.00", "15.00", "18.00", "20.00",
    "23.00",        "23.97", "24.00", "25.00", "29.97", "30.00",
};
constexpr std::string_view kVR2[] = {
    "15.00",
    "23.98",
    "29.97",
};
// Holds both 23.97 and 23.98 as separate items.
constexpr std::string_view kVR3[] = {
    "20.00", "23.97", "23.98", "24.00", "25.00", "29.97", "30.00",
};
// Whole rates here have no decimals ("25", not "25.00"), and kVR8 is the same. kVR7 mixes "25"
// with two-decimal items.
constexpr std::string_view kVR4[] = {
    "10", "12", "15", "20", "23.98", "24", "25", "29.97", "30",
};
constexpr std::string_view kVR5[] = {
    "保持原帧速率", "10.00", "13.00", "15.00", "18.00", "20.00",
    "23.00",        "23.97", "24.00", "25.00", "30.00",
};
constexpr std::string_view kVR6[] = {
    "无",
};
constexpr std::string_view kVR7[] = {
    "15.00", "23.98", "25", "29.97", "30.00",
};
constexpr std::string_view kVR8[] = {
    "1", "2", "3", "5", "10", "12", "15",
};
// Four audio encoders. kVE4-style reorderings follow: kAE4 puts the AAC item first, kAE5 puts the
// MP2 item before these four, and kAE19 puts the VOB item before them.
constexpr std::string_view kAE1[] = {
    "MP3音频编码器",
    "Flac音频编码器",
    "AAC音频编码器",
    "AC3音频编码器",
};
constexpr std::string_view kAE2[] = {
    "AAC音频编码器",
};
// The one automatic choice; kAB4 and kAR6 are the matching single automatic texts for bitrate and
// sample rate.
constexpr std::string_view kAE3[] = {
    "自动音频编码器",
};
constexpr std::string_view kAE4[] = {
    "AAC音频编码器",
    "MP3音频编码器",
    "Flac音频编码器",
    "AC3音频编码器",
};
constexpr std::string_view kAE5[] = {
    "MP2音频编码器", "MP3音频编码器", "Flac音频编码器", "AAC音频编码器", "AC3音频编码器",
};
constexpr std::string_view kAE6[] = {
    "WMV音频编码器",
};
constexpr std::string_view kAE7[] = {
    "ASF音频编码器1",
    "ASF音频编码器2",
};
constexpr std::string_view kAE8[] = {
    "MP3音频编码器",
};
constexpr std::string_view kAE9[] = {
    "AAC音频编码器",
    "MP3音频编码器",
};
constexpr std::string_view kAE10[] = {
    "WMA音频编码器",
};
constexpr std::string_view kAE11[] = {
    "WAVE音频编码器",
};
constexpr std::string_view kAE12[] = {
    "AC3音频编码器",
};
constexpr std::string_view kAE13[] = {
    "OGG音频编码器",
};
constexpr std::string_view kAE14[] = {
    "MP2音频编码器",
};
constexpr std::string_view kAE15[] = {
    "Flac音频编码器",
};
constexpr std::string_view kAE16[] = {
    "RM音频编码器",
};
constexpr std::string_view kAE17[] = {
    "AMR音频编码器",
};
constexpr std::string_view kAE18[] = {
    "AWB音频编码器",
};
constexpr std::string_view kAE19[] = {
    "VOB音频编码器", "MP3音频编码器", "Flac音频编码器", "AAC音频编码器", "AC3音频编码器",
};
// Audio bitrates are bare numbers with no unit: 17 items from 16 to 320.
constexpr std::string_view kAB1[] = {
    "16",  "24",  "32",  "40",  "48",  "56",  "64",  "80",  "96",
    "112", "128", "144", "160", "192", "224", "256", "320",
};
constexpr std::string_view kAB2[] = {
    "64",
    "96",
    "128",
};
constexpr std::string_view kAB3[] = {
    "64", "96", "128", "144", "160", "192", "224", "256", "320",
};
constexpr std::string_view kAB4[] = {
    "自动音频比特率",
};
// Decimal items such as "4.75" and "5.9"; the texts are kept exactly, including the missing second
// decimal in "5.9" and "7.4".
constexpr std::string_view kAB5[] = {
    "4.75", "5.15", "5.9", "6.7", "7.4", "7.95", "10.2", "12.2",
};
constexpr std::string_view kAB6[] = {
    "5", "6", "7", "8", "10", "12",
};
// Sample rates as decimal integers; kAR2 and kAR9 offer a single rate each.
constexpr std::string_view kAR1[] = {
    "11025", "16000", "22050", "32000", "44100", "48000",
};
constexpr std::string_view kAR2[] = {
    "24000",
};
constexpr std::string_view kAR3[] = {
    "24000",
    "32000",
    "44100",
    "48000",
};
constexpr std::string_view kAR4[] = {
    "44100",
    "48000",
};
constexpr std::string_view kAR5[] = {
    "11025",
    "22050",
    "44100",
};
constexpr std::string_view kAR6[] = {
    "自动音频采样率",
};
constexpr std::string_view kAR7[] = {
    "11025",
    "22050",
    "44100",
    "48000",
};
constexpr std::string_view kAR8[] = {
    "11025", "22050", "32000", "44100", "48000",
};
constexpr std::string_view kAR9[] = {
    "8000",
};
// Two scale modes, the 4:3 item at position 0 and the 16:9 item at position 1.
constexpr std::string_view kSM1[] = {
    "普通视频4:3模式",
    "宽屏视频16:9模式",
};
constexpr std::string_view kSM2[] = {
    "无",
};
// 28 volume steps: "无声音" at position 0, nine reductions, "音量保持不变" at position 10, nine 10%
// increases, then multiples up to 7倍 at position 27.
constexpr std::string_view kVOL[] = {
    "无声音",      "音量降低90%", "音量降低80%", "音量降低70%",   "音量降低60%",  "音量降低50%",
    "音量降低40%", "音量降低30%", "音量降低20%", "音量降低10%",   "音量保持不变", "音量增加10%",
    "音量增加20%", "音量增加30%", "音量增加40%", "音量增加50%",   "音量增加60%",  "音量增加70%",
    "音量增加80%", "音量增加90%", "音量增加1倍", "音量增加1.5倍", "音量增加2倍",  "音量增加3倍",
    "音量增加4倍", "音量增加5倍", "音量增加6倍", "音量增加7倍",
};
// Two channel choices, 立体声 first; kCH2 offers only 单声道.
constexpr std::string_view kCH1[] = {
    "立体声",
    "单声道",
};
constexpr std::string_view kCH2[] = {
    "单声道",
};

// One row per list: its id, a name text spelled as the id, the option column its items fill, and
// the items, 99 rows. PresetItemList indexes this array by the id's value, so the rows must stay
// in the order of TPresetListId. The std::array size rejects extra rows at compile time.
constexpr std::array<TPresetItemList, kPresetItemListCount> kLists = {{
    {TPresetListId::VE1, "VE1", ocVideoEncoders, kVE1},
    {TPresetListId::VE2, "VE2", ocVideoEncoders, kVE2},
    {TPresetListId::VE3, "VE3", ocVideoEncoders, kVE3},
    {TPresetListId::VE4, "VE4", ocVideoEncoders, kVE4},
    {TPresetListId::VE5, "VE5", ocVideoEncoders, kVE5},
    {TPresetListId::VE6, "VE6", ocVideoEncoders, kVE6},
    {TPresetListId::VE7, "VE7", ocVideoEncoders, kVE7},
    {TPresetListId::VE8, "VE8", ocVideoEncoders, kVE8},
    {TPresetListId::VE9, "VE9", ocVideoEncoders, kVE9},
    {TPresetListId::VE10, "VE10", ocVideoEncoders, kVE10},
    {TPresetListId::VE11, "VE11", ocVideoEncoders, kVE11},
    {TPresetListId::VE12, "VE12", ocVideoEncoders, kVE12},
    {TPresetListId::VE13, "VE13", ocVideoEncoders, kVE13},
    {TPresetListId::VE14, "VE14", ocVideoEncoders, kVE14},
    {TPresetListId::VE15, "VE15", ocVideoEncoders, kVE15},
    {TPresetListId::VE16, "VE16", ocVideoEncoders, kVE16},
    {TPresetListId::VE17, "VE17", ocVideoEncoders, kVE17},
    {TPresetListId::VE18, "VE18", ocVideoEncoders, kVE18},
    {TPresetListId::VE19, "VE19", ocVideoEncoders, kVE19},
    {TPresetListId::VE20, "VE20", ocVideoEncoders, kVE20},
    {TPresetListId::VE21, "VE21", ocVideoEncoders, kVE21},
    {TPresetListId::VE22, "VE22", ocVideoEncoders, kVE22},
    {TPresetListId::VB1, "VB1", ocVideoBitrates, kVB1},
    {TPresetListId::VB2, "VB2", ocVideoBitrates, kVB2},
    {TPresetListId::VB3, "VB3", ocVideoBitrates, kVB3},
    {TPresetListId::VB4, "VB4", ocVideoBitrates, kVB4},
    {TPresetListId::VB5, "VB5", ocVideoBitrates, kVB5},
    {TPresetListId::VB6, "VB6", ocVideoBitrates, kVB6},
    {TPresetListId::VB7, "VB7", ocVideoBitrates, kVB7},
    {TPresetListId::VB8, "VB8", ocVideoBitrates, kVB8},
    {TPresetListId::VB9, "VB9", ocVideoBitrates, kVB9},
    {TPresetListId::VB10, "VB10", ocVideoBitrates, kVB10},
    {TPresetListId::VB11, "VB11", ocVideoBitrates, kVB11},
    {TPresetListId::VB12, "VB12", ocVideoBitrates, kVB12},
    {TPresetListId::VB13, "VB13", ocVideoBitrates, kVB13},
    {TPresetListId::VB14, "VB14", ocVideoBitrates, kVB14},
    {TPresetListId::VB15, "VB15", ocVideoBitrates, kVB15},
    {TPresetListId::VB16, "VB16", ocVideoBitrates, kVB16},
    {TPresetListId::VB17, "VB17", ocVideoBitrates, kVB17},
    {TPresetListId::VS1, "VS1", ocFrameSizes, kVS1},
    {TPresetListId::VS2, "VS2", ocFrameSizes, kVS2},
    {TPresetListId::VS3, "VS3", ocFrameSizes, kVS3},
    {TPresetListId::VS4, "VS4", ocFrameSizes, kVS4},
    {TPresetListId::VS5, "VS5", ocFrameSizes, kVS5},
    {TPresetListId::VS6, "VS6", ocFrameSizes, kVS6},
    {TPresetListId::VS7, "VS7", ocFrameSizes, kVS7},
    {TPresetListId::VS8, "VS8", ocFrameSizes, kVS8},
    {TPresetListId::VS9, "VS9", ocFrameSizes, kVS9},
    {TPresetListId::VS10, "VS10", ocFrameSizes, kVS10},
    {TPresetListId::VS11, "VS11", ocFrameSizes, kVS11},
    {TPresetListId::VS12, "VS12", ocFrameSizes, kVS12},
    {TPresetListId::VS13, "VS13", ocFrameSizes, kVS13},
    {TPresetListId::VR1, "VR1", ocFrameRates, kVR1},
    {TPresetListId::VR2, "VR2", ocFrameRates, kVR2},
    {TPresetListId::VR3, "VR3", ocFrameRates, kVR3},
    {TPresetListId::VR4, "VR4", ocFrameRates, kVR4},
    {TPresetListId::VR5, "VR5", ocFrameRates, kVR5},
    {TPresetListId::VR6, "VR6", ocFrameRates, kVR6},
    {TPresetListId::VR7, "VR7", ocFrameRates, kVR7},
    {TPresetListId::VR8, "VR8", ocFrameRates, kVR8},
    {TPresetListId::AE1, "AE1", ocAudioEncoders, kAE1},
    {TPresetListId::AE2, "AE2", ocAudioEncoders, kAE2},
    {TPresetListId::AE3, "AE3", ocAudioEncoders, kAE3},
    {TPresetListId::AE4, "AE4", ocAudioEncoders, kAE4},
    {TPresetListId::AE5, "AE5", ocAudioEncoders, kAE5},
    {TPresetListId::AE6, "AE6", ocAudioEncoders, kAE6},
    {TPresetListId::AE7, "AE7", ocAudioEncoders, kAE7},
    {TPresetListId::AE8, "AE8", ocAudioEncoders, kAE8},
    {TPresetListId::AE9, "AE9", ocAudioEncoders, kAE9},
    {TPresetListId::AE10, "AE10", ocAudioEncoders, kAE10},
    {TPresetListId::AE11, "AE11", ocAudioEncoders, kAE11},
    {TPresetListId::AE12, "AE12", ocAudioEncoders, kAE12},
    {TPresetListId::AE13, "AE13", ocAudioEncoders, kAE13},
    {TPresetListId::AE14, "AE14", ocAudioEncoders, kAE14},
    {TPresetListId::AE15, "AE15", ocAudioEncoders, kAE15},
    {TPresetListId::AE16, "AE16", ocAudioEncoders, kAE16},
    {TPresetListId::AE17, "AE17", ocAudioEncoders, kAE17},
    {TPresetListId::AE18, "AE18", ocAudioEncoders, kAE18},
    {TPresetListId::AE19, "AE19", ocAudioEncoders, kAE19},
    {TPresetListId::AB1, "AB1", ocAudioBitrates, kAB1},
    {TPresetListId::AB2, "AB2", ocAudioBitrates, kAB2},
    {TPresetListId::AB3, "AB3", ocAudioBitrates, kAB3},
    {TPresetListId::AB4, "AB4", ocAudioBitrates, kAB4},
    {TPresetListId::AB5, "AB5", ocAudioBitrates, kAB5},
    {TPresetListId::AB6, "AB6", ocAudioBitrates, kAB6},
    {TPresetListId::AR1, "AR1", ocSampleRates, kAR1},
    {TPresetListId::AR2, "AR2", ocSampleRates, kAR2},
    {TPresetListId::AR3, "AR3", ocSampleRates, kAR3},
    {TPresetListId::AR4, "AR4", ocSampleRates, kAR4},
    {TPresetListId::AR5, "AR5", ocSampleRates, kAR5},
    {TPresetListId::AR6, "AR6", ocSampleRates, kAR6},
    {TPresetListId::AR7, "AR7", ocSampleRates, kAR7},
    {TPresetListId::AR8, "AR8", ocSampleRates, kAR8},
    {TPresetListId::AR9, "AR9", ocSampleRates, kAR9},
    {TPresetListId::SM1, "SM1", ocScaleModes, kSM1},
    {TPresetListId::SM2, "SM2", ocScaleModes, kSM2},
    {TPresetListId::VOL, "VOL", ocVolumes, kVOL},
    {TPresetListId::CH1, "CH1", ocChannels, kCH1},
    {TPresetListId::CH2, "CH2", ocChannels, kCH2},
}};

} // namespace

// A view of the constant table, valid for the whole program.
std::span<const TPresetItemList> PresetItemLists() {
    return kLists;
}

// No bounds check: id must be below kPresetItemListCount. The row returned is the one whose
// position equals the id's value.
const TPresetItemList& PresetItemList(TPresetListId id) {
    return kLists[static_cast<std::size_t>(id)];
}
