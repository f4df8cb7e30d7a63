#pragma once
// The draft 6 meta-schema, built in so that schemas may refer to it without a network.
#include <string>

#include "util/json_writer.h"

namespace ds::util::jsonschema {

const std::string& draft6_metaschema_uri();  // without the trailing '#'
const Json& draft6_metaschema();

}  // namespace ds::util::jsonschema
