#pragma once

// A folder of the test's own for the command-line tests: sources under src/, outputs under out/,
// and the program's home and settings folder pointed into it (the child inherits them).

#include "fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace clitest {

class TCliDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("kd_cli_" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(dir_ / "src");
        std::filesystem::create_directories(dir_ / "home");
        setenv("HOME", (dir_ / "home").c_str(), 1);
        setenv("KALEONDAT_CONFIG_DIR", (dir_ / "config").c_str(), 1);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    // A copy of a fixture under `name` in src/.
    std::string Src(fixtures::Fixture which, const std::string& name) const {
        const std::filesystem::path to = dir_ / "src" / name;
        std::filesystem::copy_file(fixtures::Path(which), to,
                                   std::filesystem::copy_options::overwrite_existing);
        return to.string();
    }
    std::string Out(const std::string& name) const { return (dir_ / "out" / name).string(); }
    std::string OutDir() const { return (dir_ / "out").string(); }

    std::filesystem::path dir_;
};

} // namespace clitest
