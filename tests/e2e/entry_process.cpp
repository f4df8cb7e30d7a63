/*
 * Runs a program in a fresh temporary directory under a controlled environment and hands back its
 * output and exit status. The directory is both HOME and working directory, and it lasts as long
 * as the sandbox, so files left by one run are there for the next. The environment is rebuilt for
 * each run from the current process and the public env map, so changes to env between runs take
 * effect.
 */
#include "e2e/entry_process.h"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "support/process_runner.h"

extern char** environ;

namespace ds::e2e {
namespace {

constexpr int kTimeoutSeconds = 120;

std::vector<std::string> child_environment(const std::filesystem::path& home,
                                           const std::map<std::string, std::string>& extra) {
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        size_t eq = entry.find('=');
        if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    // Removed before extra is applied, so the caller's shell cannot sway a run but a test can
    // still set them.
    for (const char* name : {"DS_IDC", "DS_ENV", "DS_TEST", "DS_IS_DEBUG", "COLUMNS"}) vars.erase(name);
    vars["HOME"] = home.string();
    // No site file: tests that want the internal edition point these at their own file.
    vars["DS_SITE_ENV_FILE"] = (home / "no-site-env").string();
    vars["DS_SITE_ENV_FILE_ALT"] = (home / "no-site-env-alt").string();
    for (const auto& [k, v] : extra) {
        if (v.empty()) vars.erase(k);
        else vars[k] = v;
    }
    std::vector<std::string> out;
    for (const auto& [k, v] : vars) out.push_back(k + "=" + v);
    return out;
}

}  // namespace

EntrySandbox::EntrySandbox() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ds-entry-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern then holds the real directory name.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
}

EntrySandbox::~EntrySandbox() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

ProcessResult EntrySandbox::run(const std::vector<std::string>& args, const std::string& program) const {
    std::map<std::string, std::string> vars;
    for (const auto& entry : child_environment(dir_, env)) {
        size_t eq = entry.find('=');
        vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    test::ProcessResult r = test::run_process(program, args, vars, dir_, kTimeoutSeconds);
    if (r.timed_out) r.err += "\n[test: killed after " + std::to_string(kTimeoutSeconds) + " s]";
    return ProcessResult{r.status, std::move(r.out), std::move(r.err)};
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a break still counts, while a final break adds no empty line:
        // "a\n\nb\n" gives "a", "" and "b".
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace ds::e2e
