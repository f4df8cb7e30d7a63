#pragma once
// The settings record of one run. It is a value: the main thread owns one, and
// every pool task or worker thread gets its own copy taken when the pool starts
// (see ScopedSiteConfig). Connection state lives in connection objects, not here.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ds {

struct SiteConfig {
    // ---- constants, general ----
    static constexpr const char* VERSION = "1.0.5";
    static constexpr const char* NON_VERSION = "NON_VERSION";
    static constexpr const char* TEMP_VERSION = "TEMP_VERSION";
    static constexpr const char* ADD = "add";
    static constexpr const char* UPDATE = "update";
    static constexpr const char* RM = "rm";
    static constexpr int PAGE_DATA_MAX_SIZE = 3000;
    static constexpr const char* LOG_FILE = "\xEF\xBD\x9E/ds_log/{}.log";  // full-width tilde

    // ---- workspace cache paths, relative to the workspace root ----
    static constexpr const char* LOCAL_CACHE_PATH = ".ds_cache";
    static constexpr const char* LOCAL_CACHE_CHANGE_PATH = ".ds_cache/changes";
    static constexpr const char* LOCAL_CACHE_MD5_PATH = ".ds_cache/md5";
    static constexpr const char* LOCAL_CACHE_VERSION_PATH = ".ds_cache/version";
    static constexpr const char* LOCAL_CACHE_DS_INFO_PATH = ".ds_cache/ds_info";
    static constexpr const char* LOCAL_CACHE_DATA_QUALITY_SWITCH_PATH = ".ds_cache/data_quality_switch";

    // ---- change-file names ("{}" takes the batch suffix) ----
    static constexpr const char* DS_ANNOTATION_CHANGE_FILE = "ds-annotation.jsonl";
    static constexpr const char* RAW_DATA_ANNOTATION_SCHEMA_CHECKED_FILE =
        "raw-data-annotation-schema-checked.jsonl-{}";
    static constexpr const char* RAW_DATA_ANNOTATION_SAMPLE_ID_CHECKED_FILE =
        "raw-data-annotation-sample-id-checked.jsonl-{}";
    static constexpr const char* RAW_DATA_ANNOTATION_CHANGE_FILE = "raw-data-annotation-result.jsonl-{}";
    static constexpr const char* RAW_DATA_CHANGE_FILE = "raw-data.jsonl-{}";
    static constexpr const char* RAW_DATA_RM_CHANGE_FILE = "raw-data-rm.jsonl-{}";
    static constexpr const char* EXTRA_DATA_CHANGE_FILE = "extra-data.jsonl";
    static constexpr const char* RAW_DATA_MD5_CHANGE_FILE = "raw-data-md5.jsonl-{}";
    static constexpr const char* EXTRA_DATA_MD5_CHANGE_FILE = "extra-data-md5.jsonl";

    // ---- event names ----
    static constexpr const char* EVENT_DS_SOURCE = "ds_source";
    static constexpr const char* EVENT_DS_ANN_ADD = "ds_ann_add";
    static constexpr const char* EVENT_DS_ANN_UPDATE = "ds_ann_update";
    static constexpr const char* EVENT_DS_ANN_RM = "ds_ann_rm";
    static constexpr const char* EVENT_RAW_DATA_ADD = "raw_data_add";
    static constexpr const char* EVENT_RAW_DATA_RM = "raw_data_rm";
    static constexpr const char* EVENT_RAW_ANN_ADD = "raw_ann_add";
    static constexpr const char* EVENT_RAW_ANN_UPDATE = "raw_ann_update";
    static constexpr const char* EVENT_RAW_ANN_RM = "raw_ann_rm";
    static constexpr const char* EVENT_RAW_ANN_BATCH_ADD = "raw_ann_batch_add";
    static constexpr const char* EVENT_RAW_ANN_BATCH_UPDATE = "raw_ann_batch_update";
    static constexpr const char* EVENT_RAW_ANN_BATCH_RM = "raw_ann_batch_rm";
    static constexpr const char* EVENT_EXTRA_DATA_ADD = "extra_data_add";
    static constexpr const char* EVENT_EXTRA_DATA_UPDATE = "extra_data_update";
    static constexpr const char* EVENT_EXTRA_DATA_RM = "extra_data_rm";

    // ---- push stages and reserved connection words ----
    static constexpr const char* PUSH_INIT = "init";
    static constexpr const char* PUSH_START = "start";
    static constexpr const char* PUSH_PROCESSING = "processing";
    static constexpr const char* PUSH_END = "end";
    static constexpr const char* PUSH_FINISH = "finish";
    static constexpr const char* WS_STATUS_INIT = "init";
    static constexpr const char* WS_STATUS_SUCCESS = "success";
    static constexpr const char* WS_STATUS_FAILED = "failed";
    static constexpr const char* WS_STATUS_UNKNOWN = "unknown";

    // ---- file types ----
    static constexpr const char* FILE_TYPE_AUDIO = "audio";
    static constexpr const char* FILE_TYPE_TEXT = "text";
    static constexpr const char* FILE_TYPE_VIDEO = "video";
    static constexpr const char* FILE_TYPE_IMAGE = "image";
    static constexpr const char* FILE_TYPE_FEATURE = "feature";
    static constexpr const char* FILE_TYPE_ORIGIN = "origin";

    // ---- search match modes ----
    static constexpr const char* MATCH_MODE_EXACT = "EXACT";
    static constexpr const char* MATCH_MODE_FUZZY = "FUZZY";
    static constexpr const char* MATCH_MODE_PREFIX = "PREFIX";
    static constexpr const char* MATCH_MODE_MULTIPLE_REG = "MULTIPLE_REG";

    static const std::map<std::string, std::string>& DS_TYPE_MAP();
    static const std::map<std::string, std::vector<std::string>>& FILE_ALLOW_FORMAT();
    static const std::map<std::string, int>& MODE_MAX_COUNT();

    // ---- settings ----
    std::string ORG = "norvane";  // a permission reply may replace it
    int PC = default_process_count();
    std::optional<std::string> IDC;
    std::optional<std::string> ENV;
    std::optional<std::string> HTTP_ADDRESS_MANAGEMENT;
    std::optional<std::string> HTTP_MAIN_IDC_ADDRESS_MANAGEMENT;
    std::optional<std::string> WS_ADDRESS_MANAGEMENT;
    std::vector<std::string> WS_ADDRESS_MANAGEMENT_FILE_PUSH;
    std::optional<std::string> HTTP_ADDRESS_SEARCH;
    std::optional<std::string> HTTP_ADDRESS_ACC;
    std::optional<std::string> USER_NAME;
    std::map<std::string, std::optional<std::string>> CACHE;  // getenv cache
    std::optional<std::string> CWD;
    std::optional<nlohmann::ordered_json> DS_SERVER_PATH;
    std::string SAMPLE_FILE_ALIAS;
    std::string EXTRA_FILE_ALIAS;
    std::string SERVICE_AUTHORIZATION;
    std::string KELMOR_DEBUG_HOST;
    // Parsed site environment files by path, kept once they hold an entry.
    std::map<std::string, std::map<std::string, std::string>> SITE_ENV_TABLES;
    // Schema catalogue by key; empty until fetched (an empty reply is asked again).
    nlohmann::ordered_json VALIDATE_JSONS = nlohmann::ordered_json::object();

    // Progress counters of the thread that draws the push progress.
    long long PUSH_TOTAL_COUNT = 0;
    long long PUSHED_COUNT = 0;
    long long PUSHED_FILE_SIZE = 0;

    static int default_process_count();
};

// The settings record of the calling thread.
SiteConfig& site_config();

// Installs a copy of a settings record as the current thread's record for its lifetime.
class ScopedSiteConfig {
public:
    explicit ScopedSiteConfig(const SiteConfig& copy);
    ~ScopedSiteConfig();
    ScopedSiteConfig(const ScopedSiteConfig&) = delete;
    ScopedSiteConfig& operator=(const ScopedSiteConfig&) = delete;

private:
    SiteConfig saved_;
};

}  // namespace ds
