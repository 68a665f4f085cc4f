// The diagnostics' views of the cursor link as the composition root builds them: the log upload's
// description of the connected phone, from the link's state and the pairing file.
#include "desktop/shell/lib/diag_phone_link.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "desktop/cursor_link/cursor_link_state.hpp"
#include "testing/scratch_folder.hpp"

namespace vokta::lib {
namespace {

TEST(FeedbackPhone, TheLinksPeerIsDescribedWithTheTrustedPhonesAppVersion) {
    vokta::testing::ScratchFolder scratch;
    vokta::testing::write_file(scratch.path() / "cursor-link-trust.json",
                               R"({"version":1,"device":{"deviceKey":"k","secret":"s","name":"n",)"
                               R"("appVersion":"2.4.1","lastConnectedAt":"2026-12-16T00:00:00Z"}})");
    const auto states = std::make_shared<platform::window_shell::StateRegistry>();
    const auto services = feedback_services(states);
    ASSERT_TRUE(services.describe_phone);
    EXPECT_FALSE(services.describe_phone(scratch.path())) << "no cursor link";

    const auto link = std::make_shared<cursor_link::CursorLinkState>();
    states->manage(link);
    EXPECT_FALSE(services.describe_phone(scratch.path())) << "no phone that reported itself";

    cursor_link::DeviceFingerprint phone;
    phone.brand = "Pixel";
    phone.model = "7a";
    phone.api = 34;
    link->lock()->display.device = phone;
    const auto described = services.describe_phone(scratch.path());
    ASSERT_TRUE(described);
    EXPECT_EQ(described->brand, "Pixel");
    EXPECT_EQ(described->model, "7a");
    EXPECT_EQ(described->android_api, 34u);
    EXPECT_EQ(described->app_version, "2.4.1");

    std::filesystem::remove(scratch.path() / "cursor-link-trust.json");
    const auto without_pairing = services.describe_phone(scratch.path());
    ASSERT_TRUE(without_pairing);
    EXPECT_EQ(without_pairing->brand, "Pixel");
    EXPECT_EQ(without_pairing->app_version, "");
}

}  // namespace
}  // namespace vokta::lib
