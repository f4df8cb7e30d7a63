/*
 * Tells an uploading client what the platform already holds, by name within a version or by name
 * and md5 within a dataset. Both handlers read a JSON body, check the dataset first and then walk
 * rawDataNameList. The first answers from the raw_data table, the second from file_state. Neither
 * writes anything, so a malformed item can abort the request halfway with nothing to undo.
 */
#include "dataset_store.h"
#include "envelope.h"
#include "file_store.h"
#include "routes.h"

namespace ds::platform {

void add_raw_data_routes(Router& router, PlatformContext& ctx) {
    // Names that exist in the version, each with the md5 of its stored file.
    router.add(Service::Management, "POST", "/rawData/exists2", [&ctx](const HttpRequest& req, const Caller&) {
        Json body = request_json(req);
        std::string id = body.value("dsId", std::string());
        // Called for its exception only: an unknown dataset is refused instead of looking like one
        // without matches.
        dataset_by_id_or_fail(ctx.db, id);
        std::string version = body.value("sourceVersion", std::string());
        Json out = Json::object();
        for (const auto& name : body.value("rawDataNameList", Json::array())) {
            if (!name.is_string()) throw BadRequest("rawDataNameList必须是字符串列表");
            Json row = ctx.db.query_one("SELECT md5 FROM raw_data WHERE ds_id = ?1 AND version = ?2 AND name = ?3",
                                        {id, version, name});
            // Names that are not found are left out of the answer, and a name listed twice yields
            // one key.
            if (!row.is_null()) out[name.get<std::string>()] = row["md5"];
        }
        return envelope_ok(out);
    });
    // Per requested file, in request order: whether it is stored, and how many bytes of a
    // partial upload the platform holds.
    router.add(Service::Management, "POST", "/rawData/exists/file", [&ctx](const HttpRequest& req, const Caller&) {
        Json body = request_json(req);
        std::string id = body.value("dsId", std::string());
        dataset_by_id_or_fail(ctx.db, id);
        Json out = Json::array();
        for (const auto& item : body.value("rawDataNameList", Json::array())) {
            if (!item.is_object()) throw BadRequest("rawDataNameList必须是对象列表");
            // A missing name or md5 becomes an empty string and is still looked up, so the answer
            // keeps one entry per item.
            std::string name = item.value("name", std::string());
            std::string md5 = item.value("md5", std::string());
            FileState state = file_state(ctx, id, name, md5);
            Json entry = Json::object();
            entry["name"] = name;
            entry["md5"] = md5;
            entry["exist"] = state.exist;
            entry["uploaded"] = state.uploaded;
            out.push_back(entry);
        }
        return envelope_ok(out);
    });
}

}  // namespace ds::platform
