// Hand-off to the GTK main context: the only way other threads reach the
// window. Functions run in the order they were posted.
#pragma once

#include <chrono>
#include <functional>

namespace pellora::shell {

void post_to_main(std::move_only_function<void()> fn);
// Runs fn on the main context once `delay` has passed.
void post_to_main_after(std::chrono::milliseconds delay, std::move_only_function<void()> fn);

}  // namespace pellora::shell
