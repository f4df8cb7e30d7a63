/*
 * Accepts a new version only if it has the form v1.2.3 and is not below the last formal one.
 * check_version calls check_version_against twice, first for the form alone and then with the
 * version last_formal_version returns. Order is decided by comparing zero-padded strings, which
 * works because groups are limited to kMaxGroupDigits.
 */
#include "workspace/version_check.h"

#include <vector>

#include "core/ds_error.h"
#include "workspace/last_version.h"

namespace ds::workspace {
namespace {

constexpr size_t kMaxGroupDigits = 3;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "^v\d+\.\d+\.\d+$" over ASCII digits.
bool well_formed(const std::string& version) {
    // The shortest valid version, "v1.2.3", has six characters.
    if (version.size() < 6 || version[0] != 'v') return false;
    int groups = 0;
    size_t pos = 1;
    while (true) {
        size_t start = pos;
        while (pos < version.size() && is_digit(version[pos])) ++pos;
        // An empty group fails here, as in "v1..2" or after the last dot of "v1.2.".
        if (pos == start) return false;
        ++groups;
        if (pos == version.size()) return groups == 3;
        if (version[pos] != '.' || groups == 3) return false;
        ++pos;
    }
}

std::vector<std::string> groups_of(const std::string& version) {
    std::string bare;
    // "v1.20.111" becomes the groups "1", "20" and "111".
    for (char c : version)
        if (c != 'v') bare += c;
    std::vector<std::string> groups;
    size_t start = 0;
    while (true) {
        size_t dot = bare.find('.', start);
        groups.push_back(bare.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) return groups;
        start = dot + 1;
    }
}

std::string padded(const std::vector<std::string>& groups) {
    std::string out;
    // v1.9.0 becomes "001009000" and v1.10.0 "001010000", so text order matches number order.
    for (const auto& g : groups)
        out += g.size() < kMaxGroupDigits ? std::string(kMaxGroupDigits - g.size(), '0') + g : g;
    return out;
}

}  // namespace

void check_version_against(const std::string& version, const std::optional<std::string>& last_formal) {
    if (!well_formed(version)) throw DsError("版本号[" + version + "],不符合规范。例: v1.20.111");
    if (!last_formal) return;
    if (*last_formal == version) throw DsError("版本已存在,请核对版本号.");
    auto given = groups_of(version);
    auto last = groups_of(*last_formal);
    // The last formal version has not passed well_formed, so its group count may differ.
    if (given.size() != last.size()) throw DsError("版本对比异常，请联系管理员");
    // The groups are joined without separators, so a longer one would shift the digits after it
    // and spoil the comparison.
    for (const auto& g : given)
        if (g.size() > kMaxGroupDigits)
            throw DsError("每一个小版本最多支持" + std::to_string(kMaxGroupDigits) + "位数");
    if (padded(last) > padded(given))
        throw DsError("版本号必须递增，请核对版本号。当前云端最新版本号为：" + *last_formal);
}

void check_version(const std::string& version, const std::string& ds_name) {
    // A malformed name is refused before the service is asked.
    check_version_against(version, std::nullopt);
    check_version_against(version, last_formal_version(ds_name));
}

}  // namespace ds::workspace
