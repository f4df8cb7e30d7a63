/*
 * Serves configuration lists and the caller's account, and stores operation logs and annotation
 * tasks. The list handlers turn table rows into a JSON array in seq order. The two writing
 * handlers take the user from the Caller, not from the body, and put it in the inserted row. Task
 * creation reads a multipart body under the larger upload limit, while its other fields come from
 * the query.
 */
#include "envelope.h"
#include "multipart.h"
#include "routes.h"

namespace ds::platform {

void add_config_routes(Router& router, PlatformContext& ctx) {
    router.add(Service::Management, "GET", "/config/logicTaskType", [&ctx](const HttpRequest&, const Caller&) {
        Json out = Json::array();
        for (const auto& row : ctx.db.query("SELECT name FROM logic_task_types ORDER BY seq"))
            out.push_back(row["name"]);
        return envelope_ok(out);
    });
    router.add(Service::Management, "GET", "/schema/getAllValidateJson", [&ctx](const HttpRequest&, const Caller&) {
        Json out = Json::array();
        // Each row holds JSON text, parsed here so that the client receives objects instead of
        // quoted strings.
        for (const auto& row : ctx.db.query("SELECT row FROM schema_rows ORDER BY seq"))
            out.push_back(Json::parse(row["row"].get<std::string>()));
        return envelope_ok(out);
    });
    // The account the API key (external) or the userName header (internal) belongs to.
    router.add(Service::Management, "GET", "/common/userInfo", [&ctx](const HttpRequest&, const Caller& caller) {
        // An internal request may carry no userName header; the lookup then runs with an empty
        // name, and finding no row gives a failure envelope.
        Json row = ctx.db.query_one("SELECT name, default_group FROM users WHERE name = ?1", {caller.user});
        if (row.is_null()) return envelope_fail("用户不存在");
        return envelope_ok(Json{{"userName", row["name"]}, {"defaultDomain", row["default_group"]}});
    });
    router.add(Service::Management, "POST", "/operate/log", [&ctx](const HttpRequest& req, const Caller& caller) {
        Json record = request_json(req);
        ctx.db.exec("INSERT INTO operation_logs(user_name, record) VALUES(?1, ?2)", {caller.user, record.dump()});
        return envelope_ok();
    });
    router.add(
        Service::Management, "POST", "/annotateTask/create",
        [&ctx](const HttpRequest& req, const Caller& caller) {
            auto parts = parse_multipart(req.header("Content-Type"), req.body);
            const FormPart* file = nullptr;
            // The loop does not stop at a match, so with several parts named files the last one is
            // stored. The pointer refers into parts, which must stay unchanged until params is
            // built.
            for (const auto& p : parts)
                if (p.name == "files") file = &p;
            if (!file) return envelope_fail("缺少上传文件files");
            // Keeps "not given" apart from zero: an absent dsCount is stored as null, dsCount=0 as
            // 0, and dsCount=abc throws BadRequest. The fallback 0 is never used, because empty
            // values are handled first.
            auto number = [&](const char* key) -> Json {
                return req.param(key).empty() ? Json(nullptr) : Json(integer_param(req, key, 0));
            };
            // The order must match the placeholders ?1 to ?6 of the insert below.
            Json params = {caller.user,          number("dsCount"), number("sampleCount"),
                           req.param("comment"), file->filename,    file->content};
            // The row id is read in the same transaction, directly after the insert it belongs to.
            long long id = ctx.db.transaction([&] {
                ctx.db.exec(
                    "INSERT INTO annotate_tasks(creator, ds_count, sample_count, comment, file_name, content) "
                    "VALUES(?1, ?2, ?3, ?4, ?5, ?6)",
                    params);
                return ctx.db.last_insert_rowid();
            });
            return envelope_ok(Json{{"taskId", id}});
        },
        kUploadBodyLimit);
}

}  // namespace ds::platform
