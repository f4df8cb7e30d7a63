/*
 * Keeps track of which dataset owns each sample id: registering ids, checking them and finding
 * their owners. Each handler first passes the body through one validator, then looks up the ids
 * one by one in sample_sources. The first two compare the stored owner with the dataset named by
 * the entry or, failing that, by the body. Only registration writes, and it never changes the
 * owner of an id that exists.
 */
#include "envelope.h"
#include "routes.h"

namespace ds::platform {
namespace {

// An entry's own dsId wins over the body's. With body dsId "A", an entry naming "B" belongs to B
// and an entry without a dsId belongs to A.
std::string owner_of(const Json& entry, const std::string& fallback) {
    std::string id = entry.value("dsId", std::string());
    return id.empty() ? fallback : id;
}

// Checks the whole list before a handler touches the database, which lets the handlers read
// sampleId as a string without testing it again. A missing list counts as empty.
Json source_list(const Json& body) {
    Json list = body.value("sampleSourceList", Json::array());
    if (!list.is_array()) throw BadRequest("sampleSourceList必须是列表");
    for (const auto& e : list)
        if (!e.is_object() || !e.contains("sampleId") || !e["sampleId"].is_string())
            throw BadRequest("sampleSourceList的每一项都需要sampleId");
    return list;
}

}  // namespace

void add_sample_source_routes(Router& router, PlatformContext& ctx) {
    // Registers new ids; answers the ids that other datasets already hold.
    router.add(
        Service::Management, "POST", "/sampleSource/registerSampleId", [&ctx](const HttpRequest& req, const Caller&) {
            Json body = request_json(req);
            Json list = source_list(body);
            std::string body_ds = body.value("dsId", std::string());
            Json conflicts = Json::array();
            // The lookups and inserts of the whole list share one transaction. A conflict does not
            // stop the loop, so new ids in the same request are still registered.
            ctx.db.transaction([&] {
                for (const auto& entry : list) {
                    std::string sample = entry["sampleId"].get<std::string>();
                    std::string owner = owner_of(entry, body_ds);
                    // An id already held by the same owner matches neither branch below, so
                    // repeating a registration changes nothing and reports no conflict. The same
                    // holds for an id listed twice with one owner: the second lookup finds the row
                    // just inserted.
                    Json row = ctx.db.query_one("SELECT ds_id FROM sample_sources WHERE sample_id = ?1", {sample});
                    if (row.is_null()) {
                        Json parent = entry.contains("parentSampleId") ? entry["parentSampleId"] : Json(nullptr);
                        // A parent that is not a string is stored as null.
                        ctx.db.exec("INSERT INTO sample_sources(sample_id, ds_id, parent_sample_id) VALUES(?1, ?2, ?3)",
                                    {sample, owner, parent.is_string() ? parent : Json(nullptr)});
                    } else if (row["ds_id"].get<std::string>() != owner) {
                        conflicts.push_back(Json{{"sampleId", sample}, {"dsId", row["ds_id"]}});
                    }
                }
            });
            return envelope_ok(conflicts);
        });
    // Succeeds only when every id is registered to the dataset that names it.
    router.add(Service::Management, "POST", "/sampleSource/checkSampleIdExist",
               [&ctx](const HttpRequest& req, const Caller&) {
                   Json body = request_json(req);
                   std::string body_ds = body.value("dsId", std::string());
                   std::vector<std::string> missing;
                   for (const auto& entry : source_list(body)) {
                       std::string sample = entry["sampleId"].get<std::string>();
                       Json row = ctx.db.query_one("SELECT ds_id FROM sample_sources WHERE sample_id = ?1", {sample});
                       std::string owner = owner_of(entry, body_ds);
                       // When neither the entry nor the body names a dataset, owner is empty and
                       // the id only has to exist.
                       if (row.is_null() || (!owner.empty() && row["ds_id"].get<std::string>() != owner))
                           missing.push_back(sample);
                   }
                   if (missing.empty()) return envelope_ok(true);
                   std::string text;
                   // Limits the message to ten ids: with 12 missing, it shows the first ten
                   // followed by ",...".
                   for (std::size_t i = 0; i < missing.size() && i < 10; ++i) text += (i ? "," : "") + missing[i];
                   if (missing.size() > 10) text += ",...";
                   return envelope_fail("样本ID不存在或不属于该数据集:" + text);
               });
    router.add(Service::Management, "POST", "/sampleSource/getDsIdBySampleIds",
               [&ctx](const HttpRequest& req, const Caller&) {
                   Json body = request_json(req);
                   Json out = Json::object();
                   for (const auto& entry : source_list(body)) {
                       std::string sample = entry["sampleId"].get<std::string>();
                       Json row = ctx.db.query_one("SELECT ds_id FROM sample_sources WHERE sample_id = ?1", {sample});
                       // Unregistered ids are simply absent from the answer.
                       if (!row.is_null()) out[sample] = row["ds_id"];
                   }
                   return envelope_ok(out);
               });
}

}  // namespace ds::platform
