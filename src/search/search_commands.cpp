/*
 * Registers handlers by assignment, so an entry already under the same name is replaced.
 */
#include "search/search_commands.h"

#include "search/annotate_command.h"
#include "search/search_command.h"

namespace ds::search {

void add_search_commands(std::map<std::string, CommandHandler>& table) {
    table["annotate"] = annotate;
    table["search"] = search;
}

}  // namespace ds::search
