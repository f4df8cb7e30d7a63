/*
 * Creates and looks up datasets, lists a version's files for cloning and returns dataset
 * annotations; it also defines the parameter and lookup helpers shared by the other route files.
 * Creation filters the body into a record, inserts it and then adds the working version. The two
 * clone routes use one listing helper, so the file count and the pages come from the same source.
 * Helpers signal bad input by throwing, and the create and clone handlers turn some of those
 * exceptions into failure envelopes.
 */
#include <charconv>
#include <filesystem>
#include <stdexcept>

#include "dataset_store.h"
#include "envelope.h"
#include "routes.h"
#include "storage_tree.h"
#include "util/md5.h"

namespace ds::platform {
namespace {

// Page 1 covers indexes 0 to 999 and page 3 starts at index 2000.
constexpr std::size_t kClonePageSize = 1000;

// Builds the record from a fixed list of keys, so other body fields are dropped. The fields
// uploadMethod and org are not in that list: they come from the database alone and cannot be set
// by the client.
Json created_record(PlatformContext& ctx, const Json& body, const Caller& caller) {
    static const char* keys[] = {"dsName",        "dsAlias", "dsDesc",     "dataType", "dsType",
                                 "fileType",      "domain",  "creator",    "owner",    "storeType",
                                 "accessibility", "idc",     "annotation", "task",     "env"};
    Json info = Json::object();
    for (const char* key : keys)
        if (body.contains(key)) info[key] = body[key];
    std::string type = info.value("dsType", std::string());
    // A missing dsType reads as an empty string and is refused here too.
    if (type != "phy" && type != "logic") throw BadRequest("数据集类型必须是phy或logic");
    if (info.value("domain", std::string()).empty()) throw BadRequest("数据集所属组不能为空");
    // Must be filled before the record is returned, since the create handler reads creator from
    // the inserted record to make the working version.
    if (info.value("creator", std::string()).empty()) info["creator"] = caller.user;
    Json settings = ctx.db.query_one("SELECT value FROM settings WHERE key = 'uploadMethod'");
    if (!settings.is_null()) info["uploadMethod"] = settings["value"];
    // Group names are compared without regard to case, so "Vision" finds "vision". A group without
    // a text org leaves the field out of the record.
    Json org = ctx.db.query_one("SELECT org FROM groups WHERE lower(name) = lower(?1)", {info["domain"]});
    if (!org.is_null() && org["org"].is_string()) info["org"] = org["org"];
    return info;
}

// Returns shared ownership of a read-only listing; callers must hold the pointer for as long as
// they use the names.
std::shared_ptr<const FileNames> version_files(PlatformContext& ctx, const Json& ds, const std::string& version) {
    return ctx.listings.files(storage_paths(ctx.storage_root, ds["dsName"].get<std::string>()), version);
}

}  // namespace

// A missing parameter and an empty one are treated alike.
std::string required_param(const HttpRequest& request, const std::string& name) {
    std::string value = request.param(name);
    if (value.empty()) throw BadRequest("参数" + name + "不能为空");
    return value;
}

long long integer_param(const HttpRequest& request, const std::string& name, long long fallback) {
    std::string value = request.param(name);
    if (value.empty()) return fallback;
    long long out = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), out);
    // from_chars accepts a minus sign, so that is tested separately; front() is valid because
    // empty values returned earlier. For "12x" parsing stops at the x and end falls short of the
    // text, and a number beyond long long sets ec.
    if (value.front() == '-' || ec != std::errc() || end != value.data() + value.size())
        throw BadRequest("参数" + name + "必须是整数");
    return out;
}

Json dataset_by_id_or_fail(Database& db, const std::string& ds_id) {
    Json ds = find_dataset_by_id(db, ds_id);
    if (ds.is_null()) throw NotFound("数据集不存在,dsId:" + ds_id);
    return ds;
}

void add_dataset_routes(Router& router, PlatformContext& ctx) {
    router.add(Service::Management, "POST", "/dataset/create", [&ctx](const HttpRequest& req, const Caller& caller) {
        Json body = request_json(req);
        try {
            // The insert comes first because the working version needs the dsId of the stored
            // record.
            Json info = insert_dataset(ctx, created_record(ctx, body, caller));
            // A new dataset starts with its working version, so it can be cloned at once.
            ensure_temp_version(ctx, info["dsId"].get<std::string>(), info["creator"].get<std::string>());
            return envelope_ok(info);
        } catch (const std::invalid_argument& e) {
            return envelope_fail(e.what());
        }
    });
    router.add(Service::Management, "GET", "/dataset/getDsByDsName", [&ctx](const HttpRequest& req, const Caller&) {
        std::string name = req.param("dsName");
        Json ds = find_dataset_by_name(ctx.db, name);
        return ds.is_null() ? envelope_fail("数据集不存在,dsName:" + name) : envelope_ok(ds);
    });
    router.add(Service::Management, "GET", "/dataset/getDsByDsId", [&ctx](const HttpRequest& req, const Caller&) {
        std::string id = req.param("dsId");
        Json ds = find_dataset_by_id(ctx.db, id);
        return ds.is_null() ? envelope_fail("数据集不存在,dsId:" + id) : envelope_ok(ds);
    });
    router.add(Service::Management, "GET", "/dataset/cloneFileNum", [&ctx](const HttpRequest& req, const Caller&) {
        try {
            Json ds = dataset_by_id_or_fail(ctx.db, required_param(req, "dsId"));
            // The client escapes the version before the frame escapes the whole address again.
            std::string version = percent_decode(required_param(req, "version"));
            // This counts the listing itself. The pages can hold fewer entries in total, because
            // they skip files whose size can no longer be read.
            return envelope_ok(version_files(ctx, ds, version)->size());
        } catch (const std::invalid_argument& e) {
            return envelope_fail(e.what());
        } catch (const NotFound& e) {
            return envelope_fail(e.what());
        }
    });
    router.add(Service::Management, "GET", "/dataset/cloneFilePath", [&ctx](const HttpRequest& req, const Caller&) {
        try {
            Json ds = dataset_by_id_or_fail(ctx.db, required_param(req, "dsId"));
            std::string version = percent_decode(required_param(req, "version"));
            long long page = integer_param(req, "page", 1);
            // Must precede the conversion below: page 0 would give -1, which becomes a huge
            // unsigned index.
            if (page < 1) throw BadRequest("page从1开始");
            // listed keeps the listing alive while files refers to it.
            auto listed = version_files(ctx, ds, version);
            const FileNames& files = *listed;
            Json out = Json::object();
            // Pages past the end are empty; the offset is only computed for pages that exist.
            auto index = static_cast<std::size_t>(page - 1);
            // Comparing by division keeps the later multiplication from overflowing for a huge
            // page number. With 2500 files, index 2 passes and covers 2000 to 2499. With exactly
            // 2000 files, index 2 also passes, but the loop below ends at once and the page is
            // empty.
            if (index <= files.size() / kClonePageSize) {
                std::size_t first = index * kClonePageSize;
                Json with_md5 = ctx.db.query_one("SELECT value FROM settings WHERE key = 'cloneListingMd5'");
                bool md5 = !with_md5.is_null() && with_md5["value"] == "true";
                // A walk names each file once: appended without the object's search for the key,
                // which made a page's thousand inserts cost half a million name comparisons.
                auto& entries = out.get_ref<Json::object_t&>();
                // Positions count listing entries, not emitted ones, so a skipped file shortens
                // its own page and does not shift the following pages.
                for (std::size_t i = first; i < files.size() && i < first + kClonePageSize; ++i) {
                    std::error_code ec;
                    std::uintmax_t size = std::filesystem::file_size(files[i], ec);
                    if (ec) continue;  // removed since the walk
                    // The setting changes the shape of each value: a plain size without it, an
                    // object with size and md5 with it. Hashing reads the file contents, which
                    // makes such a page far more costly.
                    if (md5)
                        entries.emplace_back(files[i], Json{{"size", size}, {"md5", util::get_file_md5(files[i])}});
                    else entries.emplace_back(files[i], size);
                }
            }
            return envelope_ok(out);
        } catch (const std::invalid_argument& e) {
            return envelope_fail(e.what());
        } catch (const NotFound& e) {
            return envelope_fail(e.what());
        }
    });
    router.add(Service::Management, "GET", "/datasetAnn/getDsAnn", [&ctx](const HttpRequest& req, const Caller&) {
        std::string id = req.param("dsId");
        std::string version = req.param("version");
        // Separates two cases: an unknown dataset fails, while a known one without an annotation
        // for this version succeeds with null data.
        if (find_dataset_by_id(ctx.db, id).is_null()) return envelope_fail("数据集不存在,dsId:" + id);
        Json row = ctx.db.query_one("SELECT annotation FROM dataset_annotations WHERE ds_id = ?1 AND version = ?2",
                                    {id, version});
        if (row.is_null()) return envelope_ok(nullptr);
        Json data = Json::object();
        data["dsId"] = id;
        data["version"] = version;
        data["annotation"] = Json::parse(row["annotation"].get<std::string>());
        return envelope_ok(data);
    });
}

}  // namespace ds::platform
