// The entry run seen from outside: help endings, the failure path, debug mode and the
// logging configuration beside the executable.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "e2e/entry_process.h"

namespace ds::e2e {
namespace {

// An internal-edition sandbox in the main data centre (no test-environment notice).
struct InternalSandbox : EntrySandbox {
    // The base constructor has already made the directory, so the file can be written here. The
    // stream is a temporary, closed at the end of its statement, before any run reads the file.
    InternalSandbox() {
        std::ofstream(dir() / "site-env") << "DS_IDC = d6\n";
        env["DS_SITE_ENV_FILE"] = (dir() / "site-env").string();
    }
};

// Group 1 is the optional microseconds and group 2 the message after the two spaces that follow
// ERROR.
const std::regex kErrorLine(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d(\.\d{6})?\] ERROR  (.*)$)");

// Returns only the messages, without their timestamps, so tests can compare them exactly. Lines of
// other levels or shapes are skipped.
std::vector<std::string> error_lines(const std::string& out) {
    std::vector<std::string> found;
    for (const auto& line : lines_of(out)) {
        std::smatch m;
        if (std::regex_match(line, m, kErrorLine)) found.push_back(m[2]);
    }
    return found;
}

TEST(EntryRun, CommandsWithoutHandlerPrintHelpAndSucceed) {
    InternalSandbox box;
    auto top = box.run({});
    EXPECT_EQ(top.status, 0) << top.err;
    // rfind with position 0 tries only the start of the text, so this is a prefix check.
    EXPECT_EQ(top.out.rfind("usage: ds [-h] [--debug] [--target-idc {d6,d4,st}]", 0), 0u) << top.out;
    EXPECT_NE(top.out.find("    search              简单条件检索\n"), std::string::npos);
    EXPECT_TRUE(top.err.empty()) << top.err;

    auto batch = box.run({"batch"});
    EXPECT_EQ(batch.status, 0);
    EXPECT_EQ(batch.out.rfind("usage: ds batch [-h] {update,release} ...\n", 0), 0u) << batch.out;
}

TEST(EntryRun, TestCentresAnnounceThemselves) {
    struct Case {
        const char* site;
        // The notice is expected both when the site file names no data centre and when it names
        // d0. The d6 row also has spaces around the equals sign, so it passes only if they are
        // trimmed.
        bool notice;
    } cases[] = {{"DS_OTHER=1\n", true}, {"DS_IDC=d0\n", true}, {"DS_IDC = d6\n", false}};
    for (const auto& c : cases) {
        EntrySandbox box;
        std::ofstream(box.dir() / "site-env") << c.site;
        box.env["DS_SITE_ENV_FILE"] = (box.dir() / "site-env").string();
        auto run = box.run({"batch"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out.find("] INFO  请注意,当前脚本为测试环境\n") != std::string::npos, c.notice)
            << c.site << run.out;
    }
}

TEST(EntryRun, CommandLineErrorsEndWithStatusTwoOnStandardError) {
    InternalSandbox box;
    auto missing = box.run({"create", "-n", "demo"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_TRUE(missing.out.empty()) << missing.out;
    EXPECT_NE(missing.err.find("ds create: error: the following arguments are required: -t/--type"), std::string::npos);
    // The sandbox removes DS_TEST from the environment, and without it this command is refused as
    // a command line error.
    EXPECT_EQ(box.run({"test"}).status, 2);
    EXPECT_EQ(box.run({"--pc", "4", "push"}).status, 2);
    auto help = box.run({"release", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: ds release [-h] -m COMMENT", 0), 0u) << help.out;
}

TEST(EntryRun, FailurePrintsExactlyOneErrorLineAndExitsOne) {
    InternalSandbox box;
    box.env["DS_TEST"] = "1";
    // The bad number gets past the command line parser and fails later as a conversion, hence
    // status 1 on standard output rather than 2 on standard error.
    auto run = box.run({"--pc", "x", "clear"});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_EQ(error_lines(run.out),
              std::vector<std::string>{"命令执行失败,错误：[invalid literal for int() with base 10: 'x']"})
        << run.out;
    EXPECT_EQ(lines_of(run.out).size(), 1u) << run.out;  // debug off: no traceback
}

TEST(EntryRun, DebugFlagTurnsDebugOnWithoutAnnouncingItself) {
    InternalSandbox box;
    box.env["DS_TEST"] = "1";
    // With the flag alone, debug lines appear but the announcement does not.
    auto run = box.run({"--debug", "--pc", "3"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.find("开启debug日志"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("] DEBUG 处理进程数量：3\n"), std::string::npos) << run.out;

    // The announcement shows when the environment had already turned debug on before the flag was
    // read. DS_TEST is still set from above, as env carries over between runs.
    box.env["DS_IS_DEBUG"] = "DEBUG";
    auto already = box.run({"--debug"});
    EXPECT_NE(already.out.find("] DEBUG 开启debug日志\n"), std::string::npos) << already.out;
}

TEST(EntryRun, DebugFailureShowsTracebackBeforeTheErrorLine) {
    InternalSandbox box;
    box.env["DS_TEST"] = "1";
    auto run = box.run({"--debug", "--pc", "x", "clear"});
    EXPECT_EQ(run.status, 1);
    auto lines = lines_of(run.out);
    // Three lines describe the exception and the fourth is the usual error line. The assertion
    // also guards the indexes up to lines[3].
    ASSERT_EQ(lines.size(), 4u) << run.out;
    EXPECT_EQ(lines[0].rfind("异常类型: ", 0), 0u);
    EXPECT_EQ(lines[1], "异常信息: invalid literal for int() with base 10: 'x'");
    EXPECT_EQ(lines[2], "堆栈信息:");
    EXPECT_EQ(error_lines(lines[3]).size(), 1u);
    EXPECT_FALSE(run.err.empty());  // the trace goes to standard error
}

TEST(EntryRun, DeveloperCommandShowsUserAndSettingsButNoSecret) {
    InternalSandbox box;
    // Put into the child's environment so that its absence from the output below means something.
    box.env["DS_SERVICE_AUTHORIZATION"] = "secret-token-123";
    box.env["USER"] = "alice";
    box.env["DS_TEST"] = "1";
    auto run = box.run({"test"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("] INFO  用户名："), std::string::npos) << run.out;
    // The value comes from the site file written by InternalSandbox.
    EXPECT_NE(run.out.find("\"IDC\": \"d6\""), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("secret-token-123"), std::string::npos) << run.out;
    // An empty value unsets the variable in the child, so the same sandbox now gets the refusal.
    box.env["DS_TEST"] = "";
    EXPECT_EQ(box.run({"test"}).status, 2);
}

// logging.json is read beside the executable, so these runs use a copy of it.
struct CopiedProgram : InternalSandbox {
    std::string program;
    // The bin directory must exist before the copy and before write_logging, whose stream would
    // otherwise fail silently. copy_file carries the permissions over, so the copy can be
    // executed.
    CopiedProgram() {
        std::filesystem::create_directories(dir() / "bin");
        program = (dir() / "bin" / "ds").string();
        std::filesystem::copy_file(DS_BINARY, program);
    }
    // Replaces the whole file; call it before run, as the program reads it on starting.
    void write_logging(const std::string& text) { std::ofstream(dir() / "bin" / "logging.json") << text; }
};

TEST(EntryRun, LoggingConfigWithoutRequiredHandlerFailsEveryCommand) {
    CopiedProgram box;
    box.write_logging(R"({"version": 1, "handlers": {"info_file_handler": {"class": "logging.FileHandler",
                          "filename": "/var/log/info.log"}}, "root": {"level": "INFO"}})");
    // Both commands only print help and succeed without this configuration, so status 1 shows that
    // logging is set up before help is reached.
    for (auto args : {std::vector<std::string>{}, std::vector<std::string>{"batch"}}) {
        auto run = box.run(args, box.program);
        EXPECT_EQ(run.status, 1) << run.out << run.err;
        // The message itself is just the quoted name of the absent handler; the square brackets
        // belong to the surrounding error text.
        EXPECT_EQ(error_lines(run.out), std::vector<std::string>{"命令执行失败,错误：['error_file_handler']"})
            << run.out;
    }
}

TEST(EntryRun, LoggingConfigPutsItsFilesInTheWorkingDirectory) {
    CopiedProgram box;
    box.write_logging(R"({"version": 1,
        "handlers": {"error_file_handler": {"class": "logging.FileHandler", "level": "ERROR", "filename": "/nowhere/e.log"},
                     "info_file_handler": {"class": "logging.FileHandler", "level": "INFO", "filename": "/nowhere/i.log"}},
        "root": {"level": "INFO", "handlers": ["error_file_handler", "info_file_handler"]}})");
    // The configured paths lie in a directory that need not exist. Only their place in the
    // handlers matters: the files get fixed names in the working directory, which is the sandbox.
    auto run = box.run({}, box.program);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    // Created even though this run succeeds and has no error to log.
    EXPECT_TRUE(std::filesystem::exists(box.dir() / "ds_error.log"));
    EXPECT_TRUE(std::filesystem::exists(box.dir() / "ds_info.log"));
}

}  // namespace
}  // namespace ds::e2e
