#pragma once
// Search terms of the command line ("key:value" or "key::list-file") and the condition
// object built from them.
#include <string>
#include <utility>
#include <vector>

#include "cli/parsed_args.h"
#include "util/json_writer.h"

namespace ds::search {

// The value marks: "*v*" FUZZY, "v*" PREFIX, "/v/" MULTIPLE_REG, anything else EXACT.
// Gives the value without its marks and the mode.
std::pair<std::string, std::string> get_val_and_mode(const std::string& val);

struct Term {
    std::string key;
    util::Json value;  // a text, or a list of texts from a list file
    std::string mode;
};

// One term; fails with the format message when it has no usable colon.
Term trans_kv(const std::string& term);

// The terms of one option as a map key -> {value, match_mode}; a later key wins.
util::Json attr_transform(const std::vector<std::string>& terms);
inline util::Json ann_transform(const std::vector<std::string>& terms) { return attr_transform(terms); }

// The condition object of the five term options (empty maps for options not given), with an
// empty sample-id list.
util::Json build_condition(const cli::ParsedArgs& args);

}  // namespace ds::search
