/*
 * Creates datasets and looks up their records, file lists and annotations at the management
 * service. Requests go out through call_get and call_post, except in dataset_lookup, which needs
 * the whole reply to tell a refusal from a record. Replies that callers rely on for their shape
 * are checked before they are returned, and small helpers fill in defaults for members not given.
 */
#include "core/console.h"
#include "core/debug.h"
#include "core/ds_error.h"
#include "service/api.h"
#include "service/api_base.h"
#include "service/identity.h"
#include "service/reply_shape.h"
#include "service/request_frame.h"
#include "service/url_quote.h"

namespace ds::service::api {
namespace {

// An explicit null counts as absent and gets the fallback, while an empty text, 0 or false is
// kept.
Json member_or(const Json& args, const char* key, Json fallback) {
    auto it = args.find(key);
    return it == args.end() || it->is_null() ? fallback : *it;
}

// A text member, or the fallback when it is absent or empty.
Json text_or(const Json& args, const char* key, const char* fallback) {
    // The null default makes absent and null look the same, so one test covers both. A value that
    // is not a text passes unchanged.
    Json value = member_or(args, key, Json());
    if (value.is_null() || (value.is_string() && value.get<std::string>().empty())) return fallback;
    return value;
}

// A DatasetInfo: an object whose name, when given, is text (it names the workspace directory).
Json dataset_info(Json data, const std::string& where) {
    expect_kind(data, ReplyKind::Object, where);
    expect_kind_or_null(member_of(data, "dsName"), ReplyKind::Text, where + ".dsName");
    return data;
}

// Shared by the lookups by name and by id. The reply is parsed here because call_get would already
// throw on a refusal, and with raise_ex false that must become absent. Only a refusal is softened:
// a record of the wrong shape still fails.
std::optional<Json> dataset_lookup(const std::string& url, const std::string& where, bool raise_ex) {
    RequestOptions options;
    options.headers = get_header();
    Json reply = parse_reply(request_with_retry("GET", url, options).body);
    if (!raise_ex && !reply_ok(reply)) return std::nullopt;
    return dataset_info(envelope_data(reply), where);
}

// Accepts the count as a number or as text: 12, 12.9 and "12" all give 12. stoll stops at the
// first character that is no digit, so "12 files" gives 12 too. Text without a leading number or
// too large for a long long falls through to the error, as null does.
long long as_count(const Json& value) {
    if (value.is_number_integer() || value.is_number_unsigned()) return value.get<long long>();
    if (value.is_number_float()) return static_cast<long long>(value.get<double>());
    if (value.is_string()) {
        try {
            return std::stoll(value.get<std::string>());
        } catch (const std::exception&) {}
    }
    throw DsError("invalid file count: " + util::dump_json(value));
}

}  // namespace

// Members that are missing from args are still sent, either with a default or as null, as for
// domain, owner and store_type. The creator is the current user and cannot be set through args.
Json create_ds(const std::string& ds_name, const Json& args) {
    Json body = Json::object();
    body["dsName"] = ds_name;
    body["dsAlias"] = member_or(args, "zh_name", "");
    body["dsDesc"] = member_or(args, "desc", "");
    body["dataType"] = member_or(args, "data_type", "normal");
    body["dsType"] = member_or(args, "type", "phy");
    // The default is a list holding one empty text, not an empty list.
    body["fileType"] = member_or(args, "file_type", Json::array({""}));
    body["domain"] = member_or(args, "domain", Json());
    body["creator"] = get_username();
    body["owner"] = member_or(args, "owner", Json());
    body["storeType"] = member_or(args, "store_type", Json());
    body["accessibility"] = "NON_PUBLIC";
    body["idc"] = site_config().IDC ? Json(*site_config().IDC) : Json();
    body["annotation"] = member_or(args, "annotation", Json::object());
    // task and env use text_or, so an empty text also gets the default; an empty desc, by
    // contrast, is sent as it is.
    body["task"] = text_or(args, "task", "NON");
    body["env"] = text_or(args, "env", "prod");
    body["updateDsAnnComp"] = true;

    // Fetched once, so the headers printed in debug mode come from the same set that is sent.
    transport::HttpHeaders headers = get_header();
    if (is_debug()) {
        // The credential header never reaches the console.
        Json shown = Json::object();
        for (const auto& [name, value] : headers)
            if (name != "Authorization" && name != "apikey") shown[name] = value;
        print_log("header:" + util::dump_json(shown));
        print_log("data:" + util::dump_json(body));
    }
    return dataset_info(call_post(management_base() + "/dataset/create", body, headers), "/dataset/create 的 data");
}

std::optional<Json> get_ds_by_ds_name(const std::string& ds_name, bool raise_ex) {
    return dataset_lookup(management_base() + "/dataset/getDsByDsName?dsName=" + ds_name,
                          "/dataset/getDsByDsName 的 data", raise_ex);
}

std::optional<Json> get_ds_by_ds_id(const std::string& ds_id, bool raise_ex) {
    return dataset_lookup(management_base() + "/dataset/getDsByDsId?dsId=" + ds_id, "/dataset/getDsByDsId 的 data",
                          raise_ex);
}

long long get_clone_file_num(const std::string& ds_id, const std::string& version) {
    return as_count(
        call_get(management_base() + "/dataset/cloneFileNum?dsId=" + ds_id + "&version=" + percent_encode(version),
                 get_header()));
}

// The data is passed on as it came, so the caller has to check its shape.
Json get_clone_files(const std::string& ds_id, const std::string& version, long long page) {
    return call_get(management_base() + "/dataset/cloneFilePath?dsId=" + ds_id + "&version=" + percent_encode(version) +
                        "&page=" + std::to_string(page),
                    get_header());
}

Json get_ds_ann(const std::string& ds_id, const std::string& ds_version) {
    Json data =
        call_get(management_base() + "/datasetAnn/getDsAnn?dsId=" + ds_id + "&version=" + ds_version, get_header());
    // Both forms mean that there is no annotation. Null has to be caught here, because the check
    // below accepts nothing but an object.
    if (data.is_null() || (data.is_object() && data.empty())) return Json::object();
    expect_kind(data, ReplyKind::Object, "/datasetAnn/getDsAnn 的 data");
    const Json& annotation = expect_kind_or_null(member_of(data, "annotation"), ReplyKind::Object,
                                                 "/datasetAnn/getDsAnn 的 data.annotation");
    // A missing or null member also becomes an empty object, so callers can read members without
    // testing for null.
    return annotation.is_null() ? Json::object() : annotation;
}

}  // namespace ds::service::api
