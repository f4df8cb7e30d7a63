// create end to end: build/ds registers, stages and pushes into a private ds-platform; the
// released files then reach a clone made elsewhere.
#include <gtest/gtest.h>

#include "staging_e2e_support.h"
#include "support/platform_fixture.h"

namespace ds::test {
namespace {

using namespace staging_e2e;

class CreateE2E : public ::testing::Test {
protected:
    PlatformFixture platform;
    fs::path inputs;

    void SetUp() override {
        inputs = platform.root() / "inputs";
        make_wav(inputs / "a.wav", 1.0);
        make_wav(inputs / "b.wav", 0.5);
        write_text(inputs / "ds.json", R"({"type": ["audio"], "audio": {"acoustic": {"sample_rate": 16000}}})" "\n");
        write_text(inputs / "extras.jsonl", "");
        std::string samples;
        for (const char* id : {"a", "b"})
            samples += util::json_line({{"sample_id", std::string("c_") + id},
                                        {"attribute", {{"path", (inputs / (std::string(id) + ".wav")).string()},
                                                       {"file_type", "audio"}}}});
        write_text(inputs / "samples.jsonl", samples);
    }

    RunResult create(const std::string& suffix, const std::string& samples) {
        return platform.run_ds({"create", "-n", suffix, "-t", "phy", "-df", (inputs / "ds.json").string(), "-sf",
                                samples, "-ef", (inputs / "extras.jsonl").string()});
    }
};

TEST_F(CreateE2E, PhysicalDatasetIsPushedReleasedAndClonedElsewhere) {
    RunResult r = create("demo", (inputs / "samples.jsonl").string());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("数据集[norvane_phy_demo]已创建,数据集ID["), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("如需同步至云端"), std::string::npos) << "add's closing hint is left out";
    fs::path ws = platform.work_dir() / "norvane_phy_demo";
    ASSERT_TRUE(fs::exists(ws / ".ds_cache/ds_info"));

    // The working version holds byte-identical copies of the audio.
    std::set<std::string> stored_md5;
    for (const auto& e : fs::recursive_directory_iterator(platform.storage_root() / "norvane_phy_demo"))
        if (e.is_regular_file() && e.path().extension() == ".wav") stored_md5.insert(util::get_file_md5(e.path()));
    EXPECT_EQ(stored_md5, (std::set<std::string>{util::get_file_md5((inputs / "a.wav")),
                                                 util::get_file_md5((inputs / "b.wav"))}));
    Json ann = platform.query("SELECT COUNT(*) AS n FROM datasets WHERE ds_name = 'norvane_phy_demo'");
    EXPECT_EQ(ann[0]["n"], 1);

    ASSERT_EQ(platform.run_ds({"release", "-m", "x"}, {}, ws).status, 0);
    fs::path elsewhere = platform.work_dir() / "elsewhere";
    fs::create_directories(elsewhere);
    RunResult c = platform.run_ds({"clone", "norvane_phy_demo"}, {}, elsewhere);
    ASSERT_EQ(c.status, 0) << c.out << c.err;
    EXPECT_TRUE(fs::exists(elsewhere / "norvane_phy_demo")) << c.out;
}

TEST_F(CreateE2E, RepeatAfterFailureReusesTheDatasetAndAnotherUsersNameIsRefused) {
    write_text(inputs / "bad.jsonl", "{not json\n");
    RunResult bad = create("again", (inputs / "bad.jsonl").string());
    ASSERT_NE(bad.status, 0) << bad.out;
    fs::path ws = platform.work_dir() / "norvane_phy_again";
    write_text(ws / "stale.txt", "old");
    EXPECT_EQ(platform.requests_to("/dataset/create").size(), 1u);

    RunResult good = create("again", (inputs / "samples.jsonl").string());
    ASSERT_EQ(good.status, 0) << good.out << good.err;
    EXPECT_EQ(platform.requests_to("/dataset/create").size(), 1u) << "the unreleased dataset is reused";
    EXPECT_FALSE(fs::exists(ws / "stale.txt")) << "the old local directory is remade";

    RunResult other = create("private_demo", (inputs / "samples.jsonl").string());
    EXPECT_EQ(other.status, 1) << other.out;
    EXPECT_EQ(platform.requests_to("/dataset/create").size(), 2u) << "the service decides";
    EXPECT_FALSE(fs::exists(platform.work_dir() / "norvane_phy_private_demo"));
}

}  // namespace
}  // namespace ds::test
