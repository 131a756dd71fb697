// Replays, in the ordinary build, the inputs that once made a fuzz target fail (corpus/<target>/)
// and the fuzzers' seeds, through the same functions the fuzzers drive. Under the sanitizer
// build a fault that comes back is a sanitizer report; where an input has a "<name>.expected"
// file, the target's description of the input must be exactly that text.

#include "fuzz_targets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct TTarget {
    const char* name;
    std::string (*run)(const uint8_t*, size_t);
};

void PrintTo(const TTarget& t, std::ostream* os) {
    *os << t.name;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string WithoutFinalLineEnds(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

std::vector<fs::path> Inputs(const std::string& target) {
    std::vector<fs::path> inputs;
    for (const fs::path& folder :
         {fs::path(KD_CORPUS_DIR) / target, fs::path(KD_SOURCE_DIR) / "fuzz" / "seeds" / target}) {
        std::error_code ec;
        for (const fs::directory_entry& e : fs::directory_iterator(folder, ec))
            if (e.is_regular_file() && e.path().extension() != ".expected")
                inputs.push_back(e.path());
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

class FuzzRegression : public ::testing::TestWithParam<TTarget> {};

TEST_P(FuzzRegression, EveryKeptInputGivesItsDescription) {
    const TTarget& t = GetParam();
    const std::vector<fs::path> inputs = Inputs(t.name);
    if (inputs.empty())
        GTEST_SKIP() << "no kept inputs for " << t.name;
    int checked = 0;
    for (const fs::path& input : inputs) {
        SCOPED_TRACE(input.string());
        const std::string bytes = ReadFile(input);
        const std::string said =
            t.run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        fs::path expected = input;
        expected += ".expected";
        if (fs::exists(expected)) {
            // Line ends at the very end are not compared: an editor may add or drop one.
            EXPECT_EQ(WithoutFinalLineEnds(said), WithoutFinalLineEnds(ReadFile(expected)));
            ++checked;
        }
    }
    RecordProperty("inputs", static_cast<int>(inputs.size()));
    RecordProperty("checked", checked);
}

INSTANTIATE_TEST_SUITE_P(, FuzzRegression,
                         ::testing::Values(TTarget{"task_option_text", &kdfuzz::TaskOptionText},
                                           TTarget{"preset_text", &kdfuzz::PresetText},
                                           TTarget{"ini_file", &kdfuzz::IniFile},
                                           TTarget{"probe_memory", &kdfuzz::ProbeMemory}),
                         [](const ::testing::TestParamInfo<TTarget>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
