// ThreadSanitizer cannot see the synchronisation inside the (uninstrumented)
// oneTBB library: a task written by the spawning thread and read by the thread
// that steals it looks like a race, and so do the library's own memory calls.
// Only TBB's inline task code (top frames) and calls made from inside the
// library are silenced (TBB also recycles task memory between threads); the
// walker marks its own hand-over of jobs, so races in the tasks' bodies still
// report.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() {
  return "race_top:tbb::detail::\n"
         "race_top:^function_task<\n"
         "race_top:^~function_task\n"
         "race_top:^task_ptr_or_nullptr<\n"
         "race_top:task_handle_task\n"
         "called_from_lib:libtbb.so\n";
}
#endif
