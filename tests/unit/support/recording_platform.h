// The seam's test double: records every request in one shared log, in order,
// and fails on demand. Work queued to the "main thread" waits in a queue
// until the test drains it.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace quadrel::testing {

struct CallLog {
    std::mutex mutex;
    std::vector<std::string> entries;

    void add(std::string entry) {
        std::lock_guard lock(mutex);
        entries.push_back(std::move(entry));
    }
    std::vector<std::string> snapshot() {
        std::lock_guard lock(mutex);
        return entries;
    }
    void clear() {
        std::lock_guard lock(mutex);
        entries.clear();
    }
};

class RecordingWindow : public platform::Window {
public:
    RecordingWindow(std::string label, std::shared_ptr<CallLog> log) : label_(std::move(label)), log_(std::move(log)) {}

    // Requests named here answer with this error text instead of succeeding.
    std::map<std::string, std::string> failures;
    bool focused = false;
    bool maximized = false;
    std::string url = "quadrel://localhost/index.html";
    std::optional<platform::RgbaImage> badge;

    std::string label() const override { return label_; }
    Status unminimize() override { return record("unminimize"); }
    Status show() override { return record("show"); }
    Status hide() override { return record("hide"); }
    Status focus() override { return record("focus"); }
    Result<bool> is_focused() override {
        if (auto s = record("is_focused"); !s) return Erro{s.mensagem()};
        return focused;
    }
    Status request_attention() override { return record("request_attention"); }
    Status set_badge(const std::optional<platform::RgbaImage>& image) override {
        Status s = record(image ? "set_badge" : "clear_badge");
        if (s) badge = image;
        return s;
    }
    Status minimize() override { return record("minimize"); }
    Status toggle_maximize() override { return record("toggle_maximize"); }
    Status request_close() override { return record("request_close"); }
    Status start_dragging() override { return record("start_dragging"); }
    Result<bool> is_maximized() override {
        if (auto s = record("is_maximized"); !s) return Erro{s.mensagem()};
        return maximized;
    }
    bool evaluate_script(std::string script) override {
        return static_cast<bool>(record("evaluate_script " + script, "evaluate_script"));
    }
    bool navigate(std::string target) override {
        return static_cast<bool>(record("navigate " + target, "navigate"));
    }
    Result<std::string> current_url() override {
        if (auto s = record("current_url"); !s) return Erro{s.mensagem()};
        return url;
    }

private:
    Status record(const std::string& entry, const std::string& key = "") {
        log_->add(label_ + ": " + entry);
        auto it = failures.find(key.empty() ? entry : key);
        if (it != failures.end()) return Erro{it->second};
        return {};
    }

    std::string label_;
    std::shared_ptr<CallLog> log_;
};

struct Notice {
    std::string title;
    std::string body;
};

class RecordingPlatform : public platform::Platform {
public:
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    std::vector<Notice> notices;
    std::optional<std::string> notification_failure;
    std::optional<int> exit_code;

    std::shared_ptr<RecordingWindow> add_window(const std::string& label) {
        auto window = std::make_shared<RecordingWindow>(label, log);
        std::lock_guard lock(mutex_);
        windows_[label] = window;
        return window;
    }
    void remove_window(const std::string& label) {
        std::lock_guard lock(mutex_);
        windows_.erase(label);
    }

    std::shared_ptr<platform::Window> find_window(std::string_view label) override {
        std::lock_guard lock(mutex_);
        auto it = windows_.find(std::string(label));
        return it == windows_.end() ? nullptr : it->second;
    }
    Status show_notification(const std::string& title, const std::string& body) override {
        log->add("notification " + title);
        notices.push_back({title, body});
        if (notification_failure) return Erro{*notification_failure};
        return {};
    }
    void run_on_main(std::function<void()> work) override {
        std::lock_guard lock(mutex_);
        queued_.push_back(std::move(work));
    }
    void exit(int code) override {
        log->add("exit " + std::to_string(code));
        exit_code = code;
    }

    // Runs queued main-thread work, including work queued while draining.
    void drain() {
        for (;;) {
            std::function<void()> work;
            {
                std::lock_guard lock(mutex_);
                if (queued_.empty()) return;
                work = std::move(queued_.front());
                queued_.pop_front();
            }
            work();
        }
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<RecordingWindow>> windows_;
    std::deque<std::function<void()>> queued_;
};

}  // namespace quadrel::testing
