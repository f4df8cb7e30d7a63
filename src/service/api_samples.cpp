#include <chrono>
#include <thread>

#include "app/console.h"
#include "app/ds_error.h"
#include "service/api.h"
#include "service/api_base.h"
#include "service/environment.h"
#include "service/request_frame.h"

namespace ds::service::api {
namespace {

constexpr int kRegisterRounds = 7;  // the first and 6 repetitions

Json one_register_round(const Json& sample_sources) {
    RequestOptions options;
    options.headers = get_header();
    options.body = request_body(sample_sources);
    Json reply = parse_reply(
        request_with_retry("POST", main_management_base() + "/sampleSource/registerSampleId", options).body);
    if (!reply_ok(reply)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        throw DsError(reply_message(reply));
    }
    return envelope_data(reply);
}

}  // namespace

Json register_sample_id(const Json& sample_sources) {
    if (is_external()) return Json::array();
    for (int round = 1;; ++round) {
        try {
            return one_register_round(sample_sources);
        } catch (const DsError&) {
            if (round < kRegisterRounds) continue;
            warn_log("注册接口调用失败,重试总次数:" + std::to_string(kRegisterRounds - 1));
            throw;
        }
    }
}

void check_sample_id_exist(const Json& sample_sources) {
    if (is_external()) return;
    call_post(main_management_base() + "/sampleSource/checkSampleIdExist", sample_sources, get_header());
}

Json get_ds_id_by_sample_ids(const Json& sample_sources, const std::string& base_url) {
    const std::string base = base_url.empty() ? main_management_base() : base_url;
    return call_post(base + "/sampleSource/getDsIdBySampleIds", sample_sources, get_header());
}

Json check_raw_data_exists2(const std::string& ds_id, const std::string& source_version,
                            const std::vector<std::string>& raw_data_name_list) {
    Json body = Json::object();
    body["dsId"] = ds_id;
    body["sourceVersion"] = source_version;
    body["rawDataNameList"] = raw_data_name_list;
    return call_post(management_base() + "/rawData/exists2", body, get_header());
}

Json check_raw_data_exists_file(const std::string& ds_id, const std::string& source_version,
                                const Json& raw_data_name_list) {
    Json body = Json::object();
    body["dsId"] = ds_id;
    body["sourceVersion"] = source_version;
    body["rawDataNameList"] = raw_data_name_list;
    return call_post(management_base() + "/rawData/exists/file", body, get_header());
}

}  // namespace ds::service::api
