// The CPUs a task's codecs may use: the cgroup quota read from a made-up hierarchy (v2 and v1,
// a quota on an ancestor, none at all), and an explicit limit lowering what the process counts.

#include "codec_threads.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {

class CgroupQuotaTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("kd_cgroup_" + std::to_string(std::random_device{}()));
        fs::create_directories(root_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    void Write(const std::string& relative, const std::string& text) {
        fs::create_directories((root_ / relative).parent_path());
        std::ofstream(root_ / relative) << text;
    }
    int Quota(const std::string& procCgroup) { return CgroupCpuQuota(procCgroup, root_.string()); }
    fs::path root_;
};

TEST_F(CgroupQuotaTest, QuotasOfBothHierarchiesInWholeCpus) {
    Write("slurm/job_7/cpu.max", "max 100000\n");
    EXPECT_EQ(Quota("0::/slurm/job_7\n"), 0) << "no quota";
    Write("slurm/job_7/cpu.max", "200000 100000\n");
    EXPECT_EQ(Quota("0::/slurm/job_7\n"), 2);
    Write("slurm/job_7/cpu.max", "150000 100000\n");
    EXPECT_EQ(Quota("0::/slurm/job_7\n"), 2) << "a part of a CPU still runs a thread";
    Write("slurm/job_7/cpu.max", "50000 100000\n");
    EXPECT_EQ(Quota("0::/slurm/job_7\n"), 1);

    // A quota set on a parent group holds for every group below it.
    Write("kubepods/cpu.max", "300000 100000\n");
    Write("kubepods/pod1/ctr/cpu.max", "max 100000\n");
    EXPECT_EQ(Quota("0::/kubepods/pod1/ctr\n"), 3);

    // v1: the cpu controller's quota and period; -1 is no quota.
    Write("cpu,cpuacct/docker/abc/cpu.cfs_quota_us", "400000\n");
    Write("cpu,cpuacct/docker/abc/cpu.cfs_period_us", "100000\n");
    EXPECT_EQ(Quota("12:memory:/docker/abc\n4:cpu,cpuacct:/docker/abc\n"), 4);
    Write("cpu,cpuacct/docker/abc/cpu.cfs_quota_us", "-1\n");
    EXPECT_EQ(Quota("4:cpu,cpuacct:/docker/abc\n"), 0);

    EXPECT_EQ(Quota(""), 0) << "no cgroup file (not Linux, or no /proc)";
    EXPECT_EQ(Quota("0::/\n"), 0) << "the root group has no cpu.max";
}

TEST(CpuLimitTest, AnExplicitLimitLowersTheCoresButNeverRaisesThem) {
    const int cores = AvailableCores();
    ASSERT_GE(cores, 1);
    SetCpuLimit(1);
    EXPECT_EQ(AvailableCores(), 1);
    SetCpuLimit(cores + 8);
    EXPECT_EQ(AvailableCores(), cores);
    SetCpuLimit(0);
    EXPECT_EQ(AvailableCores(), cores);
}

} // namespace
