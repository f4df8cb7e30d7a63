#pragma once
// What every route handler may use: the state, the file storage and the log.
#include <filesystem>
#include <string>

#include "database.h"
#include "fault_injector.h"
#include "request_log.h"
#include "version_listing.h"

namespace ds::platform {

struct PlatformContext {
    Database& db;
    RequestLog& log;
    FaultInjector& faults;
    VersionListings& listings;
    std::filesystem::path data_dir;
    std::filesystem::path storage_root;  // <data>/storage; one directory per dataset name
    std::string service_authorization;   // the credential internal requests must carry; empty: none accepted
    std::string idc = "d000";            // data centre of datasets created here, unless the request names one
};

}  // namespace ds::platform
