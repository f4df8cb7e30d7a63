#pragma once
#include <optional>
#include <string>

#include "cli/parsed_args.h"
#include "util/json_writer.h"

namespace ds::workspace {

// The info object of a dataset record, its storage paths and its last formal version (pure).
util::Json info_object(const util::Json& ds, const util::Json& server_path,
                       const std::optional<std::string>& last_formal);

// The info command: prints the object (indent 2, non-ASCII as is) and returns it.
util::Json info(const cli::ParsedArgs& args);

}  // namespace ds::workspace
