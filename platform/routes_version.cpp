/*
 * Looks up a dataset's versions and storage paths, releases its working version and records batch
 * releases. The reading routes resolve the dataset first and then pass its stored dsId or dsName
 * to the store functions. Release is the route with real failure handling: a refusal and a failed
 * step leave the handler in different ways. The caller's user name goes into both the release and
 * the batch record.
 */
#include <filesystem>
#include <stdexcept>

#include "dataset_store.h"
#include "envelope.h"
#include "routes.h"
#include "storage_tree.h"

namespace ds::platform {

void add_version_routes(Router& router, PlatformContext& ctx) {
    router.add(Service::Management, "GET", "/version/lastVersion", [&ctx](const HttpRequest& req, const Caller&) {
        std::string name = req.param("dsName");
        Json ds = find_dataset_by_name(ctx.db, name);
        if (ds.is_null()) return envelope_fail("数据集不存在,dsName:" + name);
        // Only the exact text "true" excludes the working version; a missing parameter includes
        // it.
        bool ignore_temp = req.param("ignoreTemp") == "true";
        // A dataset with no fitting version is not an error here: the envelope is ok and its data
        // is null.
        return envelope_ok(last_version(ctx.db, ds["dsId"].get<std::string>(), ignore_temp));
    });
    router.add(Service::Management, "GET", "/version/getVersionList", [&ctx](const HttpRequest& req, const Caller&) {
        Json ds = dataset_by_id_or_fail(ctx.db, req.param("dsId"));
        return envelope_ok(list_versions(ctx.db, ds["dsId"].get<std::string>()));
    });
    router.add(Service::Management, "GET", "/version/getVersionInfo", [&ctx](const HttpRequest& req, const Caller&) {
        Json ds = dataset_by_id_or_fail(ctx.db, req.param("dsId"));
        std::string version = req.param("version");
        Json record = find_version(ctx.db, ds["dsId"].get<std::string>(), version);
        return record.is_null() ? envelope_fail("版本不存在:" + version) : envelope_ok(record);
    });
    router.add(Service::Management, "GET", "/version/getDsPath", [&ctx](const HttpRequest& req, const Caller&) {
        Json ds = dataset_by_id_or_fail(ctx.db, req.param("dsId"));
        // A cluster whose storage this machine does not mount: the paths are reported below
        // another root, as a site's storage would be.
        Json reported = ctx.db.query_one("SELECT value FROM settings WHERE key = 'reportedStorageRoot'");
        std::filesystem::path root =
            reported.is_null() ? ctx.storage_root : std::filesystem::path(reported["value"].get<std::string>());
        // The root only affects the reported strings, and this handler does not access the
        // storage. Clone listings still use ctx.storage_root, whatever the setting says.
        auto paths = storage_paths(root, ds["dsName"].get<std::string>());
        Json data = Json::object();
        data["dsId"] = ds["dsId"];
        data["dsPath"] = paths.ds_path.string();
        data["rawDataPath"] = paths.raws.string();
        data["extraDataPath"] = paths.extras.string();
        return envelope_ok(data);
    });
    router.add(Service::Management, "GET", "/version/getRecommendedVersion",
               [&ctx](const HttpRequest& req, const Caller&) {
                   Json ds = dataset_by_id_or_fail(ctx.db, req.param("dsId"));
                   return envelope_ok(recommended_version(ctx.db, ds["dsId"].get<std::string>()));
               });
    router.add(Service::Management, "POST", "/version/release", [&ctx](const HttpRequest& req, const Caller& caller) {
        Json body = request_json(req);
        std::string id = body.value("dsId", std::string());
        dataset_by_id_or_fail(ctx.db, id);
        // Passed to release_temp_version as a callback. When the fault table has a "storage" step
        // for this method and path, it throws a runtime_error, which ends in the second catch
        // below like a genuine failure.
        auto injected = [&] {
            if (ctx.faults.take_step(req.method, req.path, "storage"))
                throw std::runtime_error("故障注入:存储步骤之后失败");
        };
        // The order of the catches matters: invalid_argument is itself a std::exception, so with
        // the general handler first a refusal would be reported as a failed release.
        try {
            release_temp_version(ctx, id, body.value("version", std::string()), body.value("comment", std::string()),
                                 caller.user, injected);
        } catch (const std::invalid_argument&) {
            throw;  // a refusal, answered with its own message
        } catch (const std::exception& e) {
            // The message tells the client that the dataset is unchanged, so release_temp_version
            // must leave nothing behind when it throws. Keep that true when adding steps to the
            // release.
            return envelope_fail(std::string("版本发布失败,数据集未改变:") + e.what());
        }
        return envelope_ok(true);
    });
    router.add(Service::Management, "POST", "/version/batchRelease",
               [&ctx](const HttpRequest& req, const Caller& caller) {
                   // Checked before anything is written, so no row is stored with an empty record
                   // id.
                   std::string record = required_param(req, "recordId");
                   // The comment arrives escaped twice: once by the client, once more by its frame.
                   std::string comment = percent_decode(req.param("desc"));
                   // This handler only records the batch; it releases no version itself.
                   ctx.db.exec("INSERT INTO batch_releases(record_id, comment, creator) VALUES(?1, ?2, ?3)",
                               {record, comment, caller.user});
                   return envelope_ok(true);
               });
}

}  // namespace ds::platform
