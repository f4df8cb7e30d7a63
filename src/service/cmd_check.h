#pragma once
// Which options each command accepts for each dataset type, and which dataset
// attributes it requires.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "util/json_writer.h"

namespace ds::service {

struct CmdTypeRule {
    std::vector<std::string> params;           // options that belong to the type
    std::vector<std::string> required;         // options that must be supplied
    std::vector<std::string> anyone_required;  // at least one must be supplied
};

struct CmdAttributeRule {
    std::string attribute;                                     // member of the dataset record
    std::string display_name;                                  // shown in the message
    std::vector<std::pair<std::string, std::string>> allowed;  // value, display label
};

struct CmdInfo {
    std::map<std::string, CmdTypeRule> types;  // by dataset type: "logic", "phy"
    std::vector<CmdAttributeRule> ds;
};

// The rule table, by command name.
const std::map<std::string, CmdInfo>& CMD_INFOS();

// Fails with the first broken rule: unsupported type, options of the other type,
// missing required options, none of the anyone-required options, then the
// attribute rules when ds_info is a non-empty record. `args` holds parsed values by
// attribute name; a value counts as supplied unless absent, empty, false or zero.
void cmd_check(const std::string& ds_type, const std::string& cmd, const util::Json& args,
               const util::Json& ds_info = util::Json());

// The attribute rules alone.
void cmd_check_by_ds_info(const std::string& cmd, const util::Json& ds_info);

}  // namespace ds::service
