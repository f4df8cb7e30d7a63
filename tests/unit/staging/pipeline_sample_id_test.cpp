/*
 * Checks the stage that takes schema-checked samples, asks the platform about their ids in groups,
 * and writes the accepted samples to an id-checked file of the same batch. IdStage replaces the
 * platform calls with lambdas that record group sizes and report chosen ids as owned by another
 * dataset. A test first sets the conflicts or skip switches, then writes input with checked_file,
 * runs the stage and reads the result through id_checked. Registration, removal checks and the
 * rule for datasets without ids are covered.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "core/ds_error.h"
#include "core/site_config.h"
#include "staging/sample_id_stage.h"
#include "unit/staging/logic_test_dir.h"
#include "workspace/change_files.h"

namespace ds::staging {
namespace {

using testing::read_text;
using testing::TestDir;
using util::Json;

// A sample-id stage over real files whose platform answers are recorded in memory.
struct IdStage {
    // Declared first so that it is destroyed last: the journal and the context work on paths
    // inside this directory.
    TestDir dir;
    PipelineContext ctx;
    // Owned here; ctx holds a plain pointer to it.
    std::unique_ptr<workspace::StagingJournal> journal;
    std::mutex mu;  // the platform calls come from the pool's threads
    // One element per platform call, whether it registers ids or checks that they exist, so an
    // empty vector means the platform was not asked.
    std::vector<size_t> group_sizes;
    // Ids that registration reports as belonging to dataset 9. Fill it before running the stage,
    // as the callbacks read it from pool threads.
    std::set<std::string> owned_elsewhere;
    // Returned for whichever setting is asked for; empty by default, so that registration goes
    // ahead.
    std::string skip_setting;

    // The callbacks capture this, so the object must stay where it was built while ctx is in use.
    IdStage() {
        std::filesystem::create_directories(dir / "stage");
        ctx.staging_dir = dir / "stage";
        journal = std::make_unique<workspace::StagingJournal>(ctx.staging_dir);
        ctx.journal = journal.get();
        ctx.alias = "al";
        ctx.ds_info = Json::parse(R"({"dsId": "7", "org": "norvane", "annotation": {"type": ["audio"]}})");
        ctx.platform.setting = [this](const std::string&) { return skip_setting; };
        ctx.platform.register_sample_id = [this](const Json& body) {
            std::lock_guard lock(mu);
            group_sizes.push_back(body["sampleSourceList"].size());
            Json found = Json::array();
            for (const auto& s : body["sampleSourceList"]) {
                // The answer lists conflicts alone, so an empty array means that the whole group
                // was registered.
                if (owned_elsewhere.count(s["sampleId"])) found.push_back({{"sampleId", s["sampleId"]}, {"dsId", "9"}});
            }
            return found;
        };
        ctx.platform.check_sample_id_exist = [this](const Json& body) {
            std::lock_guard lock(mu);
            group_sizes.push_back(body["sampleSourceList"].size());
            // Samples to be removed carry no parent, and the request must say so with null.
            // Throwing here makes the calling test fail if a value is sent.
            if (body["sampleSourceList"][0]["parentSampleId"] != nullptr) throw DsError("parent expected null");
        };
    }
    // Writes the input under the name the stage expects for that batch. An existing file is
    // replaced, so files used together need different batch numbers.
    std::string checked_file(const std::vector<std::string>& ids, long long batch = 0) {
        std::string text;
        for (const auto& id : ids) text += util::json_line({{"sample_id", id}, {"parent_sample_id", id}});
        std::string p = workspace::batch_file_path(ctx.staging_dir, SiteConfig::RAW_DATA_ANNOTATION_SCHEMA_CHECKED_FILE,
                                                   "al", batch);
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    std::string id_checked(long long batch = 0) {
        return read_text(workspace::batch_file_path(
            ctx.staging_dir, SiteConfig::RAW_DATA_ANNOTATION_SAMPLE_ID_CHECKED_FILE, "al", batch));
    }
};

TEST(PipelineSampleId, RegistrationGroupsOf500AndConflictsStopWithTheFirst) {
    IdStage s;
    std::vector<std::string> ids;
    for (int i = 0; i < 1201; ++i) ids.push_back("i" + std::to_string(i));
    // i7 falls in the first group and i1000 in the third, so the three recorded calls show that a
    // conflict does not stop the later groups from being sent.
    s.owned_elsewhere = {"i7", "i1000"};
    std::string f = s.checked_file(ids);
    try {
        parallel_register_sample_id({f}, s.ctx, false);
        ADD_FAILURE();
    } catch (const DsError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "样本ID已经被注册：样本ID=i7，数据集ID=9，若需跳过冲突sample_id并获取完整sample_id列表，可添加参数--"
                  "ignore。");
    }
    // 1201 ids make two full groups of 500 and a rest of 201.
    EXPECT_EQ(s.group_sizes, (std::vector<size_t>{500, 500, 201}));
    // The checked file was written without the conflicting samples before the failure.
    std::string kept = s.id_checked();
    // 1201 samples less the two conflicts leaves 1199 lines.
    EXPECT_EQ(std::count(kept.begin(), kept.end(), '\n'), 1199);
    // The quotes are part of the search text, since a bare i7 would also match i70 or i700.
    EXPECT_EQ(kept.find("\"i7\""), std::string::npos);
}

TEST(PipelineSampleId, IgnoredConflictsAreListedInACsvFileInTheReportDirectory) {
    IdStage s;
    // The second id holds a comma and quotes, which forces quoting in the CSV file.
    s.owned_elsewhere = {"b", "x,\"y\""};
    s.ctx.report_dir = s.dir.path();
    // Batches 0 and 2 leave a gap, so the outputs must take their number from the input file and
    // not from its position in the list.
    std::string f0 = s.checked_file({"a", "b"}, 0), f2 = s.checked_file({"x,\"y\"", "c"}, 2);
    parallel_register_sample_id({f0, f2}, s.ctx, true);
    std::vector<std::string> csv;
    for (const auto& e : std::filesystem::directory_iterator(s.dir.path())) {
        std::string n = e.path().filename().string();
        // The time in the name is not known beforehand, so the file is recognised by its prefix
        // and total length; the date shown merely supplies that length.
        if (n.rfind("dup_sample_id_", 0) == 0 && n.size() == std::string("dup_sample_id_20260101_000000.csv").size()) {
            csv.push_back(e.path().string());
        }
    }
    ASSERT_EQ(csv.size(), 1u);
    // Both batches report into one file. Lines end in CRLF, and the awkward id is wrapped in
    // quotes with its inner quotes doubled.
    EXPECT_EQ(read_text(csv[0]), "sampleId,dsId\r\nb,9\r\n\"x,\"\"y\"\"\",9\r\n");
    EXPECT_EQ(s.id_checked(0), util::json_line({{"sample_id", "a"}, {"parent_sample_id", "a"}}));
    EXPECT_EQ(s.id_checked(2), util::json_line({{"sample_id", "c"}, {"parent_sample_id", "c"}}));
}

TEST(PipelineSampleId, SkipSwitchesRegisterNothingAndKeepEverySample) {
    for (const std::string which : {"setting", "org"}) {
        IdStage s;
        // "a" would be a conflict if the platform were asked, so keeping both samples shows that
        // the check was really bypassed.
        s.owned_elsewhere = {"a"};
        if (which == "setting") s.skip_setting = "skip";
        else s.ctx.ds_info["org"] = "kelmor";
        parallel_register_sample_id({s.checked_file({"a", "b"})}, s.ctx, false);
        EXPECT_TRUE(s.group_sizes.empty()) << which;
        std::string kept = s.id_checked();
        EXPECT_EQ(std::count(kept.begin(), kept.end(), '\n'), 2) << which;
    }
}

TEST(PipelineSampleId, ExistenceCheckGroupsOf1000AndAppends) {
    IdStage s;
    std::vector<std::string> ids;
    for (int i = 0; i < 1500; ++i) ids.push_back("i" + std::to_string(i));
    std::string text;
    for (const auto& id : ids) text += util::json_line({{"sample_id", id}});  // removal samples: no parent
    std::string f =
        workspace::batch_file_path(s.ctx.staging_dir, SiteConfig::RAW_DATA_ANNOTATION_SCHEMA_CHECKED_FILE, "al", 0);
    std::ofstream(f, std::ios::binary) << text;
    check_sample_id_exist_file(f, s.ctx);
    check_sample_id_exist_file(f, s.ctx);
    // 1500 ids go out as 1000 and 500, and the sequence appears twice because the file is checked
    // twice.
    EXPECT_EQ(s.group_sizes, (std::vector<size_t>{1000, 500, 1000, 500}));
    // The second run adds to the output instead of replacing it, so running the check again on the
    // same file doubles its lines.
    EXPECT_EQ(s.id_checked(), text + text);
}

TEST(PipelineSampleId, TextDatasetsTaggedMtOrNluSkipIds) {
    struct Case {
        std::string annotation;
        bool skip;
    } cases[] = {
        {R"({"type": ["text"], "text": {"tag": "mt"}})", true},
        {R"({"type": ["text"], "text": {"tag": "nlu"}})", true},
        {R"({"type": ["text"], "text": {"tag": "asr"}})", false},
        {R"({"type": ["audio"], "text": {"tag": "mt"}})", false},
        {R"({"type": ["text"]})", false},
    };
    for (const auto& c : cases) {
        // Both conditions are needed: the type must be text and the tag mt or nlu. A missing
        // "text" object counts as no match and must not throw.
        EXPECT_EQ(ignore_sample(Json{{"annotation", Json::parse(c.annotation)}}), c.skip) << c.annotation;
    }
}

}  // namespace
}  // namespace ds::staging
