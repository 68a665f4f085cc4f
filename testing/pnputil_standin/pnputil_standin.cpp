// A stand-in for pnputil.exe acting on the simulated machine's driver store (driver_store_file.hpp):
// /add-driver <inf> /install publishes the next oemN.inf and puts the nodes whose hardware ids the
// INF names on WinUSB; /delete-driver <name> /uninstall /force removes a package and gives its
// nodes their previous service back; /enum-drivers prints the store as the tool does, in English
// or German. Each verb can be scripted instead (exit code, output, a hang); every run is recorded.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/json/value.hpp"
#include "testing/simulated_windows/driver_store_file.hpp"

namespace {

namespace fs = std::filesystem;
using vokta::json::Value;

constexpr int kNotFound = 259;

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

Value read_json(const fs::path& path, Value fallback) {
    if (!fs::exists(path)) return fallback;
    auto parsed = vokta::json::parse(read_text(path));
    return parsed ? *parsed : fallback;
}

void write_json(const fs::path& path, const Value& value) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << vokta::json::to_string_pretty(value);
}

std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string text_or_empty(const Value& value) { return value.is_string() ? value.get<std::string>() : ""; }

struct Labels {
    const char* banner;
    const char* names[7];
    const char* deleted;
    const char* missing;
};

constexpr Labels kEnglish{"Microsoft PnP Utility",
                          {"Published Name", "Original Name", "Provider Name", "Class Name", "Class GUID",
                           "Driver Version", "Signer Name"},
                          "Driver package deleted successfully.",
                          "Failed to delete driver package: The specified file was not found."};
constexpr Labels kGerman{"Microsoft-PnP-Dienstprogramm",
                         {"Veröffentlichter Name", "Ursprünglicher Name", "Anbietername", "Klassenname", "Klassen-GUID",
                          "Treiberversion", "Signaturgebername"},
                         "Das Treiberpaket wurde erfolgreich gelöscht.",
                         "Fehler beim Löschen des Treiberpakets: Die angegebene Datei wurde nicht gefunden."};

constexpr const char* kFields[7] = {"published_name", "original_name",  "provider_name", "class_name",
                                    "class_guid",     "driver_version", "signer_name"};

int enum_drivers(const Value& store) {
    const Labels& labels = text_or_empty(store.value("language", Value())) == "de" ? kGerman : kEnglish;
    std::cout << labels.banner << "\r\n\r\n";
    for (const Value& package : store.value("packages", Value::array())) {
        for (int i = 0; i < 7; ++i) {
            const std::string value = text_or_empty(package.value(kFields[i], Value()));
            const std::string label = std::string(labels.names[i]) + ":";
            std::cout << label
                      << std::string(std::max<std::size_t>(1, 24 - std::min<std::size_t>(label.size(), 23)), ' ')
                      << value << "\r\n";
        }
        std::cout << "\r\n";
    }
    return 0;
}

// Sets (or with a null, removes) the service of the node with this instance id.
void set_service(Value& machine, const std::string& instance_id, const Value& service) {
    for (Value& node : machine["nodes"]) {
        if (lower(text_or_empty(node.value("instance_id", Value()))) != lower(instance_id)) continue;
        Value& registry = node["registry"];
        if (service.is_string()) {
            registry["SPDRP_SERVICE"] = service;
        } else {
            registry.erase("SPDRP_SERVICE");
        }
        node.erase("service_from_scan");
    }
}

int delete_driver(const fs::path& machine_dir, Value& store, const std::string& name) {
    const Labels& labels = text_or_empty(store.value("language", Value())) == "de" ? kGerman : kEnglish;
    Value& packages = store["packages"];
    for (auto it = packages.begin(); it != packages.end(); ++it) {
        if (lower(text_or_empty((*it)["published_name"])) != lower(name)) continue;
        Value machine = read_json(machine_dir / "device_nodes.json", Value::object());
        for (const Value& node : it->value("nodes", Value::array())) {
            set_service(machine, text_or_empty(node["instance_id"]), node.value("previous_service", Value()));
        }
        if (machine.contains("nodes")) write_json(machine_dir / "device_nodes.json", machine);
        packages.erase(it);
        write_json(machine_dir / std::string(vokta::testing::driver_store_file), store);
        std::cout << labels.deleted << "\r\n";
        return 0;
    }
    std::cout << labels.missing << "\r\n";
    return kNotFound;
}

std::string inf_value(const std::string& inf, const std::string& key) {
    std::istringstream lines(inf);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string name = line.substr(0, eq);
        std::erase(name, ' ');
        if (lower(name) != lower(key)) continue;
        std::string value = line.substr(eq + 1);
        std::erase_if(value, [](char c) { return c == '"' || c == '%' || c == '\r'; });
        const std::size_t start = value.find_first_not_of(' ');
        return start == std::string::npos ? "" : value.substr(start);
    }
    return "";
}

int add_driver(const fs::path& machine_dir, Value& store, const fs::path& inf_path) {
    if (!fs::exists(inf_path)) {
        std::cerr << "Failed to add driver package: The system cannot find the file specified.\r\n";
        return 2;
    }
    const std::string inf = read_text(inf_path);
    const std::string folded_inf = lower(inf);
    const int number = store.value("next_oem", 1);
    const std::string published = "oem" + std::to_string(number) + ".inf";
    Value package = Value::object();
    package["published_name"] = published;
    package["original_name"] = inf_path.filename().string();
    package["provider_name"] = inf_value(inf, "provider");
    package["class_name"] = inf_value(inf, "class");
    package["class_guid"] = inf_value(inf, "classguid");
    package["driver_version"] = inf_value(inf, "driverver");
    package["signer_name"] = nullptr;
    Value nodes = Value::array();
    Value machine = read_json(machine_dir / "device_nodes.json", Value::object());
    for (const Value& node : machine.value("nodes", Value::array())) {
        const Value ids = node.value("registry", Value::object()).value("SPDRP_HARDWAREID", Value::array());
        bool named = false;
        for (const Value& id : ids) {
            named = named || (id.is_string() && folded_inf.find(lower(id.get<std::string>())) != std::string::npos);
        }
        if (!named) continue;
        Value entry = Value::object();
        entry["instance_id"] = node.value("instance_id", Value());
        entry["previous_service"] = node.value("registry", Value::object()).value("SPDRP_SERVICE", Value());
        nodes.push_back(std::move(entry));
    }
    for (const Value& entry : nodes) set_service(machine, text_or_empty(entry["instance_id"]), "WinUSB");
    package["nodes"] = std::move(nodes);
    store["packages"].push_back(std::move(package));
    store["next_oem"] = number + 1;
    if (machine.contains("nodes")) write_json(machine_dir / "device_nodes.json", machine);
    write_json(machine_dir / std::string(vokta::testing::driver_store_file), store);
    std::cout << "Driver package added successfully.\r\nPublished Name: " << published << "\r\n";
    return 0;
}

}  // namespace

// The whole Windows exit code goes to the file the simulation names; the process exits with it too.
int finish(int code) {
    if (const char* file = std::getenv("VOKTA_SIMULATED_EXIT_CODE_FILE"); file != nullptr && *file != '\0') {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << code;
    }
    std::cout.flush();
    return code;
}

int run_tool(int argc, char** argv) {
    const char* machine_env = std::getenv("VOKTA_SIMULATED_WINDOWS");
    if (machine_env == nullptr || *machine_env == '\0') {
        std::cerr << "no simulated machine\n";
        return 1;
    }
    const fs::path machine_dir = machine_env;
    const std::vector<std::string> args(argv + 1, argv + argc);
    {
        Value run = Value::object();
        run["args"] = args;
        std::error_code no_proc;  // the process id, so that a test can see this run end
        run["pid"] = fs::read_symlink("/proc/self", no_proc).string();
        std::ofstream(machine_dir / std::string(vokta::testing::pnputil_runs_file), std::ios::app)
            << vokta::json::to_string(run) << '\n';
    }
    Value store = read_json(machine_dir / std::string(vokta::testing::driver_store_file), Value::object());
    if (!store.contains("packages")) store["packages"] = Value::array();
    const std::string verb = args.empty() ? "" : lower(args[0]);

    const Value script = store.value("script", Value::object()).value(verb, Value());
    if (script.is_object()) {
        if (script.value("hang", false)) {
            for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        std::cout << script.value("stdout", std::string());
        std::cerr << script.value("stderr", std::string());
        return script.value("exit_code", 0);
    }
    if (verb == "/enum-drivers") return enum_drivers(store);
    if (verb == "/delete-driver" && args.size() >= 2) return delete_driver(machine_dir, store, args[1]);
    if (verb == "/add-driver" && args.size() >= 2) return add_driver(machine_dir, store, args[1]);
    std::cerr << "Invalid command.\r\n";
    return 87;
}

int main(int argc, char** argv) { return finish(run_tool(argc, argv)); }
