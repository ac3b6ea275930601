#include "scan/scan_command.hpp"

namespace pellora::scan {

void scan_command(const commands::Args&, commands::Call& call, commands::CommandEnv&) {
  call.reply.err("not a folder");
}

}  // namespace pellora::scan
