#include "testing/keyring/held_secret_service.hpp"

#include <gio/gio.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "testing/display/spawned_program.hpp"

namespace vokta::testing::keyring {
namespace {

using namespace std::chrono_literals;

constexpr const char* kRoot = "/org/freedesktop/secrets";
constexpr const char* kCollection = "/org/freedesktop/secrets/collection/login";
constexpr const char* kSession = "/org/freedesktop/secrets/session/1";
constexpr const char* kPromptPrefix = "/org/freedesktop/secrets/prompt/";

constexpr const char* kInterfaces = R"(<node>
  <interface name="org.freedesktop.Secret.Service">
    <method name="OpenSession">
      <arg name="algorithm" type="s" direction="in"/><arg name="input" type="v" direction="in"/>
      <arg name="output" type="v" direction="out"/><arg name="result" type="o" direction="out"/>
    </method>
    <method name="SearchItems">
      <arg name="attributes" type="a{ss}" direction="in"/>
      <arg name="unlocked" type="ao" direction="out"/><arg name="locked" type="ao" direction="out"/>
    </method>
    <method name="Unlock">
      <arg name="objects" type="ao" direction="in"/>
      <arg name="unlocked" type="ao" direction="out"/><arg name="prompt" type="o" direction="out"/>
    </method>
    <method name="GetSecrets">
      <arg name="items" type="ao" direction="in"/><arg name="session" type="o" direction="in"/>
      <arg name="secrets" type="a{o(oayays)}" direction="out"/>
    </method>
    <method name="ReadAlias">
      <arg name="name" type="s" direction="in"/><arg name="collection" type="o" direction="out"/>
    </method>
    <property name="Collections" type="ao" access="read"/>
  </interface>
  <interface name="org.freedesktop.Secret.Prompt">
    <method name="Prompt"><arg name="window_id" type="s" direction="in"/></method>
    <method name="Dismiss"/>
    <signal name="Completed"><arg name="dismissed" type="b"/><arg name="result" type="v"/></signal>
  </interface>
</node>)";

// The bus's own configuration: one socket in the private folder, anyone on it may own any name,
// and no service is ever started on demand (a real keyring daemon must not answer instead).
std::string bus_config(const std::string& socket) {
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>session</type><listen>unix:path=" +
           socket +
           "</listen>"
           "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
           "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
}

GVariant* object_paths(const std::vector<std::string>& paths) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("ao"));
    for (const auto& path : paths) g_variant_builder_add(&builder, "o", path.c_str());
    return g_variant_builder_end(&builder);
}

}  // namespace

struct HeldSecretService::Impl {
    std::vector<HeldItem> items;
    std::unique_ptr<display::SpawnedProgram> bus;
    std::string address;

    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    GDBusConnection* connection = nullptr;
    GDBusNodeInfo* node = nullptr;
    std::vector<guint> registrations;
    std::thread thread;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    bool locked = true;
    std::vector<std::string> waiting;  // prompt paths shown and not completed
    std::size_t next_prompt = 1;
    std::size_t given = 0;

    // Appended rather than concatenated: GCC 12 at -O2 warns a concatenation out of bounds.
    std::string item_path(std::size_t index) const {
        std::string path(kCollection);
        path.append("/").append(std::to_string(index + 1));
        return path;
    }

    // The item paths whose attributes hold every searched pair.
    std::vector<std::string> matching(GVariant* attributes) const {
        std::vector<std::string> found;
        for (std::size_t i = 0; i < items.size(); ++i) {
            GVariantIter iter;
            g_variant_iter_init(&iter, attributes);
            const char* key = nullptr;
            const char* value = nullptr;
            bool all = true;
            while (g_variant_iter_next(&iter, "{&s&s}", &key, &value)) {
                const std::string k(key);
                if ((k == "service" && items[i].service != value) || (k == "username" && items[i].username != value) ||
                    (k != "service" && k != "username")) {
                    all = false;
                }
            }
            if (all) found.push_back(item_path(i));
        }
        return found;
    }

    GVariant* secrets_of(GVariant* paths) {
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("a{o(oayays)}"));
        GVariantIter iter;
        g_variant_iter_init(&iter, paths);
        const char* path = nullptr;
        while (g_variant_iter_next(&iter, "&o", &path)) {
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (item_path(i) != path) continue;
                const auto& secret = items[i].secret;
                GVariant* value = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, secret.data(), secret.size(), 1);
                GVariant* none = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, nullptr, 0, 1);
                g_variant_builder_add(&builder, "{o(o@ay@ays)}", path, kSession, none, value, "text/plain");
                ++given;
            }
        }
        return g_variant_builder_end(&builder);
    }

    void method(const char* path, const char* interface, const char* name, GVariant* parameters,
                GDBusMethodInvocation* invocation) {
        const std::string call(name);
        std::unique_lock lock(mutex);
        if (std::string(interface) == "org.freedesktop.Secret.Prompt") {
            // Prompt: shown, and left waiting until release(); the caller watches for its
            // completion from before this call on.
            if (call == "Prompt" && locked) waiting.emplace_back(path);
            if (call == "Dismiss") std::erase(waiting, std::string(path));
            changed.notify_all();
            g_dbus_method_invocation_return_value(invocation, nullptr);
            return;
        }
        if (call == "OpenSession") {
            const char* algorithm = nullptr;
            g_variant_get(parameters, "(&sv)", &algorithm, nullptr);
            if (std::string(algorithm) != "plain") {
                g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.NotSupported",
                                                           "only the plain transfer");
                return;
            }
            g_dbus_method_invocation_return_value(
                invocation, g_variant_new("(@vo)", g_variant_new_variant(g_variant_new_string("")), kSession));
        } else if (call == "SearchItems") {
            GVariant* attributes = g_variant_get_child_value(parameters, 0);
            const auto found = matching(attributes);
            g_variant_unref(attributes);
            const std::vector<std::string> none;
            g_dbus_method_invocation_return_value(invocation,
                                                  g_variant_new("(@ao@ao)", object_paths(locked ? none : found),
                                                                object_paths(locked ? found : none)));
        } else if (call == "Unlock") {
            GVariant* objects = g_variant_get_child_value(parameters, 0);
            if (!locked) {
                g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ao@o)", objects,
                                                                                g_variant_new_object_path("/")));
                g_variant_unref(objects);
                return;
            }
            g_variant_unref(objects);
            const std::string prompt = kPromptPrefix + std::to_string(next_prompt++);
            GError* error = nullptr;
            const guint id = g_dbus_connection_register_object(connection, prompt.c_str(), node->interfaces[1], &vtable,
                                                               this, nullptr, &error);
            if (id == 0) {
                g_dbus_method_invocation_return_gerror(invocation, error);
                g_error_free(error);
                return;
            }
            registrations.push_back(id);
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ao@o)", object_paths({}),
                                                                            g_variant_new_object_path(prompt.c_str())));
        } else if (call == "GetSecrets") {
            GVariant* paths = g_variant_get_child_value(parameters, 0);
            GVariant* secrets = locked ? g_variant_new("a{o(oayays)}", nullptr) : secrets_of(paths);
            g_variant_unref(paths);
            changed.notify_all();
            g_dbus_method_invocation_return_value(invocation, g_variant_new_tuple(&secrets, 1));
        } else if (call == "ReadAlias") {
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", kCollection));
        } else {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", name);
        }
    }

    // On the bus's thread: unlocked, and every waiting prompt completes with the items.
    void unlock() {
        std::vector<std::string> prompts;
        {
            const std::lock_guard lock(mutex);
            locked = false;
            prompts.swap(waiting);
            changed.notify_all();
        }
        std::vector<std::string> all;
        for (std::size_t i = 0; i < items.size(); ++i) all.push_back(item_path(i));
        for (const auto& prompt : prompts) {
            g_dbus_connection_emit_signal(connection, nullptr, prompt.c_str(), "org.freedesktop.Secret.Prompt",
                                          "Completed",
                                          g_variant_new("(b@v)", FALSE, g_variant_new_variant(object_paths(all))),
                                          nullptr);
        }
        g_dbus_connection_flush_sync(connection, nullptr, nullptr);
    }

    static void on_method(GDBusConnection*, const char*, const char* path, const char* interface, const char* name,
                          GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
        static_cast<Impl*>(self)->method(path, interface, name, parameters, invocation);
    }
    static GVariant* on_property(GDBusConnection*, const char*, const char*, const char*, const char*, GError**,
                                 gpointer) {
        return object_paths({kCollection});
    }
    static constexpr GDBusInterfaceVTable vtable{&on_method, &on_property, nullptr, {}};

    ~Impl() {
        if (loop != nullptr) {
            g_main_loop_quit(loop);
            if (thread.joinable()) thread.join();
        }
        if (connection != nullptr) {
            for (const guint id : registrations) g_dbus_connection_unregister_object(connection, id);
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
        }
        if (node != nullptr) g_dbus_node_info_unref(node);
        if (loop != nullptr) g_main_loop_unref(loop);
        if (context != nullptr) g_main_context_unref(context);
    }
};

HeldSecretService::HeldSecretService(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HeldSecretService::~HeldSecretService() = default;

platform::Result<std::unique_ptr<HeldSecretService>> HeldSecretService::start(const std::string& folder,
                                                                              std::vector<HeldItem> items) {
    auto impl = std::make_unique<Impl>();
    impl->items = std::move(items);
    const std::string config = folder + "/bus.conf";
    std::ofstream(config) << bus_config(folder + "/bus");
    auto bus = display::SpawnedProgram::start(
        {{"/usr/bin/dbus-daemon", "--config-file=" + config, "--nofork", "--print-address=1"}, {"PATH=/usr/bin:/bin"}});
    if (!bus) return std::unexpected(bus.error());
    impl->bus = std::move(*bus);
    if (!impl->bus->wait_for_output("unix:path=", 10s)) {
        return std::unexpected(platform::Error{0, "dbus-daemon did not start: " + impl->bus->output()});
    }
    impl->address = "unix:path=" + folder + "/bus";

    impl->context = g_main_context_new();
    impl->loop = g_main_loop_new(impl->context, FALSE);
    g_main_context_push_thread_default(impl->context);
    GError* error = nullptr;
    impl->connection = g_dbus_connection_new_for_address_sync(
        impl->address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    const auto failed = [&](const char* what) {
        g_main_context_pop_thread_default(impl->context);
        std::string text = std::string(what) + (error != nullptr ? std::string(": ") + error->message : "");
        if (error != nullptr) g_error_free(error);
        return std::unexpected(platform::Error{0, std::move(text)});
    };
    if (impl->connection == nullptr) return failed("no connection to the private bus");
    impl->node = g_dbus_node_info_new_for_xml(kInterfaces, &error);
    if (impl->node == nullptr) return failed("the interfaces do not parse");
    const guint root = g_dbus_connection_register_object(impl->connection, kRoot, impl->node->interfaces[0],
                                                         &Impl::vtable, impl.get(), nullptr, &error);
    if (root == 0) return failed("the service object was not registered");
    impl->registrations.push_back(root);
    GVariant* owned = g_dbus_connection_call_sync(
        impl->connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.secrets", 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (owned == nullptr) return failed("org.freedesktop.secrets was not owned");
    guint32 reply = 0;
    g_variant_get(owned, "(u)", &reply);
    g_variant_unref(owned);
    if (reply != 1 /* primary owner */) return failed("org.freedesktop.secrets has another owner");
    g_main_context_pop_thread_default(impl->context);

    Impl* raw = impl.get();
    impl->thread = std::thread([raw] {
        g_main_context_push_thread_default(raw->context);
        g_main_loop_run(raw->loop);
        g_main_context_pop_thread_default(raw->context);
    });
    return std::unique_ptr<HeldSecretService>(new HeldSecretService(std::move(impl)));
}

const std::string& HeldSecretService::address() const { return impl_->address; }

std::size_t HeldSecretService::waiting_prompts() const {
    const std::lock_guard lock(impl_->mutex);
    return impl_->waiting.size();
}

std::size_t HeldSecretService::secrets_given() const {
    const std::lock_guard lock(impl_->mutex);
    return impl_->given;
}

void HeldSecretService::release() {
    g_main_context_invoke(
        impl_->context,
        [](gpointer self) -> gboolean {
            static_cast<Impl*>(self)->unlock();
            return G_SOURCE_REMOVE;
        },
        impl_.get());
}

bool HeldSecretService::wait_for_prompts(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, timeout, [&] { return impl_->waiting.size() >= count; });
}

}  // namespace vokta::testing::keyring
