// ThreadSanitizer and oneTBB. Debian's TBB library is not instrumented, so the
// sanitizer cannot see how it hands tasks and their results between threads:
// TBB's header code, the memory it frees and everything a task touches then
// look unsynchronised. Reports with a TBB frame in either stack are dropped,
// and so are the library's own calls into intercepted functions. What these
// tests still check under the sanitizer: the stop flag, the progress events
// and the sink, the task runtime, and the threads that stop a search.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() {
  return "race:tbb::detail::\n"
         "race:/oneapi/tbb/\n"
         "called_from_lib:libtbb.so\n";
}
#endif
