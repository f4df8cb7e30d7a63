#include "sync/sync_commands.h"

namespace ds::sync {

void add_sync_commands(std::map<std::string, CommandHandler>&) {}

}  // namespace ds::sync
