// A page call's reply that the test can wait for.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace quadrel::testing {

// Keeps the first answer that arrives through resolve or reject and lets a test thread block in
// wait until there is one. Both go through settle, which takes the same mutex as wait and
// settle_count, so the answer may come from another thread.
class RecordingReply : public platform::Reply {
public:
    struct Answer {
        bool ok;
        std::string text;  // JSON value when ok, message otherwise
    };

    void resolve(std::string value_json) override { settle({true, std::move(value_json)}); }
    void reject(std::string message) override { settle({false, std::move(message)}); }

    // Empty when the limit passes with no answer.
    std::optional<Answer> wait(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, limit, [this] { return answer_.has_value(); });
        return answer_;
    }
    int settle_count() {
        std::lock_guard lock(mutex_);
        return count_;
    }

private:
    void settle(Answer a) {
        std::lock_guard lock(mutex_);
        ++count_;
        // A second answer is dropped but still counted, so settle_count gives 2.
        if (!answer_) answer_ = std::move(a);
        cv_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::optional<Answer> answer_;
    int count_ = 0;
};

}  // namespace quadrel::testing
