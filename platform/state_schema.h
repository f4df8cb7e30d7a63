#pragma once
#include "database.h"

namespace ds::platform {

// Creates the platform's tables when they do not exist yet.
void create_schema(Database& db);

}  // namespace ds::platform
