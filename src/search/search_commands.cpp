#include "search/search_commands.h"

namespace ds::search {

void add_search_commands(std::map<std::string, CommandHandler>&) {}

}  // namespace ds::search
