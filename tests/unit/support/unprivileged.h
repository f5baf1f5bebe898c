// Work done with the file-system identity of an unprivileged user, so that a
// folder without write permission refuses it even when the tests run as root.
#pragma once

#include <sys/fsuid.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

namespace quadrel::testing {

inline constexpr uid_t NOBODY = 65534;

// On a thread of its own: the identity is per thread.
template <class Work>
auto as_unprivileged(Work work) {
    decltype(work()) result{};
    std::thread([&] {
        if (::geteuid() == 0) {
            ::setfsgid(NOBODY);
            ::setfsuid(NOBODY);
            if (static_cast<uid_t>(::setfsuid(NOBODY)) != NOBODY) ADD_FAILURE() << "could not drop the fsuid";
        }
        result = work();
    }).join();
    return result;
}

}  // namespace quadrel::testing
