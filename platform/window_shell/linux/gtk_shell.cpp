// The window shell on Linux: one GtkWindow per label, each hosting a WebKitWebView of one shared
// web context that serves the embedded app under vokta://localhost/. The pages talk to the native
// side through the web-view channel (webview_channel.hpp).
#include <algorithm>
#include <cmath>
#include <csignal>
#include <future>
#include <map>
#include <optional>

#include <fmt/format.h>
#include <glib-unix.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include "common/log/log.hpp"
#include "platform/window_shell/builtin_operations.hpp"
#include "platform/window_shell/linux/asset_scheme.hpp"
#include "platform/window_shell/linux/key_focus.hpp"
#include "platform/window_shell/linux/main_thread_queue.hpp"
#include "platform/window_shell/linux/webview_channel.hpp"
#include "platform/window_shell/linux/window_move.hpp"
#include "platform/window_shell/log_target.hpp"
#include "platform/window_shell/shell.hpp"

namespace vokta::platform::window_shell {
namespace gtk {
namespace {

Error shell_error(std::string text) { return Error{0, std::move(text)}; }

Error stopped() { return shell_error("window shell stopped"); }

struct NativeWindow {
    WindowConfig config;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
};

class GtkShell;

// What a signal handler needs to find its window again; owned by the window's signal closures.
struct WindowSignalData {
    GtkShell* shell;
    std::string label;
};

class GtkShell final : public Shell, public AppHandle, public BuiltinTarget {
public:
    explicit GtkShell(ShellParts parts)
        : parts_(std::move(parts)),
          queue_(std::make_shared<MainThreadQueue>()),
          channel_(
              parts_.config, queue_,
              [this](std::string_view label) -> WebKitWebView* {
                  NativeWindow* found = find(label);
                  return found != nullptr ? found->view : nullptr;
              },
              *this,
              [this](CommandCall call) { return parts_.on_command && parts_.on_command(*this, std::move(call)); }) {}

    ~GtkShell() override {
        queue_->close();
        exiting_ = true;
        parts_.on_window_destroyed = nullptr;
        auto windows = std::exchange(windows_, {});
        for (auto& [label, window] : windows) {
            gtk_widget_destroy(window.window);
        }
        if (context_ != nullptr) {
            g_object_unref(context_);
        }
    }

    Result<void> start() {
        WebKitWebsiteDataManager* data = nullptr;
        if (parts_.config.data_directory) {
            const auto base = parts_.config.data_directory->string();
            const auto cache = (*parts_.config.data_directory / "cache").string();
            data = webkit_website_data_manager_new("base-data-directory", base.c_str(), "base-cache-directory",
                                                   cache.c_str(), nullptr);
        } else {
            data = webkit_website_data_manager_new(nullptr);
        }
        context_ = webkit_web_context_new_with_website_data_manager(data);
        g_object_unref(data);
        register_asset_scheme(context_, parts_.config);
        for (const auto& window : parts_.config.windows) {
            if (window.create) {
                if (auto made = make_window(window); !made) {
                    return std::unexpected(made.error());
                }
            }
        }
        return {};
    }

    // Shell
    AppHandle& handle() override { return *this; }

    int run(RunEventHandler on_run_event) override {
        on_run_event_ = std::move(on_run_event);
        const guint term = g_unix_signal_add(SIGTERM, &GtkShell::on_signal, this);
        const guint interrupt = g_unix_signal_add(SIGINT, &GtkShell::on_signal, this);
        g_idle_add_full(
            G_PRIORITY_HIGH,
            [](gpointer data) -> gboolean {
                auto* self = static_cast<GtkShell*>(data);
                if (self->parts_.setup) {
                    self->parts_.setup(*self);
                }
                self->run_event(RunEvent::Ready);
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
        gtk_main();
        g_source_remove(term);
        g_source_remove(interrupt);
        run_event(RunEvent::Exit);
        queue_->close();
        return exit_code_;
    }

    // AppHandle
    StateRegistry& state() override { return *parts_.states; }
    const ShellConfig& config() const override { return parts_.config; }

    Result<void> emit(std::string_view event, std::string payload_json) override {
        return post_event(event, std::nullopt, std::move(payload_json));
    }

    Result<void> emit_to(std::string_view label, std::string_view event, std::string payload_json) override {
        return post_event(event, std::string(label), std::move(payload_json));
    }

    bool has_window(std::string_view label) override {
        return on_main<bool>([&]() -> Result<bool> { return find(label) != nullptr; }).value_or(false);
    }

    Result<bool> is_window_visible(std::string_view label) override {
        return on_main<bool>([&]() -> Result<bool> {
            auto query = window_query(label, WindowQuery::IsVisible);
            if (!query) {
                return std::unexpected(query.error());
            }
            return query->get<bool>();
        });
    }

    Result<void> show_window(std::string_view label) override {
        return on_main<void>([&] { return window_action(label, WindowAction::Show); });
    }

    Result<void> create_window(WindowConfig window) override {
        return on_main<void>([&] { return make_window(window); });
    }

    Result<void> close_window(std::string_view label) override {
        return on_main<void>([&] { return window_action(label, WindowAction::Close); });
    }

    Result<void> set_window_size(std::string_view label, double width, double height) override {
        return on_main<void>([&]() -> Result<void> {
            NativeWindow* found = find(label);
            if (found == nullptr) {
                return std::unexpected(window_missing(label));
            }
            // GTK takes whole logical pixels; sizes beyond what X can hold are cut to its limit.
            const auto pixels = [](double v) { return static_cast<int>(std::clamp(std::round(v), 1.0, 32767.0)); };
            gtk_window_resize(GTK_WINDOW(found->window), pixels(width), pixels(height));
            return {};
        });
    }

    Result<void> focus_window(std::string_view label) override {
        return on_main<void>([&]() -> Result<void> {
            NativeWindow* found = find(label);
            if (found == nullptr) {
                return std::unexpected(window_missing(label));
            }
            gtk_window_present(GTK_WINDOW(found->window));
            return {};
        });
    }

    Result<double> window_scale_factor(std::string_view label) override {
        return on_main<double>([&]() -> Result<double> {
            NativeWindow* found = find(label);
            if (found == nullptr) {
                return std::unexpected(window_missing(label));
            }
            return static_cast<double>(gtk_widget_get_scale_factor(found->window));
        });
    }

    Result<PhysicalSize> window_inner_size(std::string_view label) override {
        return on_main<PhysicalSize>([&]() -> Result<PhysicalSize> {
            NativeWindow* found = find(label);
            if (found == nullptr) {
                return std::unexpected(window_missing(label));
            }
            int width = 0;
            int height = 0;
            gtk_window_get_size(GTK_WINDOW(found->window), &width, &height);
            const int scale = gtk_widget_get_scale_factor(found->window);
            return PhysicalSize{width * scale, height * scale};
        });
    }

    Result<std::uint64_t> native_window(std::string_view label) override {
        return on_main<std::uint64_t>([&]() -> Result<std::uint64_t> {
            NativeWindow* found = find(label);
            if (found == nullptr) {
                return std::unexpected(window_missing(label));
            }
            GdkWindow* surface = gtk_widget_get_window(found->window);
            if (surface == nullptr || !GDK_IS_X11_WINDOW(surface)) {
                return std::unexpected(shell_error(fmt::format("window has no X window yet: {}", label)));
            }
            return static_cast<std::uint64_t>(gdk_x11_window_get_xid(surface));
        });
    }

    void request_exit(int exit_code) override {
        run_on_main_thread([this, exit_code] { begin_exit(exit_code); });
    }

    void run_on_main_thread(std::function<void()> work) override {
        if (queue_->on_main_thread()) {
            work();
            return;
        }
        queue_->post([work = std::move(work)](bool alive) {
            if (alive) {
                work();
            }
        });
    }

    // BuiltinTarget
    const ShellConfig& shell_config() const override { return parts_.config; }
    EventHub& event_hub() override { return channel_.events(); }

    Result<void> window_action(std::string_view label, WindowAction action) override {
        NativeWindow* found = find(label);
        if (found == nullptr) {
            return std::unexpected(window_missing(label));
        }
        GtkWindow* window = GTK_WINDOW(found->window);
        switch (action) {
            case WindowAction::Show:
                gtk_widget_show_all(found->window);
                gtk_window_present(window);
                break;
            case WindowAction::Close: gtk_window_close(window); break;
            case WindowAction::Minimize: gtk_window_iconify(window); break;
            case WindowAction::Unminimize: gtk_window_deiconify(window); break;
            case WindowAction::Maximize: gtk_window_maximize(window); break;
            case WindowAction::Unmaximize: gtk_window_unmaximize(window); break;
            case WindowAction::ToggleMaximize:
                if (gtk_window_is_maximized(window)) {
                    gtk_window_unmaximize(window);
                } else {
                    gtk_window_maximize(window);
                }
                break;
            case WindowAction::StartDragging:
                if (!begin_move_from_press(GTK_WIDGET(found->view))) {
                    VOKTA_LOG_DEBUG(kLogTarget, "window not moved: its press is over", {"label", label});
                }
                break;
        }
        return {};
    }

    Result<json::Value> window_query(std::string_view label, WindowQuery query) override {
        NativeWindow* found = find(label);
        if (found == nullptr) {
            return std::unexpected(window_missing(label));
        }
        GtkWindow* window = GTK_WINDOW(found->window);
        const GdkWindow* surface = gtk_widget_get_window(found->window);
        const GdkWindowState state = surface != nullptr ? gdk_window_get_state(const_cast<GdkWindow*>(surface))
                                                        : static_cast<GdkWindowState>(0);
        switch (query) {
            case WindowQuery::IsVisible: return json::Value(static_cast<bool>(gtk_widget_get_visible(found->window)));
            case WindowQuery::IsMaximized: return json::Value(static_cast<bool>(gtk_window_is_maximized(window)));
            case WindowQuery::IsMinimized: return json::Value((state & GDK_WINDOW_STATE_ICONIFIED) != 0);
            case WindowQuery::IsDecorated: return json::Value(static_cast<bool>(gtk_window_get_decorated(window)));
            case WindowQuery::Title: {
                const char* title = gtk_window_get_title(window);
                return json::Value(std::string(title != nullptr ? title : ""));
            }
            case WindowQuery::InnerSize: {
                int width = 0;
                int height = 0;
                gtk_window_get_size(window, &width, &height);
                json::Value size = json::Value::object();
                size["width"] = width;
                size["height"] = height;
                return size;
            }
            case WindowQuery::ScaleFactor:
                return json::Value(static_cast<double>(gtk_widget_get_scale_factor(found->window)));
        }
        return json::Value(nullptr);
    }

    Result<void> set_window_title(std::string_view label, std::string_view title) override {
        NativeWindow* found = find(label);
        if (found == nullptr) {
            return std::unexpected(window_missing(label));
        }
        const std::string text(title);
        gtk_window_set_title(GTK_WINDOW(found->window), text.c_str());
        return {};
    }

    Result<void> set_zoom(std::string_view label, double factor) override {
        NativeWindow* found = find(label);
        if (found == nullptr) {
            return std::unexpected(window_missing(label));
        }
        if (!(factor > 0.0)) {
            return std::unexpected(shell_error("zoom factor must be positive"));
        }
        webkit_web_view_set_zoom_level(found->view, factor);
        return {};
    }

    Result<void> deliver_event(std::string_view event, std::optional<std::string_view> to_label,
                               std::string payload_json) override {
        channel_.deliver_event(event, to_label, payload_json);
        return {};
    }

    Result<void> open_with_default_handler(std::string_view uri) override {
        const std::string text(uri);
        GError* error = nullptr;
        if (!g_app_info_launch_default_for_uri(text.c_str(), nullptr, &error)) {
            std::string message = error != nullptr ? error->message : "unknown error";
            g_clear_error(&error);
            return std::unexpected(shell_error(fmt::format("opening {} failed: {}", uri, message)));
        }
        return {};
    }

private:
    template <class T, class F>
    Result<T> on_main(F&& work) {
        if (!queue_->is_open()) {
            return std::unexpected(stopped());
        }
        if (queue_->on_main_thread()) {
            return work();
        }
        auto promise = std::make_shared<std::promise<Result<T>>>();
        auto future = promise->get_future();
        queue_->post([promise, &work](bool alive) {
            promise->set_value(alive ? work() : Result<T>(std::unexpected(stopped())));
        });
        return future.get();
    }

    Result<void> post_event(std::string_view event, std::optional<std::string> to_label, std::string payload_json) {
        // The payload goes into a script: only well-formed JSON text is accepted.
        if (!json::parse(payload_json)) {
            return std::unexpected(shell_error("event payload is not JSON text"));
        }
        const bool posted = queue_->post([this, name = std::string(event), to = std::move(to_label),
                                          payload = std::move(payload_json)](bool alive) mutable {
            if (alive) {
                (void)deliver_event(name, to ? std::optional<std::string_view>(*to) : std::nullopt, std::move(payload));
            }
        });
        return posted ? Result<void>{} : std::unexpected(stopped());
    }

    NativeWindow* find(std::string_view label) {
        const auto found = windows_.find(std::string(label));
        return found == windows_.end() ? nullptr : &found->second;
    }

    static Error window_missing(std::string_view label) {
        return shell_error(fmt::format("window not found: {}", label));
    }

    void run_event(RunEvent event) {
        if (on_run_event_) {
            on_run_event_(*this, event);
        }
    }

    void begin_exit(int exit_code) {
        if (exiting_) {
            return;
        }
        exiting_ = true;
        exit_code_ = exit_code;
        run_event(RunEvent::ExitRequested);
        gtk_main_quit();
    }

    static gboolean on_signal(gpointer data) {
        VOKTA_LOG_INFO(kLogTarget, "termination signal received; exiting");
        static_cast<GtkShell*>(data)->begin_exit(0);
        return G_SOURCE_CONTINUE;
    }

    Result<void> make_window(const WindowConfig& config) {
        if (windows_.contains(config.label)) {
            return std::unexpected(shell_error(fmt::format("window exists already: {}", config.label)));
        }
        auto* signal_data = new WindowSignalData{this, config.label};
        WebKitUserContentManager* content = channel_.new_content_manager(config.label);
        GtkWidget* view_widget = GTK_WIDGET(
            g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content, nullptr));
        g_object_unref(content);
        WebKitWebView* view = WEBKIT_WEB_VIEW(view_widget);
        const GdkRGBA background{config.background_color.red / 255.0, config.background_color.green / 255.0,
                                 config.background_color.blue / 255.0, config.background_color.alpha / 255.0};
        webkit_web_view_set_background_color(view, &background);
        track_presses(view_widget);
        g_signal_connect_data(view, "load-changed", G_CALLBACK(&GtkShell::on_load_changed), signal_data, nullptr,
                              G_CONNECT_DEFAULT);

        GtkWidget* window_widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        GtkWindow* window = GTK_WINDOW(window_widget);
        gtk_window_set_title(window, config.title.c_str());
        gtk_window_set_default_size(window, config.width, config.height);
        if (config.min_width || config.min_height) {
            gtk_widget_set_size_request(view_widget, config.min_width.value_or(-1), config.min_height.value_or(-1));
            GdkGeometry hints{};
            hints.min_width = config.min_width.value_or(0);
            hints.min_height = config.min_height.value_or(0);
            gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
        }
        gtk_window_set_decorated(window, config.decorations);
        gtk_window_set_resizable(window, config.resizable);
        gtk_window_set_keep_above(window, config.always_on_top);
        gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar);
        if (config.center) {
            gtk_window_set_position(window, GTK_WIN_POS_CENTER);
        }
        if (config.maximized) {
            gtk_window_maximize(window);
        }
        if (config.dark_theme) {
            g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
        }
        gtk_container_add(GTK_CONTAINER(window_widget), view_widget);
        g_signal_connect_data(
            window_widget, "destroy", G_CALLBACK(&GtkShell::on_destroy), signal_data,
            [](gpointer data, GClosure*) { delete static_cast<WindowSignalData*>(data); }, G_CONNECT_DEFAULT);
        // The data is the destroy handler's to free; "map" never comes after "destroy".
        g_signal_connect_data(window_widget, "map", G_CALLBACK(&GtkShell::on_map), signal_data, nullptr,
                              G_CONNECT_DEFAULT);

        windows_.emplace(config.label, NativeWindow{config, window_widget, view});
        const std::string url = fmt::format("{}/{}", kAppOrigin, config.url);
        webkit_web_view_load_uri(view, url.c_str());
        if (config.visible) {
            gtk_widget_show_all(window_widget);
        } else {
            gtk_widget_show(view_widget);  // the page loads while its window stays hidden
        }
        VOKTA_LOG_DEBUG(kLogTarget, "window created", {"label", config.label}, {"visible", config.visible});
        return {};
    }

    static void on_destroy(GtkWidget*, gpointer data) {
        auto* signal = static_cast<WindowSignalData*>(data);
        GtkShell* self = signal->shell;
        self->channel_.events().forget_window(signal->label);
        self->windows_.erase(signal->label);
        VOKTA_LOG_DEBUG(kLogTarget, "window destroyed", {"label", signal->label});
        if (self->parts_.on_window_destroyed && !self->exiting_) {
            self->parts_.on_window_destroyed(*self, signal->label);
        }
        if (self->windows_.empty()) {
            self->begin_exit(0);
        }
    }

    static void on_map(GtkWidget*, gpointer data) {
        auto* signal = static_cast<WindowSignalData*>(data);
        GtkShell* self = signal->shell;
        VOKTA_LOG_DEBUG(kLogTarget, "window shown", {"label", signal->label});
        if (self->parts_.on_window_shown && !self->exiting_) {
            self->parts_.on_window_shown(*self, signal->label);
        }
    }

    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
        auto* signal = static_cast<WindowSignalData*>(data);
        if (event == WEBKIT_LOAD_COMMITTED) {
            signal->shell->channel_.events().forget_window(signal->label);  // a new page listens anew
        } else if (event == WEBKIT_LOAD_FINISHED) {
            const char* uri = webkit_web_view_get_uri(view);
            VOKTA_LOG_DEBUG(kLogTarget, "page loaded", {"label", signal->label}, {"uri", uri != nullptr ? uri : ""});
        }
    }

    ShellParts parts_;
    std::shared_ptr<MainThreadQueue> queue_;
    WebKitWebContext* context_ = nullptr;
    std::map<std::string, NativeWindow, std::less<>> windows_;  // main thread only
    WebViewChannel channel_;
    RunEventHandler on_run_event_;
    int exit_code_ = 0;
    bool exiting_ = false;
};

}  // namespace
}  // namespace gtk

Result<std::unique_ptr<Shell>> build_shell(ShellParts parts) {
    if (!gtk_init_check(nullptr, nullptr)) {
        return std::unexpected(Error{0, "cannot open a display for the window shell"});
    }
    gtk::realize_focus_before_keys();
    if (!parts.states) {
        parts.states = std::make_shared<StateRegistry>();
    }
    auto shell = std::make_unique<gtk::GtkShell>(std::move(parts));
    if (auto started = shell->start(); !started) {
        return std::unexpected(started.error());
    }
    return shell;
}

}  // namespace vokta::platform::window_shell
