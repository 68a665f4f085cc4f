#pragma once
// Test support: cloud commands called through the dispatcher of a window-less application whose
// managed cloud client talks to the cloud service double.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json/value.hpp"
#include "core/api/cloud_test_support.hpp"
#include "desktop/account/session/cloud_call.hpp"
#include "desktop/base/commands/async_runtime.hpp"
#include "desktop/base/commands/dispatcher.hpp"
#include "desktop/base/commands/testing/fake_app.hpp"
#include "testing/eventually.hpp"

namespace vokta::session::testing {

using Answer = std::pair<bool, std::string>;

class CloudCommandTest : public core::api::testing::CloudTest {
protected:
    void TearDown() override {
        runtime->stop();
        CloudTest::TearDown();
    }

    // The client of this test, made on first use so that a test can fill the keyring first.
    core::api::ApiClient& client() {
        const std::scoped_lock lock(client_mutex_);
        if (!client_) {
            client_ = make_client(std::nullopt, client_base_url);
            app.state().manage(client_);
        }
        return *client_;
    }

    // Dispatches one call through `entries` and waits for its answer.
    Answer call(std::span<const commands::CommandEntry> entries, std::string name, std::string_view payload) {
        (void)client();
        auto value = json::parse(payload);
        EXPECT_TRUE(value) << payload;
        auto recorded = commands::testing::recorded_call(std::move(name), std::move(*value));
        EXPECT_TRUE(commands::dispatch(entries, app, std::move(recorded.call)));
        EXPECT_TRUE(vokta::testing::eventually([&] { return recorded.answer->has_value(); }, std::chrono::seconds(30)));
        return recorded.answer->value_or({false, "no answer"});
    }

    // The payloads of the session events emitted so far.
    std::vector<std::string> session_events() {
        const std::scoped_lock lock(app.mutex_);
        std::vector<std::string> payloads;
        for (const auto& emitted : app.emitted) {
            if (emitted.event == kSessionEvent) {
                EXPECT_EQ(emitted.to, "*");
                payloads.push_back(emitted.payload);
            }
        }
        return payloads;
    }

    // The answer's JSON, for a look at its members.
    static json::Value answer_json(const Answer& answer) {
        auto value = json::parse(answer.second);
        return value ? std::move(*value) : json::Value("unreadable answer: " + answer.second);
    }

    // Where the client sends its requests; none: the service double.
    std::optional<std::string> client_base_url;
    commands::testing::FakeApp app;
    std::shared_ptr<commands::AsyncRuntime> runtime = [this] {
        auto made = std::make_shared<commands::AsyncRuntime>(2, 2);
        app.state().manage(made);
        return made;
    }();

private:
    std::mutex client_mutex_;  // calls may come from several threads of a test
    std::shared_ptr<core::api::ApiClient> client_;
};

}  // namespace vokta::session::testing
