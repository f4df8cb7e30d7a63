// Runs the official JSON-Schema-Test-Suite (draft 6) against our validator. The suite lives
// beside the checkout (or where DS_JSONSCHEMA_TEST_SUITE says); remote references are served
// from its remotes/ folder.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "util/jsonschema/schema.h"

namespace ds::util::jsonschema {
namespace {

namespace fs = std::filesystem;

// DS_JSONSCHEMA_TEST_SUITE names the suite's folder; by default it sits beside the checkout.
fs::path suite_dir() {
    const char* given = std::getenv("DS_JSONSCHEMA_TEST_SUITE");
    const fs::path dir =
        given && *given ? fs::path(given) : fs::path(DS_SOURCE_DIR) / ".." / "shared" / "jsonschema-test-suite";
    return fs::is_directory(dir / "tests" / "draft6") ? dir : fs::path();
}

Json read_json(const fs::path& path) {
    std::ifstream in(path);
    return Json::parse(in);
}

std::optional<Json> serve_remote(const fs::path& remotes, const std::string& uri) {
    const std::string prefix = "http://localhost:1234/";
    if (uri.rfind(prefix, 0) != 0) return std::nullopt;
    fs::path file = remotes / uri.substr(prefix.size());
    if (!fs::is_regular_file(file)) return std::nullopt;
    return read_json(file);
}

// Groups of the optional files we do not pass: Unicode property escapes (\p{...}) are
// beyond std::regex, and integers past the double range are not kept exactly.
const std::set<std::string> kLeftOut = {
    "optional/ecmascript-regex.json: patterns always use unicode semantics with pattern",
    "optional/ecmascript-regex.json: pattern with non-ASCII digits",
    "optional/ecmascript-regex.json: patterns always use unicode semantics with patternProperties",
    "optional/ecmascript-regex.json: patternProperties with non-ASCII digits",
    "optional/float-overflow.json: all integers are multiples of 0.5, if overflow is handled",
};

// Files of the suite we run: every required one, the optional ones, and the optional format
// checks for the formats we assert.
std::vector<std::string> suite_files() {
    std::vector<std::string> files;
    fs::path dir = suite_dir() / "tests" / "draft6";
    for (const char* sub : {"", "optional/"})
        for (const auto& entry : fs::directory_iterator(dir / sub))
            if (entry.path().extension() == ".json") files.push_back(sub + entry.path().filename().string());
    for (const char* format : {"date-time", "email", "hostname", "ipv4", "ipv6", "uri", "uri-reference", "uri-template",
                               "json-pointer", "unknown"})
        files.push_back(std::string("optional/format/") + format + ".json");
    std::sort(files.begin(), files.end());
    return files;
}

class Draft6Suite : public ::testing::TestWithParam<std::string> {};

TEST_P(Draft6Suite, EveryCaseGivesTheExpectedVerdict) {
    fs::path dir = suite_dir();
    if (dir.empty()) GTEST_SKIP() << "JSON-Schema-Test-Suite not found beside the checkout";
    fs::path remotes = dir / "remotes";
    Json groups = read_json(dir / "tests" / "draft6" / GetParam());
    for (const auto& group : groups) {
        std::string where = GetParam() + ": " + group["description"].get<std::string>();
        if (kLeftOut.count(where)) continue;
        std::optional<Schema> schema;
        try {
            schema.emplace(group["schema"], [&](const std::string& uri) { return serve_remote(remotes, uri); });
        } catch (const SchemaError& e) {
            ADD_FAILURE() << where << ": does not compile: " << e.what();
            continue;
        }
        for (const auto& test : group["tests"]) {
            bool expected = test["valid"].get<bool>();
            std::string what = where + " / " + test["description"].get<std::string>();
            EXPECT_EQ(schema->is_valid(test["data"]), expected) << what;
            // The slow path must agree with the fast one and explain every failure.
            auto violation = schema->validate(test["data"]);
            EXPECT_EQ(!violation.has_value(), expected) << what;
            if (violation) {
                EXPECT_FALSE(violation->message.empty()) << what;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, Draft6Suite,
                         ::testing::ValuesIn(suite_dir().empty() ? std::vector<std::string>{"absent"} : suite_files()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name;
                             for (char c : info.param.substr(0, info.param.size() - (info.param.size() > 5 ? 5 : 0)))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

}  // namespace
}  // namespace ds::util::jsonschema
