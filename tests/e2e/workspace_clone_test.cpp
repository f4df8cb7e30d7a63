// clone against ds-platform: linked and copied workspaces, the permission rule, where a
// workspace is found from, and the stored dataset record.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "e2e/workspace_seed.h"
#include "support/text_files.h"

namespace ds::test {
namespace {

// Runs clone and info against a seeded platform and checks three things: the files and links on
// disk, the printed message, and the requests the service received. Request counts cover
// everything since the fixture was made, so several commands in one test add up. Clones land in
// the platform's work directory unless a test gives another one. Refused commands are also checked
// for leaving no workspace behind.
size_t count_requests(const PlatformFixture& p, const std::string& fragment) { return p.requests_to(fragment).size(); }

class WorkspaceClone : public ::testing::Test {
protected:
    PlatformFixture platform{workspace_seed()};
    // Directory of a dataset on the storage side, which is where the links of a linked clone must
    // point.
    fs::path storage(const std::string& ds) { return platform.storage_root() / ds; }
};

TEST_F(WorkspaceClone, LinkedCloneOfWorkingVersionLinksLastFormalVersion) {
    RunResult r = platform.run_ds({"clone", "norvane_phy_wsa"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    fs::path ws = platform.work_dir() / "norvane_phy_wsa";
    EXPECT_TRUE(fs::is_directory(ws / ".ds_cache/changes/TEMP_VERSION"));
    EXPECT_EQ(read_text(ws / ".ds_cache/version"), "TEMP_VERSION");
    // Each pair is an entry in the workspace and its target. The workspace is on TEMP_VERSION, yet
    // extras and sample_files link to v1.2.0; raws carries no version.
    const std::pair<const char*, fs::path> links[] = {
        {"raws", storage("norvane_phy_wsa") / "raws"},
        {"extras/v1.2.0", storage("norvane_phy_wsa") / "extras/v1.2.0"},
        {"sample_files/v1.2.0", storage("norvane_phy_wsa") / "sample_files/v1.2.0"},
    };
    for (const auto& [entry, target] : links) {
        // This has to stop the test, because read_symlink throws on something that is not a link.
        ASSERT_TRUE(fs::is_symlink(ws / entry)) << entry;
        EXPECT_EQ(fs::read_symlink(ws / entry), target) << entry;
    }
    // Reading through the link shows that the target is really there, which comparing the path
    // alone would not.
    EXPECT_EQ(read_text(ws / "raws/sub/a.wav"), "AAAA");
    EXPECT_FALSE(fs::exists(ws / "source_raws"));

    // The stored record: the service's record, ASCII only, no line end.
    std::string record = read_text(ws / ".ds_cache/ds_info");
    ASSERT_FALSE(record.empty());
    EXPECT_NE(record.back(), '\n');
    EXPECT_NE(record.find("\\u5f20\\u4e09"), std::string::npos);  // 张三 escaped
    EXPECT_EQ(util::Json::parse(record)["dsName"], "norvane_phy_wsa");

    // A private dataset is cloned only after the clone permission was asked for.
    EXPECT_EQ(count_requests(platform, "detail_code=phy_ds_clone"), 1u);
    EXPECT_EQ(count_requests(platform, "lastVersion?dsName=norvane_phy_wsa&ignoreTemp=false"), 1u);
}

TEST_F(WorkspaceClone, PublicCopiedDatasetLinksSourcesWithoutPermissionAndNotInsideAWorkspace) {
    ASSERT_EQ(platform.run_ds({"clone", "norvane_phy_wspub"}).status, 0);
    EXPECT_EQ(count_requests(platform, "phy_ds_clone"), 0u);
    fs::path ws = platform.work_dir() / "norvane_phy_wspub";
    EXPECT_TRUE(fs::is_directory(ws / ".ds_cache/changes/v1.0.0"));
    // The layout is the same on both sides, so one relative path names both the link and its
    // target.
    for (const char* entry : {"sample_files/v1.0.0", "source_extras/v1.0.0", "source_raws"})
        EXPECT_EQ(fs::read_symlink(ws / entry), storage("norvane_phy_wspub") / entry) << entry;
    EXPECT_EQ(read_text(ws / "source_raws/s.wav"), "S");

    // Cloning again in the same place renews what is there, a dangling link included.
    fs::remove(ws / "sample_files/v1.0.0");
    // A dangling link is the hard case: exists() follows it and answers false, although the name
    // is taken and a new link cannot be created there until the old one is gone.
    fs::create_directory_symlink(platform.root() / "nowhere", ws / "sample_files/v1.0.0");
    ASSERT_EQ(platform.run_ds({"clone", "norvane_phy_wspub"}).status, 0);
    EXPECT_EQ(fs::read_symlink(ws / "sample_files/v1.0.0"), storage("norvane_phy_wspub") / "sample_files/v1.0.0");

    // The refusal must hold at the workspace root and also deep inside its cache directory.
    for (const fs::path& cwd : {ws, ws / ".ds_cache/changes"}) {
        RunResult r = platform.run_ds({"clone", "norvane_phy_wsa"}, {}, cwd);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find("命令执行失败,错误：[不能在数据集本地数据集内部创建/克隆数据集]"), std::string::npos)
            << r.out;
    }
    EXPECT_FALSE(fs::exists(ws / "norvane_phy_wsa"));
}

TEST_F(WorkspaceClone, CopyCloneCopiesOneFileAndRefusesPathsOutsideRaws) {
    // Slashes at both ends are accepted: the path still means raws/sub/a.wav.
    RunResult r = platform.run_ds({"clone", "norvane_phy_wsa", "-cf", "/sub/a.wav/"});
    ASSERT_EQ(r.status, 0) << r.out;
    fs::path ws = platform.work_dir() / "norvane_phy_wsa";
    // Neither the directory nor the file may be a link, so the content read below is a copy.
    EXPECT_FALSE(fs::is_symlink(ws / "raws"));
    EXPECT_FALSE(fs::is_symlink(ws / "raws/sub/a.wav"));
    EXPECT_EQ(read_text(ws / "raws/sub/a.wav"), "AAAA");
    // The rest of raws and the extras stay out when a single file is asked for.
    EXPECT_FALSE(fs::exists(ws / "raws/b.wav"));
    EXPECT_FALSE(fs::exists(ws / "extras"));
    EXPECT_EQ(read_text(ws / ".ds_cache/version"), "TEMP_VERSION");

    // The work directory already holds a clone of this dataset, so a separate directory is needed
    // to see that nothing new appears.
    fs::create_directories(platform.work_dir() / "other");
    // The second path climbs out of raws: two steps up from norvane_phy_wsa/raws is the storage
    // root, and from there it enters another dataset. It gets its own message, not the one for a
    // missing file.
    const std::pair<const char*, const char*> refused[] = {
        {"nope.wav", "文件路径不存在：nope.wav"},
        {"../../norvane_phy_wspub/raws/p.wav", "非法路径：../../norvane_phy_wspub/raws/p.wav"},
    };
    for (const auto& [path, message] : refused) {
        r = platform.run_ds({"clone", "norvane_phy_wsa", "-cf", path}, {}, platform.work_dir() / "other");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find(message), std::string::npos) << r.out;
    }
    EXPECT_FALSE(fs::exists(platform.work_dir() / "other/norvane_phy_wsa"));  // checked before anything is made

    // Copying everything: a whole raws tree, links in it followed.
    fs::create_directories(platform.work_dir() / "all");
    ASSERT_EQ(platform.run_ds({"clone", "norvane_phy_wsa", "-cf", "*"}, {}, platform.work_dir() / "all").status, 0);
    EXPECT_EQ(read_text(platform.work_dir() / "all/norvane_phy_wsa/raws/b.wav"), "BB");
    EXPECT_EQ(read_text(platform.work_dir() / "all/norvane_phy_wsa/raws/sub/a.wav"), "AAAA");
}

TEST_F(WorkspaceClone, DownloadOfAnUnreleasedDatasetIsRefusedBeforeAnythingIsMade) {
    RunResult r = platform.run_ds({"clone", "-hd", "norvane_phy_wsnew"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("数据集：norvane_phy_wsnew未发布，不允许克隆"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(platform.work_dir() / "norvane_phy_wsnew"));
    // Here the version is asked for with ignoreTemp=true, where the linked clone above uses false.
    // No released version is found, so the run ends before the allowCloneHd request.
    EXPECT_EQ(count_requests(platform, "lastVersion?dsName=norvane_phy_wsnew&ignoreTemp=true"), 1u);
    EXPECT_EQ(count_requests(platform, "allowCloneHd"), 0u);
}

TEST_F(WorkspaceClone, WorkspaceIsFoundFromBelowAndInnermostWins) {
    ASSERT_EQ(platform.run_ds({"clone", "norvane_phy_wsa"}).status, 0);
    ASSERT_EQ(platform.run_ds({"clone", "norvane_phy_wspub"}).status, 0);
    fs::path outer = platform.work_dir() / "norvane_phy_wsa";
    fs::create_directories(outer / "deep/er");
    // Cloning inside a workspace is refused, so the nested one is cloned beside the outer one and
    // then moved in.
    fs::rename(platform.work_dir() / "norvane_phy_wspub", outer / "deep/norvane_phy_wspub");
    fs::create_directories(outer / "deep/norvane_phy_wspub/x");

    // The last directory lies below both workspaces and must give the inner name; deep/er lies
    // below the outer one alone.
    const std::pair<fs::path, const char*> cases[] = {
        {outer, "norvane_phy_wsa"},
        {outer / "deep/er", "norvane_phy_wsa"},
        {outer / "deep/norvane_phy_wspub/x", "norvane_phy_wspub"},
    };
    for (const auto& [cwd, name] : cases) {
        RunResult r = platform.run_ds({"info"}, {}, cwd);
        ASSERT_EQ(r.status, 0) << r.out;
        // Log lines share the output with the JSON, so they are taken out before parsing.
        EXPECT_EQ(util::Json::parse(without_log_lines(r.out))["ds_name"], name) << cwd;
    }
    // The work directory contains a workspace but lies in none, which shows that the search goes
    // up and not down.
    RunResult outside = platform.run_ds({"info"});
    EXPECT_EQ(outside.status, 1);
    EXPECT_NE(outside.out.find("此命令只能在本地数据集内执行，请进入本地数据集后执行此命令."), std::string::npos);
}

TEST_F(WorkspaceClone, IncompleteRecordIsFetchedAgainAndEmptyOneIsRefused) {
    ASSERT_EQ(platform.run_ds({"clone", "norvane_phy_wsa"}).status, 0);
    fs::path ws = platform.work_dir() / "norvane_phy_wsa";
    fs::path record_file = ws / ".ds_cache/ds_info";
    const util::Json full = util::Json::parse(read_text(record_file));
    fs::create_directories(ws / "sub");

    // The last entry is a marker and not a key: it keeps the annotation member but makes it an
    // empty object.
    for (const char* dropped : {"uploadMethod", "dataType", "annotation-empty"}) {
        // Each round starts from the full record, so it tests one defect at a time.
        util::Json partial = full;
        if (std::string(dropped) == "annotation-empty") partial["annotation"] = util::Json::object();
        else partial.erase(dropped);
        write_text(record_file, util::dump_json(partial));
        // Run from a subdirectory: the record of the workspace itself is renewed.
        RunResult r = platform.run_ds({"info"}, {}, ws / "sub");
        ASSERT_EQ(r.status, 0) << dropped << r.out;
        // Equality with the full record shows that the stored file itself was renewed, not just
        // the data used for this run.
        EXPECT_EQ(util::Json::parse(read_text(record_file)), full) << dropped;
        EXPECT_FALSE(fs::exists(ws / "sub/.ds_cache"));
    }
    EXPECT_EQ(count_requests(platform, "getDsByDsName?dsName=norvane_phy_wsa"), 4u);  // clone + 3 refreshes

    // An empty file is treated differently from an incomplete record: the command fails and does
    // not fetch the record again.
    write_text(record_file, "");
    RunResult r = platform.run_ds({"info"}, {}, ws);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("命令执行失败,错误：[暂存区损坏，请联系管理员.数据集信息文件异常]"), std::string::npos)
        << r.out;

    util::Json no_type = full;
    // This annotation is not empty but has no type, so it ends in the type message and not in the
    // renewal seen for an empty one.
    no_type["annotation"] = {{"text", "x"}};
    write_text(record_file, util::dump_json(no_type));
    r = platform.run_ds({"info"}, {}, ws);
    EXPECT_NE(r.out.find("数据集type异常，请联系管理员"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace ds::test
