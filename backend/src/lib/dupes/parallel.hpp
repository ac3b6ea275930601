// One parallel loop over indexes on the oneTBB pool, shared by the collection's
// metadata reads and the two hashing passes.
#pragma once

#include <cstddef>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

namespace pellora::dupes {

// Runs body(i) for every i in [0, count), at most `grain` indexes per task
// (tasks are split no further, so large items spread over the workers), and
// returns once all have run. The calling thread takes part in the work.
template <class Body>
void parallel_each(std::size_t count, std::size_t grain, const Body& body) {
  tbb::parallel_for(
      tbb::blocked_range<std::size_t>(0, count, grain),
      [&body](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t i = range.begin(); i != range.end(); ++i) body(i);
      },
      tbb::simple_partitioner());
}

}  // namespace pellora::dupes
