/*
 * Builds the HTTP replies and reads request bodies as JSON. Code 0 marks success; envelope_fail
 * leaves the HTTP status at its default, and internal_error reuses it before setting 500.
 */
#include "envelope.h"

#include "json_input.h"

namespace ds::platform {

HttpResponse envelope_ok(const util::Json& data) {
    util::Json body = util::Json::object();
    body["code"] = 0;
    body["msg"] = "success";
    body["data"] = data;
    HttpResponse res;
    res.body = util::dump_json(body);
    return res;
}

HttpResponse envelope_fail(const std::string& msg, int code) {
    util::Json body = util::Json::object();
    body["code"] = code;
    body["msg"] = msg;
    body["data"] = nullptr;
    HttpResponse res;
    res.body = util::dump_json(body);
    return res;
}

HttpResponse http_error(int status, const std::string& text) {
    HttpResponse res;
    res.status = status;
    res.content_type = "text/plain; charset=utf-8";
    res.body = text;
    return res;
}

HttpResponse internal_error(const std::string& what) {
    HttpResponse res = envelope_fail("服务内部错误: " + what, 500);
    res.status = 500;
    return res;
}

util::Json request_json(const HttpRequest& request) {
    util::Json value = parse_json_input(request.body);
    // A bare scalar such as 42 is valid JSON but still refused. An array passes, so a route that
    // needs an object has to check for one itself.
    if (value.is_discarded() || !(value.is_object() || value.is_array()))
        throw BadRequest("request body is not a JSON object");
    return value;
}

}  // namespace ds::platform
