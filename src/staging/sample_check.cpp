/*
 * Checks one sample and builds the form later stages read. sample_check runs the schema rule, then
 * tests the attribute's file, stamps the annotation entries and filters the features, adding local
 * paths and offsets on the way. A sample-level entry collected during these steps is put at the
 * front of the annotation at the end. Broken rules throw, whereas failed quality or format tests
 * skip the sample; the seen set carries accepted files from one call to the next.
 */
#include "staging/sample_check.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>

#include "core/console.h"
#include "core/ds_error.h"

namespace ds::staging {
namespace {

std::string remove_double_slashes(std::string path) {
    // The search restarts after each replacement, so runs of any length collapse: a///b becomes
    // a//b, then a/b.
    size_t k;
    while ((k = path.find("//")) != std::string::npos) path.replace(k, 2, "/");
    return path;
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

long long offset_value(const std::string& text) {
    // Up to 18 digits fit in a long long, so stoll cannot overflow; signs, blanks and empty text
    // are rejected.
    bool ok = !text.empty() && text.size() < 19;
    for (char c : text) ok = ok && std::isdigit(static_cast<unsigned char>(c));
    if (!ok) throw DsError("偏移量必须是整数：" + text);
    return std::stoll(text);
}

std::string base_name(const std::string& path) {
    size_t k = path.rfind('/');
    return k == std::string::npos ? path : path.substr(k + 1);
}

// Zero-padded to nine digits, so ids sort as text in entry order: 12 gives 000000012.
std::string seg_id_of(size_t i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%09zu", i);
    return buf;
}

// The result points into obj and is valid only while that member stays in place.
const util::Json* member(const util::Json& obj, const char* key) {
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

std::string text_of(const util::Json* v) { return v && v->is_string() ? v->get<std::string>() : ""; }

// Sum of the positive spans of the entries, in seconds; integral while every time is.
struct Duration {
    double value = 0;
    bool fractional = false;

    void add(const util::Json& entry) {
        const util::Json* ts = member(entry, "timestamp");
        if (!ts) return;
        const util::Json* b = member(*ts, "begin_time");
        const util::Json* e = member(*ts, "end_time");
        if (!b || !e || !b->is_number() || !e->is_number()) return;
        double d = e->get<double>() - b->get<double>();
        // Empty and reversed spans add nothing and leave the fractional flag alone.
        if (d <= 0) return;
        value += d;
        fractional = fractional || b->is_number_float() || e->is_number_float();
    }
    // Spans 1 to 3 and 5 to 9 give the integer 6000; a span 0.5 to 2.0 gives the floating value
    // 1500.
    util::Json millis() const {
        if (fractional) return value * 1000;
        return static_cast<long long>(value) * 1000;
    }
};

}  // namespace

std::optional<util::Json> sample_check(util::Json sample, const SampleRules& rules, const std::string& ds_file_type,
                                       std::set<std::string>& seen, OperateType op) {
    rules.check_line(sample);
    if (!sample.contains("parent_sample_id")) sample["parent_sample_id"] = sample["sample_id"];
    if (!sample.contains("attribute") && !sample.contains("annotation") && !sample.contains("feature")) {
        throw DsError("必须包含attribute，annotation，feature中任意一个");
    }
    const util::Json* attr = member(sample, "attribute");
    if (op == OperateType::ADD && ds_file_type != "text" && (!attr || !member(*attr, "path"))) {
        throw DsError("非文本类数据集,必须要有文件路径");
    }

    if (attr) {
        // The target directory must stay below the dataset's sample tree.
        std::string target = text_of(member(*attr, "target_path"));
        // The added slashes let one search find ".." at the start, middle or end: "../x" becomes
        // "/../x/". A name such as "a..b" passes.
        if (("/" + target + "/").find("/../") != std::string::npos) throw DsError("target_path不合法：" + target);
    }

    util::Json common = util::Json::object();
    common["sample_id"] = sample["sample_id"];
    common["parent_sample_id"] = sample["parent_sample_id"];
    common["seg_id"] = "";
    if (sample.contains("sample_info")) common["sample_info"] = sample["sample_info"];

    if (attr && member(*attr, "path")) {
        std::string path = text_of(member(*attr, "path"));
        std::optional<std::string> offset;
        // Splits an archive reference at its last colon: /d/x.ark:120 gives the file /d/x.ark and
        // the offset 120.
        if (path.find(".ark:") != std::string::npos) {
            size_t k = path.rfind(':');
            offset = path.substr(k + 1);
            path = path.substr(0, k);
        }
        std::string local = remove_double_slashes(path);
        if (local.empty() || local.front() != '/') throw DsError("文件路径必须是绝对路径：" + local);
        // A file already accepted skips the quality and name tests, but its format and type are
        // still tested for each sample.
        bool first_time = !seen.count(local);
        if (first_time && !rules.data_quality(seen, local, *attr, member(sample, "annotation"))) return std::nullopt;
        if (first_time && base_name(local).find_first_of(" '\"") != std::string::npos) {
            throw DsError("样本文件" + text_of(member(*attr, "path")) +
                          "名称不合法，不允许存在空格，单双引号,跳过样本");
        }
        std::string file_type = text_of(member(*attr, "file_type"));
        if (!rules.file_format(file_type, local)) return std::nullopt;
        // Reached only after the quality, name and format tests, so a file they turn down is
        // tested again when it next appears.
        seen.insert(local);
        // This changes the object attr points to; what is needed from attr has been read by now.
        sample["attribute"]["local_file_path"] = local;
        if (file_type != ds_file_type) {
            throw DsError("此数据集只允许上传[" + ds_file_type + "]类型的样本，非法样本类型：[" + file_type + "]");
        }
        if (offset) common["ark_offset"] = offset_value(*offset);
    }

    Duration duration;
    if (sample.contains("annotation")) {
        util::Json& entries = sample["annotation"];
        if (!entries.is_array()) throw DsError("annotation必须是数组");
        for (size_t i = 0; i < entries.size(); ++i) {
            util::Json& entry = entries[i];
            if (!entry.is_object()) throw DsError("annotation的元素必须是对象");
            // The sample id and segment number are set before the entry rule runs, so it sees the
            // completed entry. Values already present under these keys are overwritten.
            entry["sample_id"] = sample["sample_id"];
            entry["seg_id"] = seg_id_of(i);
            rules.check_entry(entry);
            duration.add(entry);
        }
    } else {
        sample["annotation"] = util::Json::array();
    }
    if (duration.value > 0) common["duration"] = duration.millis();
    // Inserted after the loop, so the sample-level entry, with its empty seg_id, neither shifts
    // the segment numbers nor goes through the entry rule. It is present even when the sample had
    // no annotation.
    sample["annotation"].insert(sample["annotation"].begin(), std::move(common));

    util::Json kept = util::Json::array();
    if (sample.contains("feature")) {
        // These two sets cover this sample only, unlike seen, so different samples may share a
        // feature file.
        std::set<std::string> files, names;
        for (util::Json feature : sample["feature"]) {
            std::string path = text_of(member(feature, "path"));
            // Exactly one colon is required: /d/f.ark:35 passes, while a path without an offset or
            // with a second colon fails.
            size_t colon = path.find(':');
            if (colon == std::string::npos || path.find(':', colon + 1) != std::string::npos) {
                throw DsError("feature的path必须符合格式： 特征文件路径:偏移量");
            }
            std::string local = remove_double_slashes(path.substr(0, colon));
            if (local.empty() || local.front() != '/') throw DsError("文件路径必须是绝对路径：" + local);
            // A missing file drops only this feature; the sample goes on, and the feature's name
            // stays free for a later one.
            if (!seen.count(local) && !exists(local)) {
                warn_log("特征文件" + local + "不存在,跳过特征");
                continue;
            }
            std::string name = text_of(member(feature, "feat"));
            if (files.count(local)) throw DsError("多种feat不可以指向同一个文件" + local);
            if (names.count(name)) throw DsError(name + "不可以重复录入");
            files.insert(local);
            names.insert(name);
            seen.insert(local);
            feature["local_file_path"] = local;
            feature["ark_offset"] = offset_value(path.substr(colon + 1));
            kept.push_back(std::move(feature));
        }
    }
    sample["feature"] = std::move(kept);
    return sample;
}

}  // namespace ds::staging
