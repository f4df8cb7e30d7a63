// create end to end: build/ds registers, stages and pushes into a private ds-platform; the
// released files then reach a clone made elsewhere.
#include <gtest/gtest.h>

#include "staging_e2e_support.h"
#include "support/platform_fixture.h"

namespace ds::test {
namespace {

using namespace staging_e2e;

// Runs create against a private platform and compares the local workspace, the stored files and
// the database rows with the inputs. CreateInputs writes small real audio files and the JSON files
// that describe them, and the fixture passes those paths to the command. The tests cover physical,
// logic, manual-copy and external datasets, a retry after a failure, and refusals. Many checks
// count requests in the platform's log, which grows over a test, so the order of runs matters.
const char* kDsAnnotation = R"({"type": ["audio"], "audio": {"acoustic": {"sample_rate": 16000}}})";

// Real audio, a dataset file, an extra file and a sample file in a directory outside the
// work directory, so every path given to create is absolute or relative to elsewhere.
struct CreateInputs {
    fs::path dir;
    // Writes the files that the later JSON lines point to. The paths inside those lines are built
    // from dir, so they hold wherever the command is run. The two samples get the ids c_a and c_b
    // and the audio files a.wav and b.wav.
    explicit CreateInputs(const fs::path& root) : dir(root / "inputs") {
        make_wav(dir / "a.wav", 1.0);
        make_wav(dir / "b.wav", 0.5);
        write_text(dir / "readme.txt", "how the set was recorded\n");
        write_text(dir / "ds.json", std::string(kDsAnnotation) + "\n");
        write_text(dir / "extras.jsonl", util::json_line({{"path", (dir / "readme.txt").string()}}));
        std::string samples;
        for (const char* id : {"a", "b"})
            samples += util::json_line(
                {{"sample_id", std::string("c_") + id},
                 {"attribute", {{"path", (dir / (std::string(id) + ".wav")).string()}, {"file_type", "audio"}}}});
        write_text(dir / "samples.jsonl", samples);
    }
    // Returns a string, not a path, so that the result fits straight into an argument list or a
    // JSON value.
    std::string operator/(const std::string& name) const { return (dir / name).string(); }
};

class CreateE2E : public ::testing::Test {
protected:
    // platform comes first because inputs is built inside its root directory.
    PlatformFixture platform;
    CreateInputs inputs{platform.root()};

    // suffix is just the end of the name: "demo" becomes norvane_phy_demo. Leaving samples empty
    // uses the standard sample file; the dataset file and the extras file are passed either way.
    RunResult create(const std::string& suffix, const std::string& samples = "") {
        return platform.run_ds({"create", "-n", suffix, "-t", "phy", "-df", inputs / "ds.json", "-sf",
                                samples.empty() ? inputs / "samples.jsonl" : samples, "-ef", inputs / "extras.jsonl"});
    }
    // Gives an empty string when no dataset has that name, which lets the caller assert on it
    // instead of failing on a missing row.
    std::string ds_id(const std::string& name) {
        Json rows = platform.query("SELECT ds_id FROM datasets WHERE ds_name = ?1", Json::array({name}));
        return rows.empty() ? "" : rows[0]["ds_id"].get<std::string>();
    }
};

// Follows one dataset through its whole life: created and pushed, checked on the platform,
// released from its workspace, then cloned into another directory.
TEST_F(CreateE2E, PhysicalDatasetIsPushedReleasedAndClonedElsewhere) {
    RunResult r = create("demo");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::string id = ds_id("norvane_phy_demo");
    ASSERT_FALSE(id.empty());
    EXPECT_NE(r.out.find("数据集[norvane_phy_demo]已创建,数据集ID[" + id + "]"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("如需同步至云端"), std::string::npos) << "add's closing hint is left out";
    fs::path ws = platform.work_dir() / "norvane_phy_demo";
    // An ASSERT, because the release further down is run inside this workspace.
    ASSERT_TRUE(fs::exists(ws / ".ds_cache/ds_info"));
    EXPECT_FALSE(fs::exists(ws / ".ds_cache/changes/NON_VERSION")) << "the pushed staging area is deleted";

    // The working version holds exactly what was staged, and byte-identical files.
    Json info = platform.query("SELECT info FROM datasets WHERE ds_id = ?1", Json::array({id}))[0];
    Json record = Json::parse(info["info"].get<std::string>());
    EXPECT_EQ(record["domain"], "speech");
    EXPECT_EQ(record["dataType"], "normal");
    EXPECT_EQ(record["storeType"], "store002");
    // Matches the type list in kDsAnnotation.
    EXPECT_EQ(record["fileType"], Json::array({"audio"}));
    Json ann = platform.query(
        "SELECT annotation FROM dataset_annotations WHERE ds_id = ?1 AND version = 'TEMP_VERSION'", Json::array({id}));
    ASSERT_EQ(ann.size(), 1u);
    EXPECT_EQ(Json::parse(ann[0]["annotation"].get<std::string>()), Json::parse(kDsAnnotation));
    Json samples =
        platform.query("SELECT sample_id FROM samples WHERE ds_id = ?1 AND version = 'TEMP_VERSION' ORDER BY sample_id",
                       Json::array({id}));
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[0]["sample_id"], "c_a");
    EXPECT_EQ(samples[1]["sample_id"], "c_b");
    // A multiset, so a file stored twice would fail the comparison. The expected contents are the
    // two audio files and the readme; a further regular file under the dataset's storage would
    // fail it too.
    std::multiset<std::string> stored;
    for (const auto& e : fs::recursive_directory_iterator(platform.storage_root() / "norvane_phy_demo"))
        if (e.is_regular_file()) stored.insert(util::get_file_md5(e.path()));
    EXPECT_EQ(stored,
              (std::multiset<std::string>{util::get_file_md5(inputs / "a.wav"), util::get_file_md5(inputs / "b.wav"),
                                          util::get_file_md5(inputs / "readme.txt")}));

    // Run with the new workspace as its working directory, since no dataset name is given. The
    // clone below depends on this release having worked.
    ASSERT_EQ(platform.run_ds({"release", "-m", "x"}, {}, ws).status, 0);
    fs::path elsewhere = platform.root() / "elsewhere";
    fs::create_directories(elsewhere);
    RunResult c = platform.run_ds({"clone", "norvane_phy_demo"}, {}, elsewhere);
    ASSERT_EQ(c.status, 0) << c.out << c.err;
    fs::path clone = elsewhere / "norvane_phy_demo";
    ASSERT_TRUE(fs::is_symlink(clone / "raws")) << c.out;
    std::set<std::string> linked;
    // raws is itself a symlink; starting the iterator on it follows the link, so these are the
    // files in shared storage. The readme is absent from the expected set because it was added as
    // an extra file.
    for (const auto& e : fs::recursive_directory_iterator(clone / "raws"))
        if (e.is_regular_file()) linked.insert(util::get_file_md5(e.path()));
    EXPECT_EQ(linked,
              (std::set<std::string>{util::get_file_md5(inputs / "a.wav"), util::get_file_md5(inputs / "b.wav")}));
    Json released = platform.query("SELECT version FROM versions WHERE ds_id = ?1", Json::array({id}));
    // One row, and it isn't the working version: after the release just the formal version is
    // listed.
    ASSERT_EQ(released.size(), 1u);
    std::string version = released[0]["version"].get<std::string>();
    EXPECT_NE(version, "TEMP_VERSION");
    // The link is named after the formal version, which is read from the database because the test
    // doesn't choose it.
    EXPECT_TRUE(fs::is_symlink(clone / "sample_files" / version)) << c.out;
}

TEST_F(CreateE2E, RepeatAfterFailureReusesTheDatasetAndAnotherUsersNameIsRefused) {
    write_text(inputs.dir / "bad.jsonl", "{not json\n");
    // The broken sample file is reached only after the dataset is registered and its workspace
    // made, so this run fails with both left behind.
    RunResult bad = create("again", inputs / "bad.jsonl");
    ASSERT_EQ(bad.status, 1) << bad.out;
    fs::path ws = platform.work_dir() / "norvane_phy_again";
    ASSERT_TRUE(fs::exists(ws / ".ds_cache")) << "the workspace was made before the failure";
    // A marker file: if it is gone after the second run, the directory was really remade and not
    // just reused.
    write_text(ws / "stale.txt", "old");
    EXPECT_EQ(platform.requests_to("/dataset/create").size(), 1u);

    RunResult good = create("again");
    ASSERT_EQ(good.status, 0) << good.out << good.err;
    // The count covers both runs, so it stays at 1 only if the retry sends no registration of its
    // own.
    EXPECT_EQ(platform.requests_to("/dataset/create").size(), 1u) << "the unreleased dataset is reused";
    EXPECT_EQ(good.out.find("开始创建云端数据集"), std::string::npos) << good.out;
    EXPECT_FALSE(fs::exists(ws / "stale.txt")) << "the old local directory is remade";
    // Two samples, the same as in the input file, so the failed attempt left no extra rows behind.
    EXPECT_EQ(platform.query("SELECT COUNT(*) AS n FROM samples WHERE ds_id = ?1 AND version = 'TEMP_VERSION'",
                             Json::array({ds_id("norvane_phy_again")}))[0]["n"],
              2);

    // alice's dataset: the registration is sent and the service's refusal shown.
    RunResult other = create("private_demo");
    EXPECT_EQ(other.status, 1) << other.out;
    EXPECT_NE(other.out.find("数据集名称已存在: norvane_phy_private_demo"), std::string::npos) << other.out;
    // The second request is the one for private_demo, which shows that the refusal came from the
    // service and not from a local check.
    EXPECT_EQ(platform.requests_to("/dataset/create").size(), 2u);
    // Unlike the broken sample file above, a refused registration leaves no local directory.
    EXPECT_FALSE(fs::exists(platform.work_dir() / "norvane_phy_private_demo"));
}

TEST_F(CreateE2E, IgnoreSkipsSampleIdsOfAnotherDataset) {
    // pub-0001 already belongs to the seeded dataset 1000001, while c_a is new, so the file mixes
    // one usable id with one that is taken.
    std::string samples =
        util::json_line({{"sample_id", "c_a"}, {"attribute", {{"path", inputs / "a.wav"}, {"file_type", "audio"}}}}) +
        util::json_line(
            {{"sample_id", "pub-0001"}, {"attribute", {{"path", inputs / "b.wav"}, {"file_type", "audio"}}}});
    write_text(inputs.dir / "taken.jsonl", samples);
    // Without -ignore a single taken id fails the run, and the message names the id and its owner.
    RunResult refused = create("taken", inputs / "taken.jsonl");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.out.find("样本ID已经被注册：样本ID=pub-0001，数据集ID=1000001"), std::string::npos)
        << refused.out;

    // Uses the same dataset name and the same file as the refused run; the changes are -ignore and
    // the dropped extras file.
    RunResult r = platform.run_ds(
        {"create", "-n", "taken", "-t", "phy", "-ignore", "-df", inputs / "ds.json", "-sf", inputs / "taken.jsonl"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    Json samples_stored = platform.query("SELECT sample_id FROM samples WHERE ds_id = ?1 AND version = 'TEMP_VERSION'",
                                         Json::array({ds_id("norvane_phy_taken")}));
    // c_a alone is stored; the taken id is left out and the run still succeeds.
    ASSERT_EQ(samples_stored.size(), 1u);
    EXPECT_EQ(samples_stored[0]["sample_id"], "c_a");
    // The list of skipped ids lands in the new workspace, not where create was run.
    auto csv_files = [](const fs::path& dir) {
        std::vector<std::string> names;
        // Looks at one level only, so the list inside the new workspace isn't found when the work
        // directory is searched below.
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().filename().string().starts_with("dup_sample_id_")) names.push_back(entry.path().string());
        return names;
    };
    const auto listed = csv_files(platform.work_dir() / "norvane_phy_taken");
    ASSERT_EQ(listed.size(), 1u) << r.out;
    // Compared whole: a header row, one row per skipped id, and CRLF line ends.
    EXPECT_EQ(read_text(listed[0]), "sampleId,dsId\r\npub-0001,1000001\r\n");
    EXPECT_TRUE(csv_files(platform.work_dir()).empty());
}

TEST_F(CreateE2E, ArgumentRulesRefuseBeforeAnythingIsRegistered) {
    // Each case breaks one argument rule. The test never writes s.jsonl or d.json, so the cases
    // naming them also show that the argument or group message is given although the file is
    // missing.
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"create", "-n", "x", "-t", "phy", "-sf", "s.jsonl"}, "当前数据集是物理数据集,参数dataset_file为必填"},
        {{"create", "-n", "x", "-t", "logic", "--env", "dev"}, "当前数据集是逻辑数据集,参数task为必填"},
        {{"create", "-n", "x", "-t", "logic", "--task", "asr"}, "当前数据集是逻辑数据集,参数env为必填"},
        {{"create", "-n", "x", "-t", "phy", "-df", "d.json", "--task", "asr"}, "参数task为逻辑数据集专用"},
        {{"create", "-n", "x", "-t", "logic", "--task", "ocr", "--env", "dev"},
         "无效的任务类型: ocr。可用的任务类型有: asr, tts, kws"},
        {{"create", "-n", "x", "-t", "phy", "-g", "test1", "-df", "d.json"}, "您暂无test1组的权限！"},
        {{"create", "-n", "x", "-t", "phy", "-df", "/nowhere/d.json"},
         "文件不存在，请校验路径是否正确：/nowhere/d.json"},
    };
    for (const auto& c : cases) {
        RunResult r = platform.run_ds(c.args);
        EXPECT_EQ(r.status, 1) << c.message << "\n" << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    }
    // One check after the loop covers the cases together, as none of them may reach the service.
    EXPECT_TRUE(platform.requests_to("/dataset/create").empty());
}

TEST_F(CreateE2E, LogicDatasetGetsItsWorkspaceOnly) {
    // No dataset or sample file is passed: a logic dataset is described by its task and
    // environment, which end up in the stored record.
    RunResult r = platform.run_ds({"create", "-n", "lg", "-t", "logic", "--task", "asr", "--env", "dev"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("开始创建云端数据集(逻辑)"), std::string::npos) << r.out;
    Json record = Json::parse(
        platform.query("SELECT info FROM datasets WHERE ds_name = 'norvane_logic_lg'")[0]["info"].get<std::string>());
    EXPECT_EQ(record["task"], "asr");
    EXPECT_EQ(record["env"], "dev");
    // The physical dataset in the first test gets store002, so the store type depends on the kind
    // of dataset.
    EXPECT_EQ(record["storeType"], "store001");
    EXPECT_TRUE(fs::exists(platform.work_dir() / "norvane_logic_lg/.ds_cache/ds_info"));
}

TEST(CreateManualCopy, OnlyTheWorkspaceIsMadeAndTheCopyHintsFollow) {
    Json seed = PlatformFixture::default_seed();
    // The setting has to be in the seed before the platform is built, which is why this test makes
    // its own platform instead of using the fixture.
    seed["settings"]["uploadMethod"] = "manual_copy";
    PlatformFixture platform(seed);
    CreateInputs inputs(platform.root());
    // A sample file is passed on purpose: the checks at the end show that it is neither staged nor
    // sent in this mode.
    RunResult r = platform.run_ds(
        {"create", "-n", "mc", "-t", "phy", "-df", inputs / "ds.json", "-sf", inputs / "samples.jsonl"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    fs::path raws = platform.storage_root() / "norvane_phy_mc/raws";
    // Cutting the output here makes sure that the hints come after the created notice. If the
    // notice is missing, find gives npos and substr throws, which fails the test.
    std::string tail = r.out.substr(r.out.find("数据集[norvane_phy_mc]已创建"));
    EXPECT_NE(tail.find("您可以将数据文件拷贝至以下目录：" + raws.string()), std::string::npos) << r.out;
    EXPECT_NE(tail.find("附加文件请拷贝至："), std::string::npos) << r.out;
    EXPECT_NE(tail.find("如需发布，请执行ds release -n  \"数据集名称\" -m \"发布描述\""), std::string::npos) << r.out;
    fs::path ws = platform.work_dir() / "norvane_phy_mc";
    EXPECT_TRUE(fs::exists(ws / ".ds_cache/ds_info"));
    // The staging directory must exist as well as be empty, since is_empty throws on a missing
    // path.
    EXPECT_TRUE(fs::is_empty(ws / ".ds_cache/changes/TEMP_VERSION")) << "nothing is staged";
    EXPECT_TRUE(platform.requests_to("/raw/data").empty()) << "nothing is registered or sent";
}

TEST(CreateExternal, NameIsKeptWholeInGroupG001) {
    PlatformFixture platform(PlatformFixture::default_seed(), Edition::External);
    CreateInputs inputs(platform.root());
    // No -t is given, yet the request below must carry the type phy; the name must arrive as
    // typed, without the prefix seen in the other tests.
    RunResult r =
        platform.run_ds({"create", "-n", "myset", "-df", inputs / "ds.json", "-sf", inputs / "samples.jsonl"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    auto sent = platform.requests_to("/ds/external/dataset/create");
    // An ASSERT, because the next line reads the first request.
    ASSERT_EQ(sent.size(), 1u);
    Json body = Json::parse(sent[0]["body"].get<std::string>());
    EXPECT_EQ(body["dsName"], "myset");
    EXPECT_EQ(body["domain"], "g001");
    EXPECT_EQ(body["dsType"], "phy");
    EXPECT_EQ(body["dataType"], "normal");
    EXPECT_EQ(body["dsAlias"], "");
    EXPECT_TRUE(fs::exists(platform.work_dir() / "myset/.ds_cache/ds_info"));
    // The push's upgrades carry the API key, and its owner created the dataset.
    int opened = 0;
    for (const auto& e : platform.request_log()) {
        // The log mixes several kinds of entry; only the opening of a WebSocket carries the
        // handshake status and headers checked here.
        if (e.value("kind", "") != "ws_open") continue;
        ++opened;
        // 101 is the HTTP status for a completed switch to the WebSocket protocol.
        EXPECT_EQ(e["status"], 101) << util::dump_json(e);
        EXPECT_EQ(e["headers"].value("apikey", ""), "<user:" + PlatformFixture::login_name() + ">");
    }
    // Without this count the loop would also pass if no socket had been opened.
    EXPECT_GE(opened, 2) << "the version push and a file transfer";
}

}  // namespace
}  // namespace ds::test
