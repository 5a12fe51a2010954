#include "convert/batch/pool_size.h"

#include <algorithm>
#include <thread>

std::optional<unsigned> logical_processors() {
    const unsigned count = std::thread::hardware_concurrency();
    if (count == 0) {
        return std::nullopt;
    }
    return count;
}

std::size_t pool_size(std::optional<unsigned> processors) {
    // Every encoder is given 8 threads of its own, so the pool leaves two
    // processors to the rest of the machine and never runs more than six. A
    // single processor, or an unknown count, still needs one worker for the
    // batch to make progress; one is also the safe guess when we cannot tell
    // how much the machine can take.
    if (!processors || *processors < 2) {
        return 1;
    }
    // With exactly two processors, leaving two free would leave none: such
    // machines run four jobs.
    if (*processors == 2) {
        return 4;
    }
    return std::min<std::size_t>(6, *processors - 2);
}
