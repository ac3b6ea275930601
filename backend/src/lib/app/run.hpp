// The process's start-up and life: everything main() does.
#pragma once

namespace pellora::app {

// Starts the application and runs it until the user quits; never returns.
// `--automation` lets WebKitWebDriver drive the window.
[[noreturn]] void run();

}  // namespace pellora::app
