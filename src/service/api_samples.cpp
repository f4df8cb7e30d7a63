/*
 * Registers sample ids at the main centre and asks which samples or raw-data files the platform
 * already has. Registration is repeated in rounds until one succeeds or the rounds run out; the
 * other calls are single posts. The raw-data checks verify each entry of the reply, since callers
 * decide from it what to send.
 */
#include <chrono>
#include <thread>

#include "core/console.h"
#include "core/ds_error.h"
#include "service/api.h"
#include "service/api_base.h"
#include "service/environment.h"
#include "service/reply_shape.h"
#include "service/request_frame.h"

namespace ds::service::api {
namespace {

constexpr int kRegisterRounds = 7;  // the first and 6 repetitions

// One attempt. The reply is judged here instead of in call_post so that a refusal can wait half a
// second before it is thrown to register_sample_id, which starts the next round. The wait also
// follows the last refusal, so seven refused rounds spend 3.5 seconds waiting.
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
    // The ids already taken; a reply read as "none" would let them be registered twice.
    return expect_list_of(envelope_data(reply), ReplyKind::Object, "/sampleSource/registerSampleId 的 data");
}

}  // namespace

Json register_sample_id(const Json& sample_sources) {
    // The empty list reads as "no id was taken before"; no request is made.
    if (is_external()) return Json::array();
    // Has no end condition: the loop is left by the return or by an exception.
    for (int round = 1;; ++round) {
        try {
            return one_register_round(sample_sources);
        } catch (const DsError&) {
            // Rounds 1 to 6 go on to the next one. Round 7 logs 6 repetitions and rethrows the
            // last error unchanged. An exception that is not a DsError leaves at once, in whatever
            // round.
            if (round < kRegisterRounds) continue;
            warn_log("注册接口调用失败,重试总次数:" + std::to_string(kRegisterRounds - 1));
            throw;
        }
    }
}

void check_sample_id_exist(const Json& sample_sources) {
    if (is_external()) return;
    // The data is dropped; the answer lies in whether the call throws.
    call_post(main_management_base() + "/sampleSource/checkSampleIdExist", sample_sources, get_header());
}

Json get_ds_id_by_sample_ids(const Json& sample_sources, const std::string& base_url) {
    const std::string base = base_url.empty() ? main_management_base() : base_url;
    // A null in place of the map fails here instead of passing for "nothing found".
    return expect_kind(call_post(base + "/sampleSource/getDsIdBySampleIds", sample_sources, get_header()),
                       ReplyKind::Object, "/sampleSource/getDsIdBySampleIds 的 data");
}

Json check_raw_data_exists2(const std::string& ds_id, const std::string& source_version,
                            const std::vector<std::string>& raw_data_name_list) {
    Json body = Json::object();
    body["dsId"] = ds_id;
    body["sourceVersion"] = source_version;
    body["rawDataNameList"] = raw_data_name_list;
    Json data = call_post(management_base() + "/rawData/exists2", body, get_header());
    const std::string where = "/rawData/exists2 的 data";
    expect_kind(data, ReplyKind::Object, where);
    // Checks every value, so that an error names the raw data it belongs to. Null values pass, and
    // callers must expect them.
    for (auto it = data.begin(); it != data.end(); ++it)
        expect_kind_or_null(it.value(), ReplyKind::Text, where + "." + it.key());
    return data;
}

Json check_raw_data_exists_file(const std::string& ds_id, const std::string& source_version,
                                const Json& raw_data_name_list) {
    Json body = Json::object();
    body["dsId"] = ds_id;
    body["sourceVersion"] = source_version;
    body["rawDataNameList"] = raw_data_name_list;
    Json data = call_post(management_base() + "/rawData/exists/file", body, get_header());
    // `exist` decides whether a file is sent, `uploaded` where its bytes resume.
    const std::string where = "/rawData/exists/file 的 data";
    expect_kind(data, ReplyKind::List, where);
    // The index goes into the message, as in "[3].exist", to point at the bad entry. An entry, its
    // exist and its uploaded may each be null, so callers have to handle that before using them.
    for (std::size_t i = 0; i < data.size(); ++i) {
        const std::string at = where + "[" + std::to_string(i) + "]";
        expect_kind_or_null(data[i], ReplyKind::Object, at);
        expect_kind_or_null(member_of(data[i], "exist"), ReplyKind::Boolean, at + ".exist");
        expect_kind_or_null(member_of(data[i], "uploaded"), ReplyKind::Integer, at + ".uploaded");
    }
    return data;
}

}  // namespace ds::service::api
