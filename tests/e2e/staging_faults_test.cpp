// Faults that interrupt staging or a push, end to end: build/ds is killed (SIGKILL) at a
// named point (DS_TEST_KILL_AT) or while ds-platform holds it, then run again. Each row
// states the fault, where it is injected, what the user sees, the exit status, what
// stays staged (byte for byte) and that the rerun ends in the same workspace and platform
// state as an uninterrupted run.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <map>
#include <thread>

#include "e2e/staging_e2e_support.h"
#include "support/process_runner.h"

namespace ds::test::staging_e2e {
namespace {

const std::string kFaultDs = "norvane_phy_faults";
const std::string kFaultDsId = "2000007";
constexpr int kKilled = 128 + SIGKILL;
const std::string kRolledBack = "上一次命令未正常结束，已撤销其在暂存区中未完成的变更";

// Inputs at one fixed place for the whole suite, so that change files written in
// different workspaces name the same paths and compare byte for byte.
struct Inputs {
    fs::path dir;
    std::string samples, few_samples, ds1, ds2;
};

const Inputs& inputs() {
    static const Inputs in = [] {
        Inputs i;
        i.dir = fs::temp_directory_path() / ("ds_fault_inputs_" + std::to_string(::getpid()));
        fs::remove_all(i.dir);
        auto sample_file = [&](const std::string& name, int count, size_t file_size) {
            std::string text;
            for (int n = 0; n < count; ++n) {
                std::string id = "k" + std::to_string(n);
                fs::path raw = i.dir / name / ("r" + std::to_string(n) + ".wav");
                write_text(raw, std::string(file_size, static_cast<char>('a' + n % 26)) + id);
                text +=
                    R"({"sample_id": ")" + id + R"(", "attribute": {"path": ")" + raw.string() +
                    R"(", "file_type": "audio", "target_path": "t"}, "annotation": [{"transcription": {"text": [")" +
                    id +
                    R"("], "language": "zh"}}]})"
                    "\n";
            }
            write_text(i.dir / (name + ".jsonl"), text);
            return (i.dir / (name + ".jsonl")).string();
        };
        i.samples = sample_file("many", 150, 16);
        i.few_samples = sample_file("few", 6, 3000);
        write_text(i.dir / "ds1.json",
                   R"({"type": ["audio"], "domain": "asr", "audio": {"acoustic": {"sample_rate": 16000}}})"
                   "\n");
        write_text(i.dir / "ds2.json",
                   R"({"type": ["audio"], "domain": "kws", "audio": {"speech": {"language": "zh"}}})"
                   "\n");
        i.ds1 = (i.dir / "ds1.json").string();
        i.ds2 = (i.dir / "ds2.json").string();
        return i;
    }();
    return in;
}

// The demo seed plus one audio dataset with a formal version; dataset annotations must
// name a domain besides their type.
Json fault_seed() {
    Json seed = PlatformFixture::default_seed();
    for (auto& row : seed["schemas"]) {
        if (row["schemaType"] != "dsAnn" || row["datasetType"] != "normal") continue;
        Json schema = Json::parse(row["validateJson"].get<std::string>());
        schema["required"].push_back("domain");
        row["validateJson"] = schema.dump();
    }
    Json ann = Json::parse(R"({"type": ["audio"], "domain": "asr", "audio": {"acoustic": {"sample_rate": 16000}}})");
    seed["datasets"].push_back({{"dsId", kFaultDsId},
                                {"dsName", kFaultDs},
                                {"dataType", "normal"},
                                {"dsType", "phy"},
                                {"fileType", Json::array({"audio"})},
                                {"domain", "speech"},
                                {"creator", PlatformFixture::login_name()},
                                {"owner", PlatformFixture::login_name()},
                                {"storeType", "store002"},
                                {"accessibility", "NON_PUBLIC"},
                                {"annotation", ann},
                                {"versions", Json::array({{{"version", "v1.0.0"},
                                                           {"creator", "alice"},
                                                           {"createTime", "2026-01-10 08:00:00"},
                                                           {"comment", "first"}}})},
                                {"annotations", {{"v1.0.0", ann}}}});
    return seed;
}

// Every entry below dir: relative path -> content ("<dir>" for a directory).
std::map<std::string, std::string> tree(const fs::path& dir, const std::function<bool(const std::string&)>& skip = {}) {
    std::map<std::string, std::string> out;
    if (!fs::exists(dir)) return out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        std::string rel = fs::relative(e.path(), dir).string();
        if (skip && skip(rel)) continue;
        out[rel] = e.is_directory() ? "<dir>" : read_text(e.path());
    }
    return out;
}

bool written_by_push(const std::string& rel) {
    return rel.rfind("raw-data-md5.jsonl-", 0) == 0 || rel == "extra-data-md5.jsonl";
}

// One platform with the dataset's workspace. Rows build one world after another: a
// process may run only a few platforms side by side on distinct addresses.
struct World {
    PlatformFixture platform{fault_seed()};
    fs::path ws = make_workspace(platform, kFaultDs, "phy");
    fs::path staging = ws / ".ds_cache/changes/v1.0.0";

    World() { platform.env()["DS_TEST"] = "1"; }  // offers --pc

    RunResult ds(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
        return platform.run_ds(args, env, ws);
    }
    // The change commands of a row: an earlier committed add, then the add under test.
    RunResult stage_first() { return ds({"add", "-df", inputs().ds1, "-dqs", "off"}); }
    static std::vector<std::string> add_args(const std::string& samples) {
        return {"--pc", "3", "add", "-df", inputs().ds2, "-sf", samples, "-dqs", "off"};
    }

    Json ids() const {
        return platform.query(
            "SELECT sample_id, parent_sample_id FROM sample_sources WHERE ds_id = ?1 ORDER BY sample_id",
            Json::array({kFaultDsId}));
    }

    // What the platform holds for the dataset: ids, the working version's annotations,
    // samples, raw data and unfinished uploads, and the files in its storage.
    Json platform_state() const {
        Json state = Json::object();
        const Json id = Json::array({kFaultDsId});
        state["ids"] = ids();
        state["ds_ann"] = platform.query(
            "SELECT annotation FROM dataset_annotations WHERE ds_id = ?1 AND version = 'TEMP_VERSION'", id);
        state["samples"] = platform.query(
            "SELECT sample_id, raw_data FROM samples WHERE ds_id = ?1 AND version = 'TEMP_VERSION' ORDER BY sample_id",
            id);
        state["raw_data"] = platform.query(
            "SELECT name, md5, size FROM raw_data WHERE ds_id = ?1 AND version = 'TEMP_VERSION' ORDER BY name", id);
        state["partial"] =
            platform.query("SELECT name, uploaded FROM partial_uploads WHERE ds_id = ?1 ORDER BY name", id);
        Json files = Json::object();
        fs::path store = platform.storage_root() / kFaultDs;
        for (const auto& [rel, content] : tree(store)) {
            if (content != "<dir>") files[rel] = util::str_md5(content);
        }
        state["storage"] = files;
        return state;
    }

    // Runs ds in the background and kills it with SIGKILL once the platform's request
    // log shows what the row waits for; the run is then held by the platform or asleep.
    void kill_when(std::vector<std::string> args, const std::function<bool(const Json&)>& seen) {
        int pid = start_process(DS_BINARY, args, platform.env(), platform.root() / "background.log", ws);
        bool found = false;
        for (int i = 0; i < 3000 && !found && process_running(pid); ++i) {
            for (const auto& entry : platform.request_log()) found = found || seen(entry);
            if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(pid, SIGKILL);
        while (process_running(pid)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(found) << read_text(platform.root() / "background.log");
    }
};

// Workers append to the shared raw-data partition files in any order, so those files
// compare as sorted lines; every other file byte for byte.
std::map<std::string, std::string> comparable(std::map<std::string, std::string> files) {
    for (auto& [rel, content] : files) {
        if (rel.rfind("raw-data.jsonl-", 0) != 0) continue;
        auto lines = lines_of(content);
        std::sort(lines.begin(), lines.end());
        content.clear();
        for (const auto& l : lines) content += l;
    }
    return files;
}

// Names of the files in which two trees differ (a short failure message).
std::string differing(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
    std::string out;
    for (const auto& [rel, content] : a) {
        auto it = b.find(rel);
        if (it == b.end() || it->second != content) out += " " + rel;
    }
    for (const auto& [rel, content] : b) {
        if (!a.count(rel)) out += " +" + rel;
    }
    return out;
}

class StagingFaults : public ::testing::Test {
protected:
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(inputs().dir, ec);
    }
};

TEST_F(StagingFaults, AKilledAddIsRolledBackByTheNextCommandAndARerunMatchesAnUninterruptedOne) {
    std::map<std::string, std::string> baseline_staging;
    Json baseline_ids;
    {
        World uninterrupted;
        ASSERT_EQ(uninterrupted.stage_first().status, 0);
        RunResult r = uninterrupted.ds(World::add_args(inputs().samples));
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        baseline_staging = comparable(tree(uninterrupted.staging));
        baseline_ids = uninterrupted.ids();
    }
    ASSERT_EQ(baseline_ids.size(), 150u);
    ASSERT_EQ(baseline_staging.size(), 13u);  // 3 chunks x 3 files, 3 partitions, the dataset-file lines
    const struct Row {
        const char* fault;
        const char* point;         // where the run is killed
        const char* second_point;  // the command that rolls it back is killed there too
    } rows[] = {
        {"killed after every chunk was checked", "sample-checked", nullptr},
        {"killed after the ids were registered", "sample-ids", nullptr},
        {"killed while the chunks are converted", "sample-converting", nullptr},
        {"killed half-way through writing a line", "torn-append", nullptr},
        {"killed with everything written, before the commit", "before-commit", nullptr},
        {"killed again while the next command rolls back", "sample-converting", "mid-rollback"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fault);
        World w;
        RunResult first = w.stage_first();
        ASSERT_EQ(first.status, 0) << first.out << first.err;
        const auto before = tree(w.staging);

        // The user sees the run die: no failure line, status 128 + SIGKILL.
        RunResult killed = w.ds(World::add_args(inputs().samples), {{"DS_TEST_KILL_AT", row.point}});
        EXPECT_EQ(killed.status, kKilled) << killed.out << killed.err;
        EXPECT_EQ(killed.out.find("命令执行失败"), std::string::npos) << killed.out;
        if (row.second_point) {
            RunResult again = w.ds({"rm"}, {{"DS_TEST_KILL_AT", row.second_point}});
            EXPECT_EQ(again.status, kKilled) << again.out;
        }

        // Any next command rolls the half-done run back before it looks at the staging area
        // (here an rm that then fails its own argument check) and says so.
        RunResult next = w.ds({"rm"});
        EXPECT_EQ(next.status, 1) << next.out;
        EXPECT_NE(next.out.find(kRolledBack), std::string::npos) << next.out;
        auto kept = tree(w.staging);
        EXPECT_EQ(kept, before) << "differs:" << differing(kept, before);

        RunResult rerun = w.ds(World::add_args(inputs().samples));
        ASSERT_EQ(rerun.status, 0) << rerun.out << rerun.err;
        EXPECT_EQ(rerun.out.find(kRolledBack), std::string::npos);
        auto after = comparable(tree(w.staging));
        EXPECT_EQ(after, baseline_staging) << "differs:" << differing(after, baseline_staging);
        EXPECT_EQ(w.ids(), baseline_ids);
    }
}

TEST_F(StagingFaults, AKilledPushRunAgainEndsInTheSamePlatformState) {
    Json baseline;
    {
        World uninterrupted;
        ASSERT_EQ(uninterrupted.stage_first().status, 0);
        ASSERT_EQ(uninterrupted.ds(World::add_args(inputs().few_samples)).status, 0);
        RunResult r = uninterrupted.ds({"push"});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        baseline = uninterrupted.platform_state();
    }
    ASSERT_EQ(baseline["samples"].size(), 6u);
    ASSERT_EQ(baseline["raw_data"].size(), 6u);
    const auto frame_of = [](const Json& entry, const std::string& path, const std::string& type) {
        return entry.value("kind", "") == "ws" && entry.value("path", "").find(path) != std::string::npos &&
               entry.value("type", "") == type;
    };
    const struct Row {
        const char* fault;
        std::function<void(World&)> inject;  // runs the push and kills it
        bool staging_kept;                   // the staged change files survive the kill
        int rerun_status;
        const char* rerun_says;
    } rows[] = {
        {"killed while waiting for the working version (after the init message)",
         [&](World& w) {
             w.kill_when({"push"}, [&](const Json& e) {
                 return frame_of(e, "/version/push", "text") && e.value("direction", "") == "in" &&
                        e.contains("json") && e["json"].value("type", "") == "init";
             });
         },
         true, 0, "版本推送结束"},
        {"killed while a cut file transfer waits for its retry",
         [&](World& w) {
             w.platform.inject_fault({{"route", "/version/file/push"}, {"count", 1}, {"drop_after_bytes", 1000}});
             w.kill_when({"push"}, [&](const Json& e) { return frame_of(e, "/version/file/push", "drop"); });
         },
         true, 0, "版本推送结束"},
        {"killed while deleting the pushed staging area",
         [&](World& w) {
             RunResult r = w.ds({"push"}, {{"DS_TEST_KILL_AT", "staging-removed"}});
             EXPECT_EQ(r.status, kKilled) << r.out << r.err;
         },
         false, 1, "命令执行失败,错误：[没有任何变更，push失败]"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fault);
        World w;
        ASSERT_EQ(w.stage_first().status, 0);
        ASSERT_EQ(w.ds(World::add_args(inputs().few_samples)).status, 0);
        const auto staged = tree(w.staging);

        row.inject(w);
        if (HasFatalFailure()) return;
        if (row.staging_kept) {
            auto kept = tree(w.staging, written_by_push);
            EXPECT_EQ(kept, staged) << "differs:" << differing(kept, staged);
        } else {
            EXPECT_FALSE(fs::exists(w.staging));
        }

        RunResult rerun = w.ds({"push"});
        EXPECT_EQ(rerun.status, row.rerun_status) << rerun.out << rerun.err;
        EXPECT_NE(rerun.out.find(row.rerun_says), std::string::npos) << rerun.out;
        EXPECT_EQ(w.platform_state(), baseline);
        // Nothing staged is left, and nothing set aside for deletion either.
        for (const auto& [rel, content] : tree(w.ws / ".ds_cache/changes")) EXPECT_EQ(rel, "v1.0.0") << content;
    }
}

// A second add of a list whose new content has a bad line fails and leaves the copy and
// the record of the first add as they were, so the next push still uploads that copy.
TEST_F(StagingFaults, AFailedReAddOfAListKeepsTheEarlierCopyForThePush) {
    PlatformFixture logic;
    fs::path w = make_workspace(logic, "norvane_logic_demo", "logic");
    fs::path stage = w / ".ds_cache/changes/NON_VERSION";
    fs::path list = logic.root() / "in/l.scp";
    write_text(list, "u1 /mnt/a/data/x/1.wav\n");
    auto run = [&](std::vector<std::string> args) { return logic.run_ds(args, {}, w); };
    ASSERT_EQ(run({"add", "-p", list.string()}).status, 0);
    const auto staged = tree(stage);
    const std::string copy = read_text(stage / "scp/l.scp");
    ASSERT_NE(copy.find("/data/x/1.wav\n"), std::string::npos);

    write_text(list, "u1 /mnt/a/data/x/1.wav\nu2 /mnt/a/x/2.wav\n");
    RunResult failed = run({"add", "-p", list.string()});
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.out.find(
                  "命令执行失败,错误：[最后一列必须是文件绝对路径,且必须在data文件夹下,行号:2,内容:/mnt/a/x/2.wav]"),
              std::string::npos)
        << failed.out;
    EXPECT_EQ(tree(stage), staged);

    RunResult pushed = run({"push"});
    ASSERT_EQ(pushed.status, 0) << pushed.out << pushed.err;
    EXPECT_EQ(read_text(logic.storage_root() / "norvane_logic_demo/raws/l.scp"), copy);
}

// The required-annotation rule of rm: an empty string names nothing, like null, false,
// 0 and empty lists and objects; a value does name the annotation.
TEST_F(StagingFaults, RemovingARequiredAnnotationWithAnEmptyValueIsAllowed) {
    World w;
    const std::string empty = (w.platform.root() / "empty.json").string();
    write_text(empty, R"({"type": [], "domain": ""})"
                      "\n");
    RunResult r = w.ds({"rm", "-df", empty});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(read_text(w.staging / "ds-annotation.jsonl"),
              R"({"event": "ds_ann_rm", "params": {"annotations": {"type": [], "domain": ""}}})"
              "\n");

    const std::string named = (w.platform.root() / "named.json").string();
    write_text(named, R"({"type": [], "domain": "asr"})"
                      "\n");
    r = w.ds({"rm", "-df", named});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("命令执行失败,错误：[不允许删除必填标注：domain]"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace ds::test::staging_e2e
