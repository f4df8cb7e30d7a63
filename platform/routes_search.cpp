/*
 * Runs a client's search over datasets and their samples and hands out the result page by page.
 * The search filters datasets by group and terms, takes the newest formal version of each and then
 * filters its samples. The full row list is computed again for every request; the stored cursor
 * holds nothing but the next offset. Paging therefore relies on the fixed ordering by ds_id and
 * sample_id, and on the client sending the same condition and domain with each page.
 */
#include <algorithm>
#include <cctype>
#include <sstream>

#include "dataset_store.h"
#include "envelope.h"
#include "routes.h"
#include "search_match.h"

namespace ds::platform {
namespace {

// Falls back to 10000 when the setting is missing, zero or negative, so a page can always make
// progress.
long long page_size(Database& db) {
    Json row = db.query_one("SELECT value FROM settings WHERE key = 'searchPageSize'");
    long long size = row.is_null() ? 10000 : std::stoll(row["value"].get<std::string>());
    return size > 0 ? size : 10000;
}

// One id per line, with blank lines skipped: "a\n\nb" gives a and b. Anything but a string gives
// an empty list, which search_rows treats as no restriction by id.
std::vector<std::string> split_ids(const Json& ids) {
    std::vector<std::string> out;
    if (!ids.is_string()) return out;
    std::istringstream in(ids.get<std::string>());
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) out.push_back(line);
    return out;
}

// Rows of every sample in the newest formal version of the group's datasets.
Json search_rows(Database& db, const std::string& domain, const Json& condition) {
    Json ds_cond = condition.value("ds", Json::object());
    Json raw_cond = condition.value("raw_data", Json::object());
    auto ids = split_ids(raw_cond.value("sample_ids", Json("")));
    // The matchers are built once, before the loops, because they are applied to every dataset or
    // sample considered.
    const TermMatcher ds_attr(ds_cond.value("attribute", Json::object()));
    const TermMatcher ds_ann(ds_cond.value("annotation", Json::object()));
    const TermMatcher raw_attr(raw_cond.value("attribute", Json::object()));
    const TermMatcher raw_ann(raw_cond.value("annotation", Json::object()));
    const TermMatcher raw_feat(raw_cond.value("feature", Json::object()));
    Json rows = Json::array();
    for (const auto& ds_row : db.query("SELECT ds_id, info FROM datasets ORDER BY ds_id")) {
        Json ds = Json::parse(ds_row["info"].get<std::string>());
        std::string ds_domain = ds.value("domain", std::string());
        bool public_ds = ds.value("accessibility", std::string()) == "PUBLIC";
        // Public datasets pass for any group, and an empty domain switches the group test off.
        // Otherwise the names must have equal length and agree apart from case, so "Vision"
        // matches "vision" but not "vision2".
        if (!public_ds && !domain.empty() &&
            !std::equal(domain.begin(), domain.end(), ds_domain.begin(), ds_domain.end(),
                        [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
            continue;
        // Dataset terms are tested before the version and samples are queried, which spares those
        // reads for datasets that fail.
        if (!ds_attr.matches(ds) || !ds_ann.matches(ds.value("annotation", Json::object()))) continue;
        // The true argument leaves out the working version; a dataset without a formal version
        // contributes no rows.
        Json last = last_version(db, ds_row["ds_id"].get<std::string>(), true);
        if (last.is_null()) continue;
        for (const auto& s : db.query("SELECT sample_id, raw_data FROM samples WHERE ds_id = ?1 AND version = ?2 "
                                      "ORDER BY sample_id",
                                      {ds_row["ds_id"], last["version"]})) {
            std::string sample = s["sample_id"].get<std::string>();
            if (!ids.empty() && std::find(ids.begin(), ids.end(), sample) == ids.end()) continue;
            Json raw = Json::parse(s["raw_data"].get<std::string>());
            if (!raw_attr.matches(raw) || !raw_ann.matches(raw.value("annotation", Json::object())) ||
                !raw_feat.matches(raw.value("feature", Json::object())))
                continue;
            Json row = Json::object();
            // Each row carries its own copy of the dataset record, with the searched version
            // added; ds itself stays unchanged for the next sample.
            Json ds_view = ds;
            ds_view["version"] = last["version"];
            row["ds"] = ds_view;
            row["raw_data"] = raw;
            rows.push_back(row);
        }
    }
    return rows;
}

}  // namespace

void add_search_routes(Router& router, PlatformContext& ctx) {
    // A first request (scrollId 0) opens a cursor; later requests with its id get the next pages.
    router.add(Service::Search, "POST", "/searchByConditionForClient", [&ctx](const HttpRequest& req, const Caller&) {
        Json condition = request_json(req);
        Json rows = search_rows(ctx.db, req.param("domain"), condition);
        long long size = page_size(ctx.db);
        std::string scroll = req.param("scrollId");
        long long offset = 0;
        if (scroll.empty() || scroll == "0") {
            // The new cursor starts at size, not 0, because this request already answers the first
            // page. With a size of 10000 it returns rows 0 to 9999, and the next request starts at
            // 10000 and stores 20000.
            scroll = std::to_string(ctx.db.transaction([&] {
                ctx.db.exec("INSERT INTO search_scrolls(next_offset) VALUES(?1)", {size});
                return ctx.db.last_insert_rowid();
            }));
        } else {
            Json cursor = ctx.db.query_one("SELECT next_offset FROM search_scrolls WHERE id = ?1", {scroll});
            if (cursor.is_null()) return envelope_fail("scrollId已失效:" + scroll);
            offset = cursor["next_offset"].get<long long>();
            ctx.db.exec("UPDATE search_scrolls SET next_offset = ?2 WHERE id = ?1", {scroll, offset + size});
        }
        Json page = Json::array();
        // An offset past the last row gives an empty page with currentSize 0, while totalSize
        // still reports the full count.
        for (long long i = offset; i < static_cast<long long>(rows.size()) && i < offset + size; ++i)
            page.push_back(rows[static_cast<std::size_t>(i)]);
        Json data = Json::object();
        data["resultData"] = page;
        data["totalSize"] = rows.size();
        data["currentSize"] = page.size();
        data["scrollId"] = scroll;
        return envelope_ok(data);
    });
}

}  // namespace ds::platform
