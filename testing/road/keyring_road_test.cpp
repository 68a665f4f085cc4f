// A locked keyring in the real program: the Secret Service holds every read of the program's
// stored cloud secrets on an unlock prompt nobody answers. The window appears all the same and
// the keyboard works in it (Settings by its access key); once the keyring is unlocked the stored
// secrets are used: the start-up calls to the cloud carry the stored install id and the stored
// user's session, and the account shows that user signed in. Pictures of both states are kept in
// the build tree in English and in Simplified Chinese.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "testing/cloud_service/cloud_service.hpp"
#include "testing/display/screenshot.hpp"
#include "testing/keyring/held_secret_service.hpp"
#include "testing/road/pictured_road_test.hpp"
#include "testing/road/road.hpp"
#include "testing/scratch_folder.hpp"
#include "testing/tree_path.hpp"

namespace vokta::testing::road {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The program's service name in the keyring, and what a signed-in earlier run left there.
constexpr const char* kService = "com.merzo.vokta";
constexpr const char* kInstallId = "6f1c2a4e-8d3b-4c5a-9e7f-0a1b2c3d4e5f";
constexpr const char* kUserToken = "tok-user-ann";
constexpr const char* kUserSigning = "sig-user-ann";
constexpr const char* kAnonymousToken = "tok-anonymous";
constexpr const char* kAnonymousSigning = "sig-anonymous";
// The title bar's account button, from the window's top left.
constexpr unsigned kAccountX = 1103;
constexpr unsigned kAccountY = 19;

std::string stored_session(const std::string& token, const std::string& signing) {
    return R"({"token":")" + token + R"(","signing_secret":")" + signing + R"(","sub_id":null,"expires_at":null})";
}

double seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// The shared picture helpers, with Escape back to Home and the account dialog.
class KeyringRoad : public RoadPictures {
public:
    KeyringRoad(Road& road, const fs::path& pictures) : RoadPictures(road, pictures), road_(road) {}

    // A dialog closed: Escape again on Home closes nothing.
    ::testing::AssertionResult escape(const std::string& name) {
        return reaches(name, [&] { road_.x().tap(road_.key("Escape")); }, home_look(), Again::while_not_shown);
    }

    // The title bar's account button, clicked once (a second click would land on the dialog's
    // backdrop and close it), until the dialog shows the stored user signed in.
    ::testing::AssertionResult account(const std::string& name) {
        Step clicked;
        auto shown = reaches(
            name, [&] { clicked = road_.click_main(kAccountX, kAccountY); },
            Look{"the account dialog of a signed-in user", signed_in_account});
        if (!clicked) return ::testing::AssertionFailure() << clicked.error();
        return shown;
    }

private:
    Road& road_;
};

bool carries(const SeenRequest& request, const std::string& token) {
    const auto authorization = request.header("Authorization");
    return authorization && authorization->find(token) != std::string::npos;
}

TEST(KeyringRoad, TheWindowShowsWhileTheKeyringHoldsTheSecretsAndTheyAreUsedOnceItAnswers) {
    const auto pictures = display::screenshot_folder(tree_path(VOKTA_SCREENSHOTS), "keyring_road");
    ASSERT_TRUE(pictures) << pictures.error().text;

    CloudService cloud;
    cloud.add_user("ann", "road-password", "ann@example.com");
    cloud.add_user_session(kUserToken, kUserSigning, "ann");
    cloud.add_anonymous_session(kAnonymousToken, kAnonymousSigning, "anonymous-ann");

    const ScratchFolder bus_folder;
    auto keyring = keyring::HeldSecretService::start(
        bus_folder.path().string(), {{kService, "anonymous", stored_session(kAnonymousToken, kAnonymousSigning)},
                                     {kService, "user", stored_session(kUserToken, kUserSigning)},
                                     {kService, "install_id", kInstallId}});
    ASSERT_TRUE(keyring) << keyring.error().text;

    RoadSpec spec = road_spec(tree_path(VOKTA_EXE));
    spec.plug_in_phone = false;
    spec.environment = {"DBUS_SESSION_BUS_ADDRESS=" + (*keyring)->address(), "VOKTA_API_BASE_URL=" + cloud.base_url()};
    const auto started = Clock::now();
    // When the program's first read reaches the keyring's prompt, for the printed figures.
    auto prompted = std::async(std::launch::async, [&] {
        return (*keyring)->wait_for_prompts(1, spec.boot_timeout) ? std::optional(Clock::now() - started)
                                                                  : std::nullopt;
    });
    auto booted = Road::boot(spec);
    ASSERT_TRUE(booted) << booted.error();
    Road& road = **booted;
    const auto shown = Clock::now() - started;
    KeyringRoad window(road, *pictures);

    // The program's first read waits on the prompt; nothing was handed out yet.
    const auto first_prompt = prompted.get();
    ASSERT_TRUE(first_prompt) << road.failure("no read reached the keyring");
    EXPECT_EQ((*keyring)->secrets_given(), 0u);
    // Home drawn, Settings by its access key, the language switched to Chinese by its key, closed.
    const auto home = road.open_tab(0);
    ASSERT_TRUE(home) << home.error();
    ASSERT_TRUE(window.settled("home-held-en"));
    ASSERT_TRUE(window.alt("o", "settings-held-en", dialog_look("the Settings dialog"), Again::while_not_shown));
    ASSERT_TRUE(window.language("c", "settings-held-zh-Hans"));
    ASSERT_TRUE(window.escape("home-held-zh-Hans"));
    EXPECT_EQ((*keyring)->secrets_given(), 0u);
    EXPECT_GE((*keyring)->waiting_prompts(), 1u);
    for (const auto& request : cloud.requests()) {
        EXPECT_FALSE(carries(request, kUserToken) || carries(request, kAnonymousToken))
            << request.path << " went out with a stored session before the keyring answered";
    }
    const auto held_picture = road.picture_main();
    ASSERT_TRUE(held_picture) << held_picture.error();

    const auto held = Clock::now() - started;
    (*keyring)->release();
    // The stored user's session checked with the service, and the stored install id in the
    // start-up description the program asks for.
    const bool used = eventually(
        [&] {
            bool user = false;
            bool install = false;
            for (const auto& request : cloud.requests()) {
                user = user || (request.path == "/auth/me" && carries(request, kUserToken));
                install = install ||
                          (request.path == "/bootstrap" && request.body.find(kInstallId) != std::string::npos);
            }
            return user && install;
        },
        spec.step_timeout, kLookAgain);
    std::string seen;
    for (const auto& request : cloud.requests()) seen += request.method + " " + request.path + "\n";
    ASSERT_TRUE(used) << road.failure("the stored secrets never reached the cloud; it saw:\n" + seen);
    EXPECT_EQ((*keyring)->secrets_given(), 3u);
    EXPECT_TRUE(cloud.violations().empty()) << cloud.violations().front();

    // Home with the signed-in user's sections (Home, drawn anew), and the account dialog naming
    // the user.
    ASSERT_TRUE(window.shows("home-unlocked-zh-Hans",
                             {"Home with the signed-in user's sections", [&](const display::Picture& p) {
                                  return home_look().shows(p) && p.rgb != held_picture->rgb;
                              }}));
    ASSERT_TRUE(window.account("account-unlocked-zh-Hans"));
    ASSERT_TRUE(window.escape("home-unlocked-zh-Hans"));
    ASSERT_TRUE(
        window.alt("o", "settings-unlocked-zh-Hans", dialog_look("the Settings dialog"), Again::while_not_shown));
    ASSERT_TRUE(window.language("l", "settings-unlocked-en"));
    ASSERT_TRUE(window.escape("home-unlocked-en"));
    ASSERT_TRUE(window.account("account-unlocked-en"));

    std::printf("first unlock prompt after %.2f s, window shown after %.1f s; the keyring held the reads for %.1f s\n",
                seconds(*first_prompt), seconds(shown), seconds(held));
    std::ofstream(*pictures / "program-output.txt") << road.output();
}

}  // namespace
}  // namespace vokta::testing::road
