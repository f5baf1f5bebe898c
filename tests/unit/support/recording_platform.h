// The seam's test double: records every request in one shared log, in order,
// and fails on demand. Work queued to the "main thread" waits in a queue
// until the test drains it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/shell.h"

namespace quadrel::testing {

struct CallLog {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> entries;
    std::vector<std::chrono::steady_clock::time_point> times;  // when each entry was added

    void add(std::string entry) {
        {
            std::lock_guard lock(mutex);
            entries.push_back(std::move(entry));
            times.push_back(std::chrono::steady_clock::now());
        }
        changed.notify_all();
    }
    std::vector<std::string> snapshot() {
        std::lock_guard lock(mutex);
        return entries;
    }
    void clear() {
        std::lock_guard lock(mutex);
        entries.clear();
        times.clear();
    }
    // For requests made on other threads: waits until ready(entries) holds;
    // false when the limit passes first.
    bool wait_until(const std::function<bool(const std::vector<std::string>&)>& ready,
                    std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, [&] { return ready(entries); });
    }
    // When the first entry equal to this one was added.
    std::optional<std::chrono::steady_clock::time_point> time_of(const std::string& entry) {
        std::lock_guard lock(mutex);
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i] == entry) return times[i];
        return std::nullopt;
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
    bool show_boot_page() override { return static_cast<bool>(record("show_boot_page")); }
    // Recorded as "ask <title>|<text>|<detail>|<refuse>|<accept>"; the test
    // answers the questions, oldest first, with answer_question.
    void ask(const platform::Question& q, platform::Answered answered) override {
        // A scripted failure of "ask" still leaves the question to answer_question.
        (void)record("ask " + q.title + "|" + q.text + "|" + q.detail + "|" + q.refuse + "|" + q.accept, "ask");
        questions.push_back(std::move(answered));
    }
    void answer_question(platform::Answer answer) {
        auto answered = std::move(questions.front());
        questions.pop_front();
        answered(answer);
    }
    std::deque<platform::Answered> questions;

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

class RecordingTray : public platform::Tray {
public:
    explicit RecordingTray(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
    std::optional<std::string> failure;
    std::map<std::string, bool> checked;

    Status set_checked(const std::string& item_id, bool value) override {
        log_->add("tray set_checked " + item_id + " " + (value ? "true" : "false"));
        if (failure) return Erro{*failure};
        checked[item_id] = value;
        return {};
    }

private:
    std::shared_ptr<CallLog> log_;
};

class RecordingPlatform : public platform::Shell {
public:
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    // As a shell: the hooks it was given, and the code its loop ends with.
    platform::ShellHooks hooks;
    int run_result = 0;
    void set_hooks(platform::ShellHooks given) override {
        log->add("set_hooks");
        hooks = std::move(given);
    }
    int run() override {
        log->add("run");
        return run_result;
    }
    std::vector<Notice> notices;
    std::optional<std::string> notification_failure;
    bool hold_notifications = false;
    bool hold_tray = false;
    std::optional<int> exit_code;

    // Failures by operation name: "restart", "create_tray", "autostart_query",
    // "enable_autostart", "disable_autostart", "register_url_schemes", "open_folder".
    std::map<std::string, std::string> failures;
    bool autostart = false;
    std::optional<platform::TraySpec> tray_spec;
    platform::TrayHandlers tray_handlers;
    std::shared_ptr<RecordingTray> tray;
    std::vector<std::string> registered_schemes;
    // What the last restart handed to the new start.
    Environment restart_environment;
    std::optional<std::string> folder_choice;
    std::vector<std::string> opened_folders;
    std::vector<std::string> opened_outside;
    std::string downloads = "/nonexistent";
    // Empty: no data folder, so picked backup folders are kept for the run only.
    std::string data;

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
    // Answers at once, as a healthy service does, unless hold_notifications
    // keeps the answers for answer_held_notification.
    void show_notification(const std::string& title, const std::string& body,
                           platform::NotificationDone done) override {
        log->add("notification " + title);
        notices.push_back({title, body});
        if (hold_notifications) {
            held_answers_.push_back(std::move(done));
            return;
        }
        if (done) done(notification_failure ? Status(Erro{*notification_failure}) : Status());
    }
    // The service answers the oldest notification still waiting.
    void answer_held_notification(Status answer) {
        auto done = std::move(held_answers_.front());
        held_answers_.erase(held_answers_.begin());
        if (done) done(std::move(answer));
    }
    void run_on_main(std::function<void()> work) override {
        std::lock_guard lock(mutex_);
        queued_.push_back(std::move(work));
    }
    void exit(int code) override {
        log->add("exit " + std::to_string(code));
        exit_code = code;
    }

    Status restart(const Environment& added) override {
        restart_environment = added;
        return op("restart");
    }

    // Ready at once, as with a healthy tray service, unless hold_tray keeps
    // the outcome for answer_held_tray.
    void create_tray(const platform::TraySpec& spec, platform::TrayHandlers handlers,
                     platform::TrayReady ready) override {
        log->add("create_tray");
        tray_spec = spec;
        tray_handlers = std::move(handlers);
        held_tray_ = std::move(ready);
        if (!hold_tray) answer_held_tray();
    }
    // The tray service answers: with a failure when failures names
    // "create_tray", with the icon otherwise.
    void answer_held_tray() {
        auto ready = std::move(held_tray_);
        held_tray_ = nullptr;
        auto it = failures.find("create_tray");
        if (it != failures.end()) {
            tray_spec.reset();
            ready(Erro{it->second});
            return;
        }
        tray = std::make_shared<RecordingTray>(log);
        ready(std::shared_ptr<platform::Tray>(tray));
    }

    Result<bool> autostart_enabled() override {
        if (auto s = op("autostart_query"); !s) return Erro{s.mensagem()};
        return autostart;
    }
    Status enable_autostart() override {
        Status s = op("enable_autostart");
        if (s) autostart = true;
        return s;
    }
    Status disable_autostart() override {
        Status s = op("disable_autostart");
        if (s) autostart = false;
        return s;
    }

    void register_url_schemes(const std::vector<std::string>& schemes, SchemesRegistered done) override {
        Status s = op("register_url_schemes");
        if (s) registered_schemes = schemes;
        done(std::move(s));
    }

    std::optional<std::string> pick_folder(const std::string& title) override {
        log->add("pick_folder " + title);
        return folder_choice;
    }

    Status open_folder(const std::string& path) override {
        Status s = op("open_folder " + path, "open_folder");
        // Runtime commands call this from several worker threads at once.
        if (s) {
            std::lock_guard lock(mutex_);
            opened_folders.push_back(path);
        }
        return s;
    }

    Status open_outside(const std::string& url) override {
        Status s = op("open_outside " + url, "open_outside");
        if (s) opened_outside.push_back(url);
        return s;
    }

    std::string download_folder() override { return downloads; }
    std::string data_folder() override { return data; }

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
    Status op(const std::string& entry, const std::string& key = "") {
        log->add(entry);
        auto it = failures.find(key.empty() ? entry : key);
        if (it != failures.end()) return Erro{it->second};
        return {};
    }

    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<RecordingWindow>> windows_;
    std::deque<std::function<void()>> queued_;
    std::vector<platform::NotificationDone> held_answers_;
    platform::TrayReady held_tray_;
};

}  // namespace quadrel::testing
