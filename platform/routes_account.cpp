/*
 * Answers account questions from the users, groups and group_members data: permission checks,
 * default group, group list, clone flag and lookup by second name. The handlers only read, and
 * they take the user from the query rather than from the Caller. Three of them go through one
 * lookup helper that throws for an unknown name, so they can index the row without a null check.
 */
#include "access_rights.h"
#include "envelope.h"
#include "routes.h"

namespace ds::platform {
namespace {

// Throws NotFound instead of returning null, so callers may read columns from the result directly.
Json user_row(Database& db, const std::string& name) {
    Json row = db.query_one("SELECT name, default_group, allow_clone_hd FROM users WHERE name = ?1", {name});
    if (row.is_null()) throw NotFound("用户不存在:" + name);
    return row;
}

}  // namespace

// The handlers keep a reference to ctx, so the context must outlive the router.
void add_account_routes(Router& router, PlatformContext& ctx) {
    // Permitted when the user belongs to the group and the group holds the detail code.
    router.add(Service::Account, "GET", "/internal/functions/verify", [&ctx](const HttpRequest& req, const Caller&) {
        std::string domain = req.param("domain");
        std::string user = req.param("user_name");
        // The group row only supplies org; the verdict comes from holds_permission. A refusal is
        // still an ok envelope, with status false.
        Json group = member_group(ctx.db, domain, user);
        bool status = holds_permission(ctx.db, domain, user, req.param("detail_code"));
        Json data = Json::object();
        data["status"] = status;
        if (!group.is_null() && group["org"].is_string()) data["org"] = group["org"];
        return envelope_ok(data);
    });
    router.add(Service::Account, "GET", "/internal/user/defaultDomain", [&ctx](const HttpRequest& req, const Caller&) {
        return envelope_ok(user_row(ctx.db, req.param("user_name"))["default_group"]);
    });
    router.add(Service::Account, "GET", "/internal/user/domains", [&ctx](const HttpRequest& req, const Caller&) {
        // Going through user_row first makes an unknown user a NotFound, while a known user
        // without groups gets an empty list.
        std::string user = user_row(ctx.db, req.param("user_name"))["name"].get<std::string>();
        Json out = Json::array();
        for (const auto& row :
             ctx.db.query("SELECT group_name FROM group_members WHERE user_name = ?1 ORDER BY group_name", {user}))
            out.push_back(row["group_name"]);
        return envelope_ok(out);
    });
    router.add(Service::Account, "GET", "/internal/user/allowCloneHd", [&ctx](const HttpRequest& req, const Caller&) {
        return envelope_ok(user_row(ctx.db, req.param("user_name"))["allow_clone_hd"].get<long long>() != 0);
    });
    router.add(Service::Account, "GET", "/internal/user/getInfoBySecondName",
               [&ctx](const HttpRequest& req, const Caller&) {
                   std::string second = req.param("user_name");
                   Json row = ctx.db.query_one("SELECT name FROM users WHERE second_name = ?1", {second});
                   if (row.is_null()) return envelope_fail("未找到用户:" + second);
                   return envelope_ok(Json{{"userName", row["name"]}});
               });
}

}  // namespace ds::platform
