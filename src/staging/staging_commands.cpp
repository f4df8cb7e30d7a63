#include "staging/staging_commands.h"

namespace ds::staging {

void add_staging_commands(std::map<std::string, CommandHandler>&) {}

}  // namespace ds::staging
