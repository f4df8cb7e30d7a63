#pragma once
// Who may do what: a user holds a detail code in a group when the user belongs to the group
// (name compared without case) and the group holds the code or "*". The permission check
// of the account service and the WebSocket endpoints both answer from this.
#include <string>

#include "database.h"

namespace ds::platform {

// The group row {name, org} the user belongs to, or null.
Json member_group(Database& db, const std::string& domain, const std::string& user);

bool holds_permission(Database& db, const std::string& domain, const std::string& user, const std::string& code);

enum class DatasetAccess { Read, Write };

// The dataset's creator and owner may do both. Otherwise read: public datasets, or the clone
// code in the dataset's group; write: the push code in the dataset's group.
bool may_access(Database& db, const std::string& user, const Json& dataset, DatasetAccess access);

}  // namespace ds::platform
