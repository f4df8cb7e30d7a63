#include "workspace/staging_journal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "core/ds_error.h"
#include "support/text_files.h"
#include "util/atomic_file.h"

namespace fs = std::filesystem;

namespace ds::workspace {
namespace {

// A temporary staging directory, removed afterwards.
struct Dir {
    fs::path path;
    Dir() {
        std::string tmpl = (fs::temp_directory_path() / "ds_journal_XXXXXX").string();
        path = ::mkdtemp(tmpl.data());
    }
    ~Dir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string operator/(const std::string& rel) const { return (path / rel).string(); }
};

void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Every entry below dir: relative path -> content ("<dir>" for directories).
std::map<std::string, std::string> tree(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        out[fs::relative(e.path(), dir).string()] = e.is_directory() ? "<dir>" : test::read_text(e.path());
    }
    return out;
}

// What a disk holds when the process dies at this moment: a copy of the directory.
void snapshot(const fs::path& from, const fs::path& to) {
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

// One command's changes, in order: each kind of change on files that existed before and
// on new ones, in the top directory and below it.
std::vector<std::function<void(StagingJournal&)>> run_steps(const Dir& stage) {
    return {
        [&](StagingJournal& j) { j.append(stage / "ds-annotation.jsonl", "{\"b\": 2}\n"); },
        [&](StagingJournal& j) { j.remove(stage / "raw-data.jsonl-x|00000000"); },
        [&](StagingJournal& j) { j.append(stage / "raw-data.jsonl-x|00000000", "{\"r\": 9}\n"); },
        [&](StagingJournal& j) { j.append(stage / "ds-annotation.jsonl", "{\"c\": 3}\n"); },
        [&](StagingJournal& j) { j.replace(stage / "raw-data-annotation-result.jsonl-x|00000000", "{\"n\": 1}\n"); },
        [&](StagingJournal& j) { j.replace(stage / "raw-data-annotation-result.jsonl-x|00000000", "{\"n\": 2}\n"); },
        [&](StagingJournal& j) { j.replace(stage / "scp/l.scp", "new\n"); },
        [&](StagingJournal& j) {
            j.create_directories(stage / "jsonl/a/b");
            util::AtomicFileWriter w(stage / "jsonl/a/b/f.jsonl");
            w.write("{\"feat\": 1}\n");
            j.install(w);
        },
        [&](StagingJournal& j) { j.append(stage / "extra-data.jsonl", "{\"e\": 1}\n"); },
    };
}

void seed(const Dir& stage) {
    write(stage / "ds-annotation.jsonl", "{\"a\": 1}\n");
    write(stage / "raw-data.jsonl-x|00000000", "{\"r\": 1}\n");
    write(stage / "scp/l.scp", "old\n");
}

// A run killed after any number of its changes is rolled back to the state before it;
// a run that commits keeps all of them and leaves no bookkeeping.
TEST(StagingJournal, AKilledRunIsRolledBackWhateverPointItReached) {
    Dir stage;
    seed(stage);
    const auto before = tree(stage.path);
    auto steps = run_steps(stage);
    Dir kills;
    {
        StagingJournal journal(stage.path.string());
        for (size_t k = 0; k <= steps.size(); ++k) {
            snapshot(stage.path, kills.path / std::to_string(k));
            if (k < steps.size()) steps[k](journal);
        }
        journal.commit();
    }
    for (size_t k = 0; k <= steps.size(); ++k) {
        SCOPED_TRACE("killed after " + std::to_string(k) + " changes");
        fs::path dead = kills.path / std::to_string(k);
        EXPECT_TRUE(recover_staging_dir(dead.string()));
        EXPECT_EQ(tree(dead), before);
        EXPECT_FALSE(recover_staging_dir(dead.string()));  // nothing left to do
    }
    auto after = tree(stage.path);
    EXPECT_EQ(after["ds-annotation.jsonl"], "{\"a\": 1}\n{\"b\": 2}\n{\"c\": 3}\n");
    EXPECT_EQ(after["raw-data.jsonl-x|00000000"], "{\"r\": 9}\n");
    EXPECT_EQ(after["raw-data-annotation-result.jsonl-x|00000000"], "{\"n\": 2}\n");
    EXPECT_EQ(after["scp/l.scp"], "new\n");
    EXPECT_EQ(after["jsonl/a/b/f.jsonl"], "{\"feat\": 1}\n");
    EXPECT_EQ(after["extra-data.jsonl"], "{\"e\": 1}\n");
    EXPECT_EQ(after.size(), 10u) << "no journal, backup or temporary left";
}

// A kill while writing the journal leaves a last line without its line end: the change
// it announced never began, and the rollback ignores it.
TEST(StagingJournal, ATornJournalLineIsIgnored) {
    Dir stage;
    seed(stage);
    const auto before = tree(stage.path);
    Dir kill;
    {
        StagingJournal journal(stage.path.string());
        journal.append(stage / "ds-annotation.jsonl", "{\"b\": 2}\n");
        snapshot(stage.path, kill.path / "s");
        journal.commit();
    }
    std::ofstream(kill.path / "s/.staging-journal", std::ios::app) << "{\"op\": \"remove\", \"pa";
    EXPECT_TRUE(recover_staging_dir((kill.path / "s").string()));
    EXPECT_EQ(tree(kill.path / "s"), before);
}

TEST(StagingJournal, ALiveRunOfThisProcessIsLeftAloneAndASecondRunRefused) {
    Dir stage;
    StagingJournal journal(stage.path.string());
    journal.append(stage / "ds-annotation.jsonl", "{\"a\": 1}\n");
    EXPECT_FALSE(recover_staging_dir(stage.path.string()));
    try {
        StagingJournal second(stage.path.string());
        ADD_FAILURE();
    } catch (const DsError& e) {
        EXPECT_STREQ(e.what(), "另一个ds命令正在修改暂存区，请等待其结束后重试");
    }
    EXPECT_EQ(test::read_text(stage / "ds-annotation.jsonl"), "{\"a\": 1}\n");
}

TEST(StagingJournal, AnUnreadableJournalSaysWhatToDo) {
    Dir stage;
    write(stage / ".staging-journal", "{\"pid\": 1}\nnot json\n");
    try {
        recover_staging_dir(stage.path.string());
        ADD_FAILURE();
    } catch (const DsError& e) {
        EXPECT_EQ(std::string(e.what()), "暂存区中断记录无法读取，无法撤销上次中断的命令：" +
                                             stage / ".staging-journal" + "，请执行 ds clear 清空暂存区后重新暂存变更");
    }
}

// Workers share the raw-data partition files: lines of different writers may follow one
// another in any order but never mix inside a line.
TEST(StagingJournal, ConcurrentAppendsKeepEveryLineWhole) {
    Dir stage;
    const std::string path = stage / "shared";
    constexpr int kThreads = 6, kBlocks = 300;
    {
        StagingJournal journal(stage.path.string());
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int b = 0; b < kBlocks; ++b) {
                    // Blocks of several lines, long enough to need more than one buffer of a stream.
                    std::string block;
                    for (int l = 0; l < 3; ++l) {
                        block += std::string(1000 + 37 * ((b + l) % 50), static_cast<char>('a' + t)) + "\n";
                    }
                    journal.append(path, block);
                }
            });
        }
        for (auto& th : threads) th.join();
        journal.commit();
    }
    std::string all = test::read_text(path);
    size_t lines = 0, start = 0;
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        std::string line = all.substr(start, end - start);
        ASSERT_FALSE(line.empty());
        EXPECT_EQ(line.find_first_not_of(line[0]), std::string::npos) << "mixed line " << lines;
        ++lines;
        start = end + 1;
    }
    EXPECT_EQ(lines, static_cast<size_t>(kThreads * kBlocks * 3));
}

}  // namespace
}  // namespace ds::workspace
