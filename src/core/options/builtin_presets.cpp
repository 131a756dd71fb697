// The built-in libx264 presets. They are written in the options that the libx264 wrapper of the
// linked libavcodec takes (its private options and the generic codec options), so that each keeps
// its old intent on today's encoder:
//  - the speed presets hand the trade-off to x264's own preset of the same name, with the
//    rate-control shape the old presets shared;
//  - "_firstpass" variants and "fastfirstpass" make a first pass cheap (effective with pass 1),
//    "slowfirstpass" runs the first pass at full quality;
//  - "default" spells out the old explicit settings; "normal", "hq" and "max" are the medium,
//    slower and placebo trade-offs;
//  - "baseline", "ipod320" and "ipod640" keep to the Baseline profile: CAVLC, no B-frames, no
//    8x8 transform, no weighted prediction; the iPod ones add their level and rate limits;
//  - "main" drops the 8x8 transform (Main profile);
//  - the lossless presets encode at quantiser 0 with the named speed.

#include "presets.h"

#include "option_values.h"

#include <algorithm>

namespace {

// The rate-control shape of the old speed presets (GOP, scene cut, I/P ratio, curve, limits).
const char* const kShape = "g=250\n"
                           "keyint_min=25\n"
                           "sc_threshold=40\n"
                           "i_qfactor=0.71\n"
                           "qcomp=0.6\n"
                           "qmin=10\n"
                           "qmax=51\n"
                           "qdiff=4\n";

const char* const kBaseline = "coder=0\n"
                              "bf=0\n"
                              "8x8dct=0\n"
                              "weightp=0\n"
                              "weightb=0\n";

std::string Speed(const std::string& x264Preset) {
    return "preset=" + x264Preset + "\n" + kShape;
}

std::vector<TBuiltinPreset> MakeTable() {
    std::vector<TBuiltinPreset> t;
    auto add = [&](const std::string& name, const std::string& text) {
        t.push_back({"libx264-" + name, text});
    };
    for (const char* speed : {"ultrafast", "superfast", "veryfast", "faster", "fast", "medium",
                              "slow", "slower", "veryslow", "placebo"}) {
        add(speed, Speed(speed));
        add(std::string(speed) + "_firstpass", Speed(speed) + "fastfirstpass=1\n");
    }
    add("fastfirstpass", Speed("medium") + "fastfirstpass=1\n");
    add("slowfirstpass", Speed("medium") + "fastfirstpass=0\n");
    add("normal", Speed("medium"));
    add("hq", Speed("slower"));
    add("max", Speed("placebo"));
    add("default", std::string("coder=1\n"
                               "deblock=0:0\n"
                               "cmp=+chroma\n"
                               "partitions=i8x8,i4x4,p8x8,b8x8\n"
                               "me_method=hex\n"
                               "subq=7\n"
                               "me_range=16\n") +
                       kShape +
                       "b_strategy=1\n"
                       "bf=3\n"
                       "refs=3\n"
                       "direct-pred=spatial\n"
                       "trellis=1\n"
                       "mixed-refs=1\n"
                       "weightb=1\n"
                       "8x8dct=1\n"
                       "fast-pskip=1\n"
                       "weightp=smart\n");
    add("baseline", kBaseline);
    add("main", "profile=main\n"
                "8x8dct=0\n");
    add("ipod320", std::string(kBaseline) + "level=13\n"
                                            "maxrate=768000\n"
                                            "bufsize=3000000\n");
    add("ipod640", std::string(kBaseline) + "level=30\n"
                                            "maxrate=10000000\n"
                                            "bufsize=10000000\n");
    for (const auto& [name, speed] : {std::pair{"lossless_ultrafast", "ultrafast"},
                                      {"lossless_fast", "fast"},
                                      {"lossless_medium", "medium"},
                                      {"lossless_slow", "slow"},
                                      {"lossless_slower", "slower"},
                                      {"lossless_max", "placebo"}})
        add(name, std::string("preset=") + speed + "\nqp=0\n");
    std::sort(t.begin(), t.end(),
              [](const TBuiltinPreset& a, const TBuiltinPreset& b) { return a.name < b.name; });
    return t;
}

} // namespace

const std::vector<TBuiltinPreset>& BuiltinPresets() {
    static const std::vector<TBuiltinPreset> table = MakeTable();
    return table;
}

const TBuiltinPreset* FindBuiltinPreset(const std::string& name) {
    const std::string wanted = options::Lower(name);
    for (const TBuiltinPreset& p : BuiltinPresets()) {
        if (p.name == wanted)
            return &p;
    }
    return nullptr;
}
