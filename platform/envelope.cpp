#include "envelope.h"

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

util::Json request_json(const HttpRequest& request) {
    util::Json value = util::Json::parse(request.body, nullptr, false);
    if (value.is_discarded() || !(value.is_object() || value.is_array()))
        throw BadRequest("request body is not a JSON object");
    return value;
}

}  // namespace ds::platform
