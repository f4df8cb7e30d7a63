/*
 * Decides whether a sample's raw file may be staged, warning about the first rule it breaks.
 * validate_data_quality goes from cheap tests to costly ones: existence, dataset type and switch,
 * then the audio probe, whose attributes feed the duration, sample-rate and timestamp rules. A
 * duration or sample rate that is not known turns off the comparison needing it and does not fail
 * the sample.
 */
#include "staging/quality_check.h"

#include <optional>

#include "core/console.h"
#include "core/site_config.h"
#include "staging/quality_switch.h"
#include "sync/probe/audio_info.h"
#include "sync/probe/file_attr.h"
#include "sync/probe/file_extension.h"

namespace ds::staging {
namespace {

// Serves the warnings only: a missing path prints as None, a non-string one as its JSON text.
std::string sample_path(const util::Json& attribute) {
    auto it = attribute.find("path");
    if (it == attribute.end()) return "None";
    return it->is_string() ? it->get<std::string>() : util::dump_json(*it);
}

// Only the first element of fileType counts; a missing, empty or non-text list gives an empty
// type.
std::string dataset_file_type(const util::Json& ds_info) {
    auto types = ds_info.find("fileType");
    if (types == ds_info.end() || !types->is_array() || types->empty() || !(*types)[0].is_string()) return "";
    return (*types)[0].get<std::string>();
}

// annotation.audio.acoustic.sample_rate of the dataset record, when there is one.
std::optional<util::Json> expected_sample_rate(const util::Json& ds_info) {
    const util::Json::json_pointer pointer("/annotation/audio/acoustic/sample_rate");
    if (!ds_info.contains(pointer) || ds_info.at(pointer).is_null()) return std::nullopt;
    return ds_info.at(pointer);
}

std::optional<double> number_at(const util::Json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

// Numbers compare by value, so 16000 equals 16000.0, but the string "16000" does not match the
// number 16000.
bool same_rate(const util::Json& probed, const util::Json& expected) {
    if (probed.is_number() && expected.is_number()) return probed.get<double>() == expected.get<double>();
    return probed == expected;
}

// The long-audio rules: every entry carries a time span that fits the recording.
bool timestamps_fit(const util::Json& entries, const util::Json& attr, const std::string& path) {
    const std::optional<double> duration = number_at(attr, "duration");
    for (const auto& entry : entries) {
        const util::Json* stamp = entry.is_object() && entry.contains("timestamp") ? &entry["timestamp"] : nullptr;
        std::optional<double> begin = stamp ? number_at(*stamp, "begin_time") : std::nullopt;
        std::optional<double> end = stamp ? number_at(*stamp, "end_time") : std::nullopt;
        if (!begin || !end) {
            warn_log("长音频样本文件" + path + "缺失begin_time/end_time,跳过样本");
            return false;
        }
        // A span of zero length, with equal begin and end, still passes.
        if (*end < *begin) {
            warn_log("长音频样本文件" + path + "标注的end_time小于begin_time,跳过样本");
            return false;
        }
        // Annotated times are scaled from seconds to the milliseconds of the probed duration: an
        // end of 12.5 becomes 12500 and fails against 12000.
        if (duration && *end * 1000 > *duration) {
            warn_log("长音频样本文件" + path + "标注的end_time超出音频时长,跳过样本");
            return false;
        }
    }
    return true;
}

}  // namespace

bool validate_data_quality(const std::set<std::string>& seen_files, const std::string& local_file,
                           const util::Json& attribute, const util::Json* annotation, const QualityContext& context) {
    const std::string path = sample_path(attribute);
    std::error_code ec;
    // A file in seen_files is taken as present without a disk lookup; for others a lookup error
    // counts as missing.
    if (!seen_files.count(local_file) && !std::filesystem::exists(local_file, ec)) {
        warn_log("样本文件" + path + "不存在,跳过样本");
        return false;
    }
    // The type is tested first, so the switch file is read only for audio datasets.
    if (dataset_file_type(context.ds_info) != SiteConfig::FILE_TYPE_AUDIO ||
        !data_quality_switch_on(context.switch_path)) {
        return true;
    }
    const std::optional<util::Json> expected_rate = expected_sample_rate(context.ds_info);
    if (sync::get_file_extension(local_file) == "pcm") return true;  // raw PCM carries no header to check

    util::Json attr;
    try {
        // A file whose size cannot be read is as unreadable as a damaged one.
        attr = sync::get_file_attr(local_file);
        sync::get_audio_info(local_file, attr);
    } catch (const std::exception&) {
        warn_log("样本文件" + path + "格式损坏,跳过样本");
        return false;
    }
    const std::optional<double> duration = number_at(attr, "duration");
    if (duration && *duration == 0) {
        warn_log("样本文件" + path + "的时长为0,跳过样本");
        return false;
    }
    // operator[] adds a null sampleRate when the probe gave none, and the null then turns the
    // comparison off.
    const util::Json& rate = attr["sampleRate"];
    if (!rate.is_null() && expected_rate && !same_rate(rate, *expected_rate)) {
        warn_log("样本文件" + path + "的采样率与实际音频不一致,跳过样本");
        return false;
    }
    // One entry alone is not held to the timestamp rules; from two entries on, each needs a span.
    if (annotation && annotation->is_array() && annotation->size() > 1) return timestamps_fit(*annotation, attr, path);
    return true;
}

}  // namespace ds::staging
