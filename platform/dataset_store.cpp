/*
 * Keeps datasets, their versions and the rows belonging to a version in SQLite, and creates or
 * moves the storage directories in step with them. A dataset is one JSON record in the info
 * column, while raw data, samples and annotations are keyed by dataset and version. Work collects
 * under the temporary version, which starts as a copy of the newest formal one and is renamed on
 * release. The functions taking a PlatformContext open a transaction themselves; those taking a
 * Database do not, so a caller combining them needs its own.
 */
#include "dataset_store.h"

#include <ctime>
#include <regex>
#include <stdexcept>

#include "storage_tree.h"
#include "version_publication.h"

namespace ds::platform {
namespace {

// A missing row arrives as JSON null and is passed on as null, so callers recognise an unknown
// dataset with is_null().
Json parse_info(const Json& row) {
    if (row.is_null()) return nullptr;
    return Json::parse(row["info"].get<std::string>());
}

Json version_record(const Json& row) {
    Json v = Json::object();
    v["version"] = row["version"];
    v["creator"] = row["creator"];
    v["createTime"] = row["create_time"];
    v["comment"] = row["comment"];
    return v;
}

// Starts at the row count plus one and probes upwards: with 3 datasets it tries 1000004 first,
// then 1000005 if that is taken. Probing is needed because the count says nothing about ids that
// callers chose themselves. The id is not reserved, so the lookup and the insert have to share one
// transaction.
std::string next_ds_id(Database& db) {
    Json row = db.query_one("SELECT COUNT(*) AS n FROM datasets");
    long long n = row["n"].get<long long>() + 1;
    for (;; ++n) {
        std::string id = std::to_string(1000000 + n);
        if (db.query_one("SELECT 1 FROM datasets WHERE ds_id = ?1", {id}).is_null()) return id;
    }
}

// Copies the per-version rows of one version to another.
void copy_version_rows(Database& db, const std::string& ds_id, const std::string& from, const std::string& to) {
    // The target version enters as a constant in the select list, so the other columns are copied
    // unchanged and the source rows stay. OR REPLACE lets a copied row overwrite one it collides
    // with under the target version.
    db.exec(
        "INSERT OR REPLACE INTO raw_data(ds_id, version, name, md5, size) "
        "SELECT ds_id, ?3, name, md5, size FROM raw_data WHERE ds_id = ?1 AND version = ?2",
        {ds_id, from, to});
    db.exec(
        "INSERT OR REPLACE INTO samples(ds_id, version, sample_id, raw_data) "
        "SELECT ds_id, ?3, sample_id, raw_data FROM samples WHERE ds_id = ?1 AND version = ?2",
        {ds_id, from, to});
    db.exec(
        "INSERT OR REPLACE INTO dataset_annotations(ds_id, version, annotation) "
        "SELECT ds_id, ?3, annotation FROM dataset_annotations WHERE ds_id = ?1 AND version = ?2",
        {ds_id, from, to});
}

// Moves the rows instead of copying them, so nothing is left under the old name. The row in
// versions is not touched here; the caller renames it in the same transaction.
void rename_version_rows(Database& db, const std::string& ds_id, const std::string& from, const std::string& to) {
    for (const char* sql : {"UPDATE raw_data SET version = ?3 WHERE ds_id = ?1 AND version = ?2",
                            "UPDATE samples SET version = ?3 WHERE ds_id = ?1 AND version = ?2",
                            "UPDATE dataset_annotations SET version = ?3 WHERE ds_id = ?1 AND version = ?2"})
        db.exec(sql, {ds_id, from, to});
}

}  // namespace

// localtime_r fills a local struct, so concurrent callers share no buffer. The text takes 19
// characters plus the terminator, well within buf.
std::string now_text() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

Json find_dataset_by_name(Database& db, const std::string& ds_name) {
    return parse_info(db.query_one("SELECT info FROM datasets WHERE ds_name = ?1", {ds_name}));
}

Json find_dataset_by_id(Database& db, const std::string& ds_id) {
    return parse_info(db.query_one("SELECT info FROM datasets WHERE ds_id = ?1", {ds_id}));
}

// The uniqueness checks, the choice of id and the insert run in one transaction, so another writer
// cannot take the name or id in between.
Json insert_dataset(PlatformContext& ctx, Json info) {
    return ctx.db.transaction([&] {
        std::string name = info.value("dsName", std::string());
        check_storage_name(name);
        if (!find_dataset_by_name(ctx.db, name).is_null()) throw std::invalid_argument("数据集名称已存在: " + name);
        if (!info.contains("dsId") || !info["dsId"].is_string() || info["dsId"].get<std::string>().empty())
            info["dsId"] = next_ds_id(ctx.db);
        std::string id = info["dsId"].get<std::string>();
        if (!find_dataset_by_id(ctx.db, id).is_null()) throw std::invalid_argument("数据集ID已存在: " + id);
        auto paths = storage_paths(ctx.storage_root, name);
        auto defaults = Json{{"dsAlias", name},
                             {"dsDesc", ""},
                             {"dataType", "normal"},
                             {"dsType", "phy"},
                             {"fileType", {"audio"}},
                             {"domain", ""},
                             {"creator", ""},
                             {"owner", ""},
                             {"storeType", "store002"},
                             {"accessibility", "NON_PUBLIC"},
                             {"idc", ctx.idc},
                             {"org", "norvane"},
                             {"uploadMethod", "cli_upload"},
                             {"annotation", Json::object()},
                             {"task", "NON"},
                             {"env", "prod"},
                             {"createTime", now_text()},
                             {"createType", "create"},
                             {"specialAttr", {{"sampleTotalDuration", 0}}}};
        // Only absent members are filled; a value the caller sent stays, even an empty or null
        // one.
        for (auto it = defaults.begin(); it != defaults.end(); ++it)
            if (!info.contains(it.key())) info[it.key()] = it.value();
        // Assigned after the defaults and without a check, so paths sent by the caller are
        // overwritten by the ones derived from the storage root and name.
        info["tempVersionRawsPath"] = paths.raws.string();
        info["tempVersionExtrasPath"] = (paths.extras / kTempVersion).string();
        ctx.db.exec("INSERT INTO datasets(ds_id, ds_name, info) VALUES(?1, ?2, ?3)", {id, name, info.dump()});
        // Runs before the commit: if creating the directories throws, the inserted row is rolled
        // back.
        create_storage_tree(paths);
        return info;
    });
}

// Finds the row by info's dsId, which must be present, and replaces the whole record, so members
// missing from info are lost. The ds_name column stays as inserted. An unknown id changes nothing
// and raises no error.
void update_dataset(Database& db, const Json& info) {
    db.exec("UPDATE datasets SET info = ?2 WHERE ds_id = ?1", {info["dsId"], info.dump()});
}

// Sorts by seq rather than by version text, which would place v1.0.9 ahead of v1.0.10. A dataset
// without versions gives an empty array.
Json list_versions(Database& db, const std::string& ds_id) {
    Json out = Json::array();
    for (const auto& row : db.query(
             "SELECT version, creator, create_time, comment FROM versions WHERE ds_id = ?1 ORDER BY seq DESC", {ds_id}))
        out.push_back(version_record(row));
    return out;
}

Json last_version(Database& db, const std::string& ds_id, bool ignore_temp) {
    Json row = ignore_temp ? db.query_one(
                                 "SELECT version, creator, create_time, comment FROM versions "
                                 "WHERE ds_id = ?1 AND version <> ?2 ORDER BY seq DESC LIMIT 1",
                                 {ds_id, kTempVersion})
                           : db.query_one(
                                 "SELECT version, creator, create_time, comment FROM versions "
                                 "WHERE ds_id = ?1 ORDER BY seq DESC LIMIT 1",
                                 {ds_id});
    return row.is_null() ? Json(nullptr) : version_record(row);
}

Json find_version(Database& db, const std::string& ds_id, const std::string& version) {
    Json row =
        db.query_one("SELECT version, creator, create_time, comment FROM versions WHERE ds_id = ?1 AND version = ?2",
                     {ds_id, version});
    return row.is_null() ? Json(nullptr) : version_record(row);
}

void add_version(Database& db, const std::string& ds_id, const std::string& version, const std::string& creator,
                 const std::string& create_time, const std::string& comment) {
    db.exec("INSERT INTO versions(ds_id, version, creator, create_time, comment) VALUES(?1, ?2, ?3, ?4, ?5)",
            {ds_id, version, creator, create_time, comment});
}

// Check and insert share a transaction, so two concurrent calls cannot both find the working
// version missing.
bool ensure_temp_version(PlatformContext& ctx, const std::string& ds_id, const std::string& creator) {
    return ctx.db.transaction([&] {
        if (!find_version(ctx.db, ds_id, kTempVersion).is_null()) return false;
        Json base = last_version(ctx.db, ds_id, true);
        add_version(ctx.db, ds_id, kTempVersion, creator, now_text(), "");
        // Without a formal version there is nothing to copy, and the working version starts empty.
        if (!base.is_null()) copy_version_rows(ctx.db, ds_id, base["version"].get<std::string>(), kTempVersion);
        return true;
    });
}

// Refusals come first, then the database changes, then the storage steps, so a bad request fails
// before any directory moves. The commit happens when the lambda returns, and only then may keep()
// be called.
void release_temp_version(PlatformContext& ctx, const std::string& ds_id, const std::string& version,
                          const std::string& comment, const std::string& creator,
                          const std::function<void()>& after_storage) {
    // Takes one to three digits per part: v1.0.12 passes, while 1.0.12 and v1.0.1234 are refused.
    static const std::regex pattern(R"(^v\d{1,3}\.\d{1,3}\.\d{1,3}$)");
    if (!std::regex_match(version, pattern)) throw std::invalid_argument("版本号[" + version + "]不符合规范");
    Json ds = find_dataset_by_id(ctx.db, ds_id);
    if (ds.is_null()) throw std::invalid_argument("数据集不存在,dsId:" + ds_id);
    // Declared outside the transaction so that it outlives the commit. If the commit itself fails,
    // keep() is not reached and the directory moves are still undone.
    VersionPublication publication(storage_paths(ctx.storage_root, ds["dsName"].get<std::string>()), kTempVersion,
                                   version);
    ctx.db.transaction([&] {
        if (find_version(ctx.db, ds_id, kTempVersion).is_null())
            throw std::invalid_argument("数据集没有待发布的临时版本");
        if (!find_version(ctx.db, ds_id, version).is_null()) throw std::invalid_argument("版本已存在: " + version);
        // Turns the temporary row into the formal one in place. Its seq is not changed, and its
        // creation time becomes the time of release.
        ctx.db.exec(
            "UPDATE versions SET version = ?3, comment = ?4, create_time = ?5, creator = ?6 "
            "WHERE ds_id = ?1 AND version = ?2",
            {ds_id, kTempVersion, version, comment, now_text(), creator});
        // Has to precede the samples query below, which already looks under the new version name.
        rename_version_rows(ctx.db, ds_id, kTempVersion, version);
        Json samples = Json::array();
        for (const auto& row : ctx.db.query(
                 "SELECT raw_data FROM samples WHERE ds_id = ?1 AND version = ?2 ORDER BY sample_id", {ds_id, version}))
            samples.push_back(Json::parse(row["raw_data"].get<std::string>()));
        publication.write_samples(samples);
        publication.move_into_place();
        // An empty function is skipped. A throw from it rolls the database back like any other
        // failure in this block.
        if (after_storage) after_storage();
    });
    // Only a committed transaction keeps the moved directories; any throw above undid them.
    publication.keep();
}

// Raises the last number only: after v1.2.9 comes v1.2.10. The working version is ignored, and a
// newest name that does not fit the pattern gives the same v1.0.0 as having no version.
std::string recommended_version(Database& db, const std::string& ds_id) {
    Json last = last_version(db, ds_id, true);
    if (last.is_null()) return "v1.0.0";
    static const std::regex pattern(R"(^v(\d+)\.(\d+)\.(\d+)$)");
    std::smatch m;
    // The match groups point into this string, so it must stay alive and unchanged until the
    // result is built.
    std::string name = last["version"].get<std::string>();
    if (!std::regex_match(name, m, pattern)) return "v1.0.0";
    return "v" + m[1].str() + "." + m[2].str() + "." + std::to_string(std::stoll(m[3].str()) + 1);
}

}  // namespace ds::platform
