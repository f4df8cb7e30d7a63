#include "app/app_commands.h"

namespace ds::app {

void add_app_commands(std::map<std::string, CommandHandler>&) {}

}  // namespace ds::app
