// Work spread over worker processes, results handed back in order. Built in
// support/posix/processes/.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace support {

// A task's result travels as bytes; longer ones count as lost.
inline constexpr std::size_t kMaxWorkerResult = std::size_t{1} << 30;
using WorkerTask = std::function<std::string(std::size_t index)>;
using WorkerResult = std::function<void(std::size_t index, std::string&& result)>;

// The CPUs this process may run on, at least 1.
int ProcessorCount();

// Runs `task(i)` for every i below `count`, in up to `jobs` worker processes at once (in this
// process when `jobs` is 1), and hands each result to `take` here, in order of i. A worker that
// ends without a result gives `lost` for its task. An end signal stops the workers and raises
// kInterrupted; a task that raises ends its worker.
void RunInWorkers(std::size_t count, int jobs, const WorkerTask& task, const WorkerResult& take,
                  std::string_view lost);

}  // namespace support
