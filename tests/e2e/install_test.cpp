// The installed tree: `cmake --install` of this build into a temporary prefix, the bash
// completion driven the way bash drives it, the manual pages rendered by man, and the package.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>

#include "support/platform_fixture.h"
#include "support/process_runner.h"
#include "support/text_files.h"
#include "unit/sync/audio_fixtures.h"

namespace ds::test {
namespace {

std::vector<std::string> sorted_lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    std::sort(out.begin(), out.end());
    return out;
}

std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
    return out;
}

class InstallE2E : public ::testing::Test {
protected:
    // One install for the whole suite: it copies a few megabytes, and every test only reads it.
    static void SetUpTestSuite() {
        sandbox_ = std::make_unique<ClientRun>();
        prefix_ = sandbox_->root() / "prefix";
        install_ = run({DS_CMAKE_COMMAND, "--install", DS_BUILD_DIR, "--prefix", prefix_.string()});
    }
    static void TearDownTestSuite() { sandbox_.reset(); }

    void SetUp() override { ASSERT_EQ(install_.status, 0) << install_.out << install_.err; }

    static ProcessResult run(std::vector<std::string> command, const fs::path& cwd = {}) {
        std::string program = command.front();
        command.erase(command.begin());
        if (program.find('/') == std::string::npos) {
            command.insert(command.begin(), program);
            program = "/usr/bin/env";
        }
        return run_process(program, command, sandbox_->env(), cwd.empty() ? sandbox_->work_dir() : cwd, 120);
    }

    // COMPREPLY of the installed completion for the line typed so far, the cursor at its end,
    // sorted. The words are split as bash splits them, "=" being a word of its own.
    static std::vector<std::string> complete(const std::string& line, const fs::path& cwd = {}) {
        std::vector<std::string> words;
        std::istringstream in(line);
        for (std::string w; in >> w;) {
            for (size_t eq; (eq = w.find('=')) != std::string::npos; w = w.substr(eq + 1)) {
                if (eq > 0) words.push_back(w.substr(0, eq));
                words.push_back("=");
            }
            if (!w.empty()) words.push_back(w);
        }
        if (line.empty() || line.back() == ' ') words.push_back("");
        std::vector<std::string> command{"bash",
                                         "--norc",
                                         "-c",
                                         "source \"$1\"; shift; COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); "
                                         "_ds; printf '%s\\n' \"${COMPREPLY[@]}\"",
                                         "bash",
                                         (prefix_ / "share/bash-completion/completions/ds").string()};
        command.insert(command.end(), words.begin(), words.end());
        ProcessResult r = run(command, cwd);
        EXPECT_EQ(r.status, 0) << line << "\n" << r.err;
        EXPECT_EQ(r.err, "") << line;
        return sorted_lines(r.out);
    }

    // The developer probe of a FLAC file with the given ds: TagLib's module is found relative to
    // that program wherever it was installed.
    static void expect_flac_probed(const fs::path& ds) {
        auto env = sandbox_->env();
        env["DS_TEST"] = "1";
        ProcessResult r = run_process(ds.string(), {"test", "--path", fixtures::audio_fixture("tone.flac")}, env,
                                      sandbox_->work_dir(), 60);
        EXPECT_EQ(r.status, 0) << ds << r.out << r.err;
        EXPECT_NE(r.out.find("\"format\": \"flac\""), std::string::npos) << ds << r.out;
        EXPECT_NE(r.out.find("\"sampleRate\": 16000, \"channels\": 1"), std::string::npos) << ds << r.out;
    }

    // The libraries the program names; each is mapped at every start.
    static std::vector<std::string> needed_libraries(const fs::path& program) {
        ProcessResult r = run({"readelf", "-d", program.string()});
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<std::string> out;
        std::istringstream in(r.out);
        for (std::string line; std::getline(in, line);) {
            auto open = line.find("(NEEDED)");
            auto from = line.find('[');
            if (open != std::string::npos && from != std::string::npos)
                out.push_back(line.substr(from + 1, line.find(']') - from - 1));
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    static inline std::unique_ptr<ClientRun> sandbox_;
    static inline fs::path prefix_;
    static inline ProcessResult install_;
};

TEST_F(InstallE2E, FilesLandWhereShellsAndManLookForThem) {
    for (const char* path :
         {"bin/ds", "bin/ds-platform", "lib/ds/ds-audio-tags.so", "share/bash-completion/completions/ds",
          "share/zsh/site-functions/_ds", "share/man/man1/ds.1", "share/man/man1/ds-platform.1"})
        EXPECT_TRUE(fs::is_regular_file(prefix_ / path)) << path;
    ProcessResult help = run({(prefix_ / "bin/ds").string(), "-h"});
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_EQ(help.out.rfind("usage: ds [-h] [--debug]", 0), 0u) << help.out;
    ProcessResult platform_help = run({(prefix_ / "bin/ds-platform").string(), "--help"});
    EXPECT_EQ(platform_help.status, 0) << platform_help.err;
    EXPECT_EQ(platform_help.out.rfind("usage: ds-platform --data DIR", 0), 0u) << platform_help.out;
    expect_flac_probed(prefix_ / "bin/ds");
}

// What ds maps at start: TagLib, libcurl and libsndfile are loaded when first needed, and the
// C++ runtime, OpenSSL and libuuid are linked in, so the loader has only the C library to bind.
TEST_F(InstallE2E, DsNamesOnlyTheCLibraries) {
    std::vector<std::string> needed = needed_libraries(prefix_ / "bin/ds");
    std::erase_if(needed, [](const std::string& name) { return name.starts_with("ld-"); });  // the loader itself
    for (const auto& name : needed) {
        for (const char* lazy : {"libtag", "libcurl", "libsndfile"}) {
            EXPECT_FALSE(name.starts_with(lazy)) << name;
        }
    }
    if (DS_STATIC_RUNTIME_BUILD) {
        EXPECT_EQ(joined(needed), "libc.so.6 libm.so.6");
    }
}

TEST_F(InstallE2E, BashCompletionFollowsTheGrammar) {
    fs::path files = sandbox_->root() / "files";
    fs::create_directories(files / "sets");
    for (const char* name : {"samples.jsonl", "sample_ids.txt", "ds.json"}) write_text(files / name, "");
    struct Row {
        const char* line;
        const char* expected;  // sorted, space-joined
    } rows[] = {
        {"ds cl", "clear clone"},
        {"ds clone --h", "--hard-download --help"},
        {"ds search --raw-a", "--raw-ann --raw-attr"},
        {"ds batch u", "update"},
        {"ds batch ", "release update"},
        {"ds --debug --target-idc ", "d4 d6 st"},
        {"ds --target-idc=d6 cr", "create"},
        {"ds --target d4 batch release --c", "--comment"},
        {"ds create -t ", "logic phy"},
        {"ds create -g test", "test1 test2 test3 test4 test5 test6"},
        {"ds create -z", "-zhn"},  // the external edition's option, in the one completion
        {"ds add --parse-mode ", "jsonl scp"},
        {"ds add --parse=j", "jsonl"},  // a unique prefix with its value joined
        {"ds update -dqs o", "off on"},
        {"ds create --name ", ""},         // free text: nothing to offer
        {"ds create --name -t p", "phy"},  // a value never starts with a dash: "-t" is an option
        {"ds push -", "--help -h"},
        {"ds push ", ""},
        {"ds add -sf sa", "sample_ids.txt samples.jsonl"},
        {"ds add -p ds.json se", "sets"},  // a list option keeps taking paths
        {"ds search --by-sample-id=sa", "sample_ids.txt samples.jsonl"},
        {"ds annotate -f d", "ds.json"},
        {"ds --bogus cl", "clear clone"},
    };
    for (const auto& row : rows) EXPECT_EQ(joined(complete(row.line, files)), row.expected) << row.line;
}

TEST_F(InstallE2E, ManPagesRender) {
    struct Page {
        const char* file;
        std::vector<std::string> shows;
    } pages[] = {
        {"share/man/man1/ds.1",
         {"ds - command-line client", "batch update", "批量跨数据集更新样本标注", "-dqs, --data_quality_switch",
          "数据质检开关", "Default: on", "-zhn, --zh-name", "External edition only", "ds search --raw-ann",
          "EXIT STATUS"}},
        {"share/man/man1/ds-platform.1",
         {"--data DIR", "--extra-port N", "Default: 18001", "DS_SERVICE_AUTHORIZATION"}},
    };
    for (const auto& page : pages) {
        auto env = sandbox_->env();
        env["MANWIDTH"] = "80";
        env["LANG"] = "C.UTF-8";
        ProcessResult r =
            run_process("/usr/bin/env", {"man", "-l", (prefix_ / page.file).string()}, env, sandbox_->work_dir(), 60);
        EXPECT_EQ(r.status, 0) << page.file << r.err;
        EXPECT_EQ(r.err, "") << page.file;
        for (const auto& text : page.shows) EXPECT_NE(r.out.find(text), std::string::npos) << page.file << ": " << text;
    }
}

TEST_F(InstallE2E, ZshCompletionIsValidZsh) {
    ProcessResult r = run({"zsh", "-n", (prefix_ / "share/zsh/site-functions/_ds").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

TEST_F(InstallE2E, DebianPackageHoldsTheSameFilesAndDeclaresItsLibraries) {
    fs::path out = sandbox_->root() / "package";
    ProcessResult pack = run({DS_CPACK_COMMAND, "-G", "DEB", "--config",
                              std::string(DS_BUILD_DIR) + "/CPackConfig.cmake", "-B", out.string()});
    ASSERT_EQ(pack.status, 0) << pack.out << pack.err;
    fs::path deb;
    for (const auto& e : fs::directory_iterator(out))
        if (e.path().extension() == ".deb") deb = e.path();
    ASSERT_FALSE(deb.empty()) << pack.out;

    fs::path root = sandbox_->root() / "unpacked";
    ASSERT_EQ(run({"dpkg-deb", "-x", deb.string(), root.string()}).status, 0);
    struct {
        const char* installed;
        const char* packaged;  // Debian's zsh reads packaged completions from vendor-completions
    } files[] = {{"share/bash-completion/completions/ds", "usr/share/bash-completion/completions/ds"},
                 {"share/zsh/site-functions/_ds", "usr/share/zsh/vendor-completions/_ds"},
                 {"share/man/man1/ds.1", "usr/share/man/man1/ds.1"},
                 {"share/man/man1/ds-platform.1", "usr/share/man/man1/ds-platform.1"}};
    for (const auto& f : files) EXPECT_EQ(read_text(root / f.packaged), read_text(prefix_ / f.installed)) << f.packaged;
    for (const char* program : {"usr/bin/ds", "usr/bin/ds-platform"}) {
        ProcessResult help = run({(root / program).string(), "--help"});
        EXPECT_EQ(help.status, 0) << program << help.err;
    }
    expect_flac_probed(root / "usr/bin/ds");

    ProcessResult depends = run({"dpkg-deb", "-f", deb.string(), "Depends"});
    ASSERT_EQ(depends.status, 0) << depends.err;
    // TagLib through its module; OpenSSL and libuuid are linked into ds (libcurl brings its own OpenSSL).
    for (const char* library : {"libc6", "libcurl4", "libsqlite3-0", "libsndfile1", "libtag1v5"})
        EXPECT_NE(depends.out.find(library), std::string::npos) << library << " in " << depends.out;
}

}  // namespace
}  // namespace ds::test
