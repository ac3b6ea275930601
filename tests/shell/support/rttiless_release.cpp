// Loaded into pellora-disk by exported_symbols_test: a library built without
// RTTI (as WebKit is) that releases a std::shared_ptr through libstdc++'s
// out-of-line path (last strong reference gone while a weak one is left) as it
// loads, then says so on standard error.
#include <cstdio>
#include <memory>

namespace {

struct Payload {
  int value = 7;
};

__attribute__((constructor)) void release_with_a_weak_reference_left() {
  auto strong = std::make_shared<Payload>();
  const std::weak_ptr<Payload> weak = strong;
  strong.reset();
  std::fprintf(stderr, "rttiless library: released, expired=%d\n", weak.expired() ? 1 : 0);
}

}  // namespace
