// The background thread's lower priority: its own, and no other thread's.
#include <gtest/gtest.h>

#include <thread>

#include "util/prioridade_linha.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

// The calling thread's priority, in the system's own terms.
int this_threads_priority() {
#ifdef _WIN32
    return ::GetThreadPriority(::GetCurrentThread());
#else
    // On Linux the nice value belongs to a thread, and getpriority accepts a thread id under
    // PRIO_PROCESS. The process id would name the main thread instead of the caller.
    return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
#endif
}

#ifndef _WIN32
// Ten steps lower, within the system's range.
int lowered_from(int priority) { return priority + 10 > 19 ? 19 : priority + 10; }
#endif

}  // namespace

TEST(ThreadPriority, OnlyTheCallingThreadIsLowered) {
    const int before = this_threads_priority();
    int lowered = before;
    int sibling = before;
    std::thread([&] {
        quadrel::baixar_prioridade_desta_linha();
        // Read inside the thread, since its priority ends with it. The join makes the plain ints
        // safe to read afterwards.
        lowered = this_threads_priority();
    }).join();
    // Started by the unchanged test thread, so it shows whether the call leaked beyond its own
    // thread.
    std::thread([&] { sibling = this_threads_priority(); }).join();

#ifdef _WIN32
    EXPECT_EQ(lowered, THREAD_PRIORITY_BELOW_NORMAL);
#else
    // From a nice value of 0 this expects 10; from 12 it expects 19, the end of the range, and not
    // 22.
    EXPECT_EQ(lowered, lowered_from(before));
#endif
    EXPECT_EQ(this_threads_priority(), before) << "the caller's own thread keeps its priority";
    EXPECT_EQ(sibling, before) << "a thread started afterwards elsewhere keeps the normal priority";
}

#ifndef _WIN32
TEST(ThreadPriority, ThreadsStartedByTheLoweredThreadInheritIt) {
    int grandchild = 0;
    std::thread([&] {
        quadrel::baixar_prioridade_desta_linha();
        // Created after the lowering, because a Linux thread takes its creator's nice value at
        // creation.
        std::thread([&] { grandchild = this_threads_priority(); }).join();
    }).join();
    EXPECT_EQ(grandchild, lowered_from(this_threads_priority()));
}
#endif
