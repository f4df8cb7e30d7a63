// ds-platform over real HTTP on a private loopback address: seed, endpoints as the client
// calls them, credentials, fault injection and the request log.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/http_client.h"
#include "support/platform_fixture.h"
#include "support/wrong_credential.h"

namespace ds::test {
namespace {

using util::Json;

// The test framework builds a new object of this class for each TEST_F, so every test gets its own
// freshly seeded platform, and releases, registrations or faults in one test cannot affect
// another. Tests go through call when they expect HTTP 200 and care about the JSON, and use
// http_call directly when the status, the headers or a failed connection is the point.
class PlatformServer : public ::testing::Test {
protected:
    PlatformFixture platform;

    // One call through the envelope: the reply's JSON (status must be 200).
    Json call(const std::string& method, const std::string& path_and_query, const Json& body = nullptr,
              std::string base = {}) {
        // An empty base selects the management service; account tests pass account() instead. A
        // null body, the default, is sent as an empty string rather than as the text "null".
        if (base.empty()) base = platform.management_url();
        auto reply = http_call(method, base + path_and_query, platform.auth_headers(),
                               body.is_null() ? std::string() : body.dump());
        // A refusal by the platform also arrives as HTTP 200 with a nonzero code in the JSON, so
        // this check passes for it and callers must look at "code" themselves.
        EXPECT_EQ(reply.status, 200) << path_and_query << ": " << reply.body << reply.error;
        // With exceptions turned off, a reply that is not JSON comes back as a discarded value, so
        // the test can report the raw body instead of ending in a parse exception.
        auto parsed = Json::parse(reply.body, nullptr, false);
        EXPECT_FALSE(parsed.is_discarded()) << reply.body;
        return parsed;
    }
    std::string account() {
        // The account service has its own port and path prefix, so its routes cannot be reached
        // through management_url().
        return "http://" + platform.host() + ":" + std::to_string(platform.extra_port()) + "/account";
    }
};

TEST_F(PlatformServer, DatasetsAndVersionsComeFromTheSeed) {
    Json ds = call("GET", "/dataset/getDsByDsName?dsName=norvane_phy_private_demo");
    // This stops the test before the data fields are read, since a refused lookup may not carry
    // them.
    ASSERT_EQ(ds["code"], 0);
    EXPECT_EQ(ds["data"]["dsId"], "1000002");
    EXPECT_EQ(ds["data"]["uploadMethod"], "cli_upload");
    EXPECT_EQ(call("GET", "/dataset/getDsByDsId?dsId=1000001")["data"]["dsName"], "norvane_phy_public_demo");

    Json unknown = call("GET", "/dataset/getDsByDsName?dsName=no_such_dataset");
    // An unknown name is refused inside the envelope, with a nonzero code and a message, not with
    // an HTTP error status.
    EXPECT_NE(unknown["code"], 0);
    EXPECT_FALSE(unknown["msg"].get<std::string>().empty());

    // The working version is the newest entry; ignoreTemp skips it.
    EXPECT_EQ(call("GET", "/version/lastVersion?dsName=norvane_phy_private_demo&ignoreTemp=false")["data"]["version"],
              "TEMP_VERSION");
    EXPECT_EQ(call("GET", "/version/lastVersion?dsName=norvane_phy_private_demo&ignoreTemp=true")["data"]["version"],
              "v1.0.0");
    // A dataset without a formal version answers with null data once the working version is
    // skipped, so a client has to handle null here.
    EXPECT_TRUE(call("GET", "/version/lastVersion?dsName=norvane_logic_demo&ignoreTemp=true")["data"].is_null());

    Json list = call("GET", "/version/getVersionList?dsId=1000001")["data"];
    // The size is asserted first because the next lines index into the list. The order matters
    // too: the later version, v1.0.1, comes before the earlier one.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["version"], "v1.0.1");
    EXPECT_EQ(list[0]["comment"], "second");
    // The recommendation is one step above the newest released version, here v1.0.1 to v1.0.2,
    // while dataset 1000003 is offered v1.0.0.
    EXPECT_EQ(call("GET", "/version/getRecommendedVersion?dsId=1000001")["data"], "v1.0.2");
    EXPECT_EQ(call("GET", "/version/getRecommendedVersion?dsId=1000003")["data"], "v1.0.0");
    EXPECT_NE(call("GET", "/version/getVersionInfo?dsId=1000001&version=v9.9.9")["code"], 0);

    Json paths = call("GET", "/version/getDsPath?dsId=1000001&version=")["data"];
    EXPECT_EQ(paths["dsPath"], (platform.storage_root() / "norvane_phy_public_demo").string());
    EXPECT_EQ(paths["rawDataPath"], (platform.storage_root() / "norvane_phy_public_demo" / "raws").string());
    // Looking on disk shows that seeding puts real files under the storage root and does not
    // merely record their names.
    EXPECT_TRUE(std::filesystem::exists(platform.storage_root() / "norvane_phy_public_demo/raws/sample/a.wav"));
}

TEST_F(PlatformServer, CreateThenReleaseTheWorkingVersion) {
    // The same body is posted twice below without changes, so the taken name is what the second
    // request runs into.
    Json body = {{"dsName", "norvane_phy_fresh"},
                 {"dsAlias", "fresh"},
                 {"dsDesc", ""},
                 {"dataType", "normal"},
                 {"dsType", "phy"},
                 {"fileType", {"audio"}},
                 {"domain", "speech"},
                 {"creator", "someone"},
                 {"owner", "someone"},
                 {"storeType", "store002"},
                 {"accessibility", "NON_PUBLIC"},
                 {"idc", "d000"},
                 {"annotation", {{"type", {"audio"}}}},
                 {"task", "NON"},
                 {"env", "prod"},
                 {"updateDsAnnComp", true}};
    Json created = call("POST", "/dataset/create", body)["data"];
    ASSERT_TRUE(created.is_object());
    // The platform picks the id, so the test can only require that there is one.
    EXPECT_FALSE(created["dsId"].get<std::string>().empty());
    EXPECT_EQ(created["uploadMethod"], "cli_upload");
    // Creating a dataset also creates its raws directory, before any file has been pushed.
    EXPECT_TRUE(std::filesystem::is_directory(platform.storage_root() / "norvane_phy_fresh" / "raws"));
    EXPECT_NE(call("POST", "/dataset/create", body)["code"], 0) << "a taken name is refused";

    // A new dataset starts with its working version and no formal one.
    Json fresh = call("GET", "/version/lastVersion?dsName=norvane_phy_fresh&ignoreTemp=false")["data"];
    EXPECT_EQ(fresh["version"], "TEMP_VERSION");
    EXPECT_TRUE(call("GET", "/version/lastVersion?dsName=norvane_phy_fresh&ignoreTemp=true")["data"].is_null());

    // The seeded private dataset has a working version: releasing publishes it.
    Json publish = {{"dsId", "1000002"}, {"version", "v1.0.1"}, {"comment", "发布"}};
    // Releasing turns the working version into v1.0.1. The query after it uses ignoreTemp=false,
    // so getting v1.0.1 and not TEMP_VERSION proves that no working version is left.
    EXPECT_EQ(call("POST", "/version/release", publish)["code"], 0);
    Json last = call("GET", "/version/lastVersion?dsName=norvane_phy_private_demo&ignoreTemp=false")["data"];
    EXPECT_EQ(last["version"], "v1.0.1");
    EXPECT_EQ(last["comment"], "发布");
    EXPECT_EQ(call("GET", "/version/getRecommendedVersion?dsId=1000002")["data"], "v1.0.2");
    // v1.0.2 is exactly the version just recommended, so the refusal comes from the missing
    // working version and not from a bad number.
    Json again = {{"dsId", "1000002"}, {"version", "v1.0.2"}, {"comment", "x"}};
    EXPECT_NE(call("POST", "/version/release", again)["code"], 0) << "nothing to release until the next push";
}

TEST_F(PlatformServer, SampleIdRegistryAndRawDataExistence) {
    // The request mixes an id that dataset 1000001 already owns, pub-0001, with a free one,
    // new-0001, to show that one conflict does not block the other entry.
    Json reg = {{"dsId", "1000003"},
                {"sampleSourceList",
                 {{{"sampleId", "pub-0001"}, {"parentSampleId", nullptr}, {"dsId", "1000003"}},
                  {{"sampleId", "new-0001"}, {"parentSampleId", nullptr}, {"dsId", "1000003"}}}}};
    Json conflicts = call("POST", "/sampleSource/registerSampleId", reg)["data"];
    ASSERT_EQ(conflicts.size(), 1u);
    EXPECT_EQ(conflicts[0]["sampleId"], "pub-0001");
    // The conflict names the dataset that holds the id, 1000001, not the 1000003 that asked for
    // it.
    EXPECT_EQ(conflicts[0]["dsId"], "1000001");
    // By now new-0001 belongs to 1000003. If a dataset's own ids counted as conflicts, the
    // repeated request would return two entries instead of one.
    EXPECT_EQ(call("POST", "/sampleSource/registerSampleId", reg)["data"].size(), 1u) << "own ids are no conflict";

    // This depends on the registration above having stored new-0001, even though pub-0001 was
    // refused in the same request.
    Json own = {{"dsId", "1000003"}, {"sampleSourceList", {{{"sampleId", "new-0001"}, {"dsId", "1000003"}}}}};
    EXPECT_EQ(call("POST", "/sampleSource/checkSampleIdExist", own)["code"], 0);
    Json missing = {{"dsId", "1000003"}, {"sampleSourceList", {{{"sampleId", "never-seen"}, {"dsId", "1000003"}}}}};
    EXPECT_NE(call("POST", "/sampleSource/checkSampleIdExist", missing)["code"], 0);

    // Both fields have the wrong type. Since call itself expects HTTP 200, a server error would
    // already fail there, before the code is compared.
    Json wrong_type = call("POST", "/sampleSource/registerSampleId", Json{{"dsId", 5}, {"sampleSourceList", "x"}});
    EXPECT_NE(wrong_type["code"], 0) << "a malformed body is refused with a message, not a server error";

    Json owners =
        call("POST", "/sampleSource/getDsIdBySampleIds",
             Json{{"dsId", ""}, {"sampleSourceList", {{{"sampleId", "pub-0002"}}, {{"sampleId", "zzz"}}}}})["data"];
    // The whole object is compared, so this also proves that the unknown id zzz is left out
    // instead of being mapped to null. The extra parentheses keep the commas in the braces from
    // splitting the macro's arguments.
    EXPECT_EQ(owners, (Json{{"pub-0002", "1000001"}}));

    Json exists = call("POST", "/rawData/exists2",
                       Json{{"dsId", "1000001"},
                            {"sourceVersion", "v1.0.0"},
                            {"rawDataNameList", {"sample/a.wav", "sample/b.wav"}}})["data"];
    // Here too a missing name is simply absent: sample/b.wav is not in v1.0.0, although the next
    // request finds it in TEMP_VERSION.
    EXPECT_EQ(exists, (Json{{"sample/a.wav", "0cc175b9c0f1b6a831c399e269772661"}}));
    // The same name is sent twice with different hashes. Only the entry whose hash matches counts
    // as existing, and there is one answer per entry in the order sent, so results can be matched
    // by position.
    Json files = call("POST", "/rawData/exists/file",
                      Json{{"dsId", "1000001"},
                           {"sourceVersion", "TEMP_VERSION"},
                           {"rawDataNameList",
                            {{{"name", "sample/b.wav"}, {"md5", "92eb5ffee6ae2fec3ad71c777531578f"}},
                             {{"name", "sample/b.wav"}, {"md5", "00000000000000000000000000000000"}}}}})["data"];
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0]["exist"], true);
    EXPECT_EQ(files[1]["exist"], false);
    EXPECT_EQ(files[1]["uploaded"], 0);
}

TEST_F(PlatformServer, AccountAnswersPermissionsAndGroups) {
    const std::string me = PlatformFixture::login_name();
    // Each case pairs a query with the expected answer. The alice cases differ only in
    // detail_code, so they show that permission is decided per action: she may clone dataset
    // 1000002 but not add raw data to it.
    struct Case {
        std::string query;
        bool status;
    } cases[] = {
        {"domain=speech&ds_id=&user_name=" + me + "&detail_code=phy_ds_add", true},
        {"domain=vision&ds_id=1000002&user_name=alice&detail_code=phy_ds_clone", true},
        {"domain=vision&ds_id=1000002&user_name=alice&detail_code=phy_rd_add", false},
        {"domain=vision&ds_id=1000002&user_name=" + me + "&detail_code=phy_ds_clone", false},
        {"domain=guests&ds_id=&user_name=bob&detail_code=phy_search_simple", false},
    };
    // A denied permission is a normal answer with a false status, not an error. The query is
    // printed on failure because all cases share this one assertion.
    for (const auto& c : cases)
        EXPECT_EQ(call("GET", "/internal/functions/verify?" + c.query, nullptr, account())["data"]["status"], c.status)
            << c.query;
    EXPECT_EQ(call("GET", "/internal/user/defaultDomain?user_name=" + me, nullptr, account())["data"], "speech");
    // Two plain strings in braces make a JSON array here, so the order of the domains is checked
    // as well.
    EXPECT_EQ(call("GET", "/internal/user/domains?user_name=alice", nullptr, account())["data"],
              (Json{"speech", "vision"}));
    EXPECT_EQ(call("GET", "/internal/user/allowCloneHd?user_name=bob", nullptr, account())["data"], false);

    // The second-name lookup is sent without any header at all.
    auto bare = http_call("GET", account() + "/internal/user/getInfoBySecondName?user_name=" + me + "-st");
    // The status must be right before parsing, because Json::parse without further arguments
    // throws on a body that is not JSON.
    ASSERT_EQ(bare.status, 200);
    EXPECT_EQ(Json::parse(bare.body)["data"]["userName"], me);
}

TEST_F(PlatformServer, InternalRequestsNeedTheServiceCredential) {
    const std::string url = platform.management_url() + "/dataset/getDsByDsId?dsId=1000001";
    // The three calls use the same URL and differ only in the Authorization header: none, a wrong
    // one and the right one. The last is the control that shows the 401 answers come from the
    // header and not from the route.
    EXPECT_EQ(http_call("GET", url).status, 401);
    EXPECT_EQ(http_call("GET", url, {{"Authorization", wrong_credential(platform.credential())}}).status, 401);
    EXPECT_EQ(http_call("GET", url, {{"Authorization", platform.credential()}}).status, 200);
    // Health probes carry no header.
    EXPECT_EQ(http_call("GET", "http://" + platform.host() + ":18004/ds/datasync/common/healthz").status, 200);
}

TEST(PlatformExternal, ApiKeyNamesTheUser) {
    // This is a plain TEST because the external edition has to be chosen when the platform is
    // built, and the shared fixture class builds the default one.
    PlatformFixture platform(PlatformFixture::default_seed(), Edition::External);
    const std::string url = platform.management_url() + "/common/userInfo";
    auto good = http_call("GET", url, {{"apikey", platform.api_key()}});
    ASSERT_EQ(good.status, 200);
    EXPECT_EQ(Json::parse(good.body)["data"]["userName"], PlatformFixture::login_name());
    // The cases are an empty key, the sample key from the seed and an unknown key. Unlike a bad
    // service credential, which gets HTTP 401, a bad API key is answered with HTTP 200 and a
    // nonzero code.
    for (const std::string key : {"", "demo-apikey-0001", "wrong"}) {
        auto bad = http_call("GET", url, {{"apikey", key}});
        ASSERT_EQ(bad.status, 200);
        EXPECT_NE(Json::parse(bad.body)["code"], 0) << "key '" << key << "'";
    }
    // The seed's sample key of the main user was replaced by the fixture's own.
    std::ifstream cfg(platform.home() / ".KOVA/ds.cfg");
    // If the file cannot be opened, getline leaves this string empty and the comparison fails, so
    // a missing file does not go unnoticed.
    std::string line;
    std::getline(cfg, line);
    EXPECT_EQ(line, "apikey=" + platform.api_key());
}

TEST_F(PlatformServer, FaultsAnswerTheNextRequestsOfARoute) {
    // The route is given without the management prefix. With a count of 2, the first two requests
    // get the 503 and the third is served normally, which shows that a fault uses itself up.
    platform.inject_fault({{"route", "/dataset/getDsByDsId"}, {"count", 2}, {"status", 503}, {"body", "busy"}});
    const std::string url = platform.management_url() + "/dataset/getDsByDsId?dsId=1000001";
    auto first = http_call("GET", url, platform.auth_headers());
    EXPECT_EQ(first.status, 503);
    EXPECT_EQ(first.body, "busy");
    EXPECT_EQ(http_call("GET", url, platform.auth_headers()).status, 503);
    EXPECT_EQ(http_call("GET", url, platform.auth_headers()).status, 200);

    // Without a count the fault hits a single request: this call is dropped, and the next request
    // to the same route gets its 200.
    platform.inject_fault({{"route", "/dataset/getDsByDsId"}, {"drop", true}});
    auto dropped = http_call("GET", url, platform.auth_headers());
    // A status of 0 means that no HTTP response arrived; the reason is then in the error text.
    EXPECT_EQ(dropped.status, 0);
    EXPECT_FALSE(dropped.error.empty());

    // A delay on its own holds the reply back but does not change it. Just the lower bound is
    // checked, so a slow machine cannot fail the test.
    platform.inject_fault({{"route", "/dataset/getDsByDsId"}, {"delay_ms", 300}});
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(http_call("GET", url, platform.auth_headers()).status, 200);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));

    platform.inject_fault({{"route", "/x"}, {"count", 5}, {"status", 500}});
    platform.clear_faults();
    // No handler exists for /x, so 404 is its ordinary answer. A 500 would mean that the five
    // queued faults had survived the clearing.
    EXPECT_EQ(http_call("GET", platform.management_url() + "/x", platform.auth_headers()).status, 404);

    EXPECT_THROW(platform.inject_fault({{"count", 1}}), std::runtime_error) << "a fault needs a route";
}

TEST_F(PlatformServer, RequestLogKeepsTheWireFormButNoSecrets) {
    // The client escapes the address; the log shows it exactly as it came.
    call("GET", "/dataset/getDsByDsName?dsName=%E4%BD%A0%E5%A5%BD");
    call("POST", "/operate/log", Json{{"logId", "abc"}, {"stage", "start"}});
    // Requests are looked up by route, without prefix or query, while the logged path keeps both
    // along with the original percent escapes. The lookup need not find a dataset, since a refusal
    // is logged as status 200 too.
    auto hits = platform.requests_to("/dataset/getDsByDsName");
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0]["path"], "/ds/management/dataset/getDsByDsName?dsName=%E4%BD%A0%E5%A5%BD");
    EXPECT_EQ(hits[0]["method"], "GET");
    // The log replaces the header's value with a marker that still tells whether the credential
    // was accepted, while the user name stays readable.
    EXPECT_EQ(hits[0]["headers"]["Authorization"], "<valid>");
    EXPECT_EQ(hits[0]["headers"]["userName"], PlatformFixture::login_name());
    EXPECT_EQ(hits[0]["status"], 200);
    auto logs = platform.requests_to("/operate/log");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0]["json"]["logId"], "abc");
    // The posted record is also stored in the database, separately from the request log.
    EXPECT_EQ(platform.query("SELECT record FROM operation_logs").size(), 1u);

    // The log file is read directly as raw text, so a credential anywhere in it would be found,
    // not just one in the fields checked above.
    std::ifstream in(platform.data_dir() / "requests.jsonl");
    std::stringstream all;
    all << in.rdbuf();
    EXPECT_EQ(all.str().find(platform.credential()), std::string::npos);
    // Searching for the first 40 characters also catches a credential that was logged in shortened
    // form, which the full-length search would miss.
    EXPECT_EQ(all.str().find(platform.credential().substr(0, 40)), std::string::npos);
}

}  // namespace
}  // namespace ds::test
