// Linux has no Windows Firewall. This simulates its policy and rules from the machine folder's
// firewall.json (machine_files.hpp): the file is read when the policy is opened and written back
// after every change, failures set in it fail the calls they name, and without the folder the
// policy object cannot be created.
#include <algorithm>

#include "platform/atomic_file.hpp"
#include "platform/device_nodes/machine_folder.hpp"
#include "platform/environment.hpp"
#include "platform/firewall/firewall_policy.hpp"
#include "platform/firewall/linux/machine_file.hpp"
#include "platform/firewall/machine_files.hpp"
#include "platform/installed_file.hpp"

namespace vokta::platform {
namespace {

constexpr std::uint32_t hresult_file_not_found = 0x80070002;        // from ERROR_FILE_NOT_FOUND
constexpr std::uint32_t hresult_invalid_arg = 0x80070057;           // E_INVALIDARG
// Set on a call in the machine file, it succeeds without handing back an object.
constexpr std::uint32_t hresult_no_object = 0;

ComError not_found() { return com_error(hresult_file_not_found, "The system cannot find the file specified."); }

// The firewall of one opened policy: the file's content, with an identity per stored rule so
// that a rule object handed out keeps naming the same rule while others are added or removed.
class FirewallStore {
public:
    FirewallStore(std::filesystem::path file, MachineFirewall machine)
        : file_(std::move(file)), machine_(std::move(machine)) {
        for (std::size_t i = 0; i < machine_.rules.size(); ++i) ids_.push_back(next_id_++);
    }

    // The failure set on this call, if any; one with a count is counted down in the file.
    std::optional<ComError> fail(FirewallOperation operation, std::optional<std::string_view> rule,
                                 std::optional<std::string_view> property = std::nullopt) {
        auto& failures = machine_.failures;
        const auto found = std::ranges::find_if(failures, [&](const FirewallFailure& failure) {
            return failure_matches(failure, operation, rule, property);
        });
        if (found == failures.end()) return std::nullopt;
        ComError error = com_error(found->hresult, found->message);
        if (found->times) {
            if (--*found->times == 0) failures.erase(found);
            (void)save();
        }
        return error;
    }

    ComResult<void> save() const {
        const auto written = write_file_atomic(file_, machine_firewall_text(machine_));
        if (!written) return std::unexpected(com_error(hresult_fail, "machine folder: " + written.error().text));
        return {};
    }

    RuleRecord* find(std::uint64_t id) {
        const auto at = std::ranges::find(ids_, id);
        return at == ids_.end() ? nullptr : &machine_.rules[static_cast<std::size_t>(at - ids_.begin())];
    }

    std::optional<std::uint64_t> first_named(std::string_view name) const {
        for (std::size_t i = 0; i < ids_.size(); ++i) {
            const RuleRecord& rule = machine_.rules[i];
            if (rule.rule_interface && rule.text(RuleText::Name) == name) return ids_[i];
        }
        return std::nullopt;
    }

    ComResult<void> append(RuleRecord rule) {
        machine_.rules.push_back(std::move(rule));
        ids_.push_back(next_id_++);
        return save();
    }

    ComResult<void> erase(std::uint64_t id) {
        const auto at = static_cast<std::size_t>(std::ranges::find(ids_, id) - ids_.begin());
        machine_.rules.erase(machine_.rules.begin() + static_cast<std::ptrdiff_t>(at));
        ids_.erase(ids_.begin() + static_cast<std::ptrdiff_t>(at));
        return save();
    }

    const std::vector<std::uint64_t>& ids() const { return ids_; }
    std::int32_t modify_state() const { return machine_.modify_state; }
    std::int32_t current_profiles() const { return machine_.current_profiles; }
    const ProfileSettings& profile(std::size_t index) const { return machine_.profiles[index]; }

private:
    std::filesystem::path file_;
    MachineFirewall machine_;
    std::vector<std::uint64_t> ids_;
    std::uint64_t next_id_ = 1;
};

// A rule object: a new one holds its own properties until it is added; one handed out by the
// collection reads and writes the stored rule.
class SimulatedRule final : public FirewallRule {
public:
    SimulatedRule(std::shared_ptr<FirewallStore> store, RuleRecord own)
        : store_(std::move(store)), own_(std::move(own)) {}
    SimulatedRule(std::shared_ptr<FirewallStore> store, std::uint64_t id) : store_(std::move(store)), id_(id) {}

    ComResult<std::string> text(RuleText property) const override {
        auto rule = readable(rule_property_name(property));
        if (!rule) return std::unexpected(std::move(rule.error()));
        return (*rule)->text(property);
    }
    ComResult<std::int32_t> number(RuleNumber property) const override {
        auto rule = readable(rule_property_name(property));
        if (!rule) return std::unexpected(std::move(rule.error()));
        return (*rule)->number(property);
    }
    ComResult<bool> enabled() const override {
        auto rule = readable(rule_enabled_name);
        if (!rule) return std::unexpected(std::move(rule.error()));
        return (*rule)->enabled;
    }
    ComResult<RuleInterfaces> interfaces() const override {
        auto rule = readable(rule_interfaces_name);
        if (!rule) return std::unexpected(std::move(rule.error()));
        return (*rule)->interfaces;
    }
    ComResult<void> set_text(RuleText property, std::string_view value) override {
        return write(rule_property_name(property), [&](RuleRecord& rule) { rule.text(property) = value; });
    }
    ComResult<void> set_number(RuleNumber property, std::int32_t value) override {
        return write(rule_property_name(property), [&](RuleRecord& rule) { rule.number(property) = value; });
    }
    ComResult<void> set_enabled(bool value) override {
        return write(rule_enabled_name, [&](RuleRecord& rule) { rule.enabled = value; });
    }

    // The properties as they stand, without the failures set on reading them.
    std::optional<RuleRecord> record() const {
        const RuleRecord* rule = current();
        return rule ? std::optional(*rule) : std::nullopt;
    }

private:
    const RuleRecord* current() const { return id_ ? store_->find(*id_) : &own_; }

    ComResult<const RuleRecord*> readable(std::string_view property) const {
        const RuleRecord* rule = current();
        if (!rule) return std::unexpected(not_found());
        if (auto failed = store_->fail(FirewallOperation::Read, rule->text(RuleText::Name), property)) {
            return std::unexpected(std::move(*failed));
        }
        return rule;
    }

    template <class Change>
    ComResult<void> write(std::string_view property, Change change) {
        RuleRecord* rule = id_ ? store_->find(*id_) : &own_;
        if (!rule) return std::unexpected(not_found());
        if (auto failed = store_->fail(FirewallOperation::Write, rule->text(RuleText::Name), property)) {
            return std::unexpected(std::move(*failed));
        }
        change(*rule);
        if (id_) return store_->save();
        return {};
    }

    std::shared_ptr<FirewallStore> store_;
    RuleRecord own_{};
    std::optional<std::uint64_t> id_{};
};

// Walks the rules that were there when it was opened and are still there.
class SimulatedEnumerator final : public RuleEnumerator {
public:
    explicit SimulatedEnumerator(std::shared_ptr<FirewallStore> store)
        : store_(std::move(store)), ids_(store_->ids()) {}

    std::optional<std::unique_ptr<FirewallRule>> next() override {
        while (next_ < ids_.size()) {
            const std::uint64_t id = ids_[next_++];
            const RuleRecord* rule = store_->find(id);
            if (!rule) continue;
            if (!rule->rule_interface) return std::unique_ptr<FirewallRule>();
            return std::make_unique<SimulatedRule>(store_, id);
        }
        return std::nullopt;
    }

private:
    std::shared_ptr<FirewallStore> store_;
    std::vector<std::uint64_t> ids_;
    std::size_t next_ = 0;
};

// Another implementation's rule object, read through its interface.
ComResult<RuleRecord> copy_properties(const FirewallRule& rule) {
    RuleRecord out;
    for (std::size_t i = 0; i < rule_text_count; ++i) {
        auto value = rule.text(static_cast<RuleText>(i));
        if (!value) return std::unexpected(std::move(value.error()));
        out.texts[i] = std::move(*value);
    }
    for (std::size_t i = 0; i < rule_number_count; ++i) {
        auto value = rule.number(static_cast<RuleNumber>(i));
        if (!value) return std::unexpected(std::move(value.error()));
        out.numbers[i] = *value;
    }
    auto enabled = rule.enabled();
    if (!enabled) return std::unexpected(std::move(enabled.error()));
    out.enabled = *enabled;
    auto interfaces = rule.interfaces();
    if (!interfaces) return std::unexpected(std::move(interfaces.error()));
    out.interfaces = std::move(*interfaces);
    return out;
}

class SimulatedRules final : public FirewallRules {
public:
    explicit SimulatedRules(std::shared_ptr<FirewallStore> store) : store_(std::move(store)) {}

    ComResult<std::unique_ptr<FirewallRule>> item(std::string_view name) const override {
        if (auto failed = store_->fail(FirewallOperation::Item, name)) return std::unexpected(std::move(*failed));
        const auto id = store_->first_named(name);
        if (!id) return std::unexpected(not_found());
        return std::make_unique<SimulatedRule>(store_, *id);
    }

    ComResult<void> add(const FirewallRule& rule) override {
        const auto* ours = dynamic_cast<const SimulatedRule*>(&rule);
        std::optional<RuleRecord> record;
        if (ours) {
            record = ours->record();
            if (!record) return std::unexpected(not_found());
        } else {
            auto copied = copy_properties(rule);
            if (!copied) return std::unexpected(std::move(copied.error()));
            record = std::move(*copied);
        }
        if (auto failed = store_->fail(FirewallOperation::Add, record->text(RuleText::Name))) {
            return std::unexpected(std::move(*failed));
        }
        return store_->append(std::move(*record));
    }

    ComResult<void> remove(std::string_view name) override {
        if (auto failed = store_->fail(FirewallOperation::Remove, name)) return std::unexpected(std::move(*failed));
        const auto id = store_->first_named(name);
        if (!id) return {};
        return store_->erase(*id);
    }

    ComResult<std::unique_ptr<RuleEnumerator>> enumerate() const override {
        auto opened = enumerate_steps();
        if (!opened) return std::unexpected(std::move(opened.error().error));
        return std::move(*opened);
    }

    std::expected<std::unique_ptr<RuleEnumerator>, EnumeratorError> enumerate_steps() const override {
        const std::pair<FirewallOperation, EnumeratorStep> steps[] = {
            {FirewallOperation::Enumerate, EnumeratorStep::NewEnum},
            {FirewallOperation::CastEnumerator, EnumeratorStep::Cast},
        };
        for (const auto& [operation, step] : steps) {
            if (auto failed = store_->fail(operation, std::nullopt)) {
                if (failed->hresult == hresult_no_object) failed = invalid_pointer_error();
                return std::unexpected(EnumeratorError{step, std::move(*failed)});
            }
        }
        return std::make_unique<SimulatedEnumerator>(store_);
    }

private:
    std::shared_ptr<FirewallStore> store_;
};

class SimulatedPolicy final : public FirewallPolicy {
public:
    explicit SimulatedPolicy(std::shared_ptr<FirewallStore> store) : store_(std::move(store)) {}

    ComResult<std::int32_t> local_policy_modify_state() const override {
        if (auto failed = store_->fail(FirewallOperation::ModifyState, std::nullopt)) {
            return std::unexpected(std::move(*failed));
        }
        return store_->modify_state();
    }

    ComResult<std::unique_ptr<FirewallRules>> rules() const override {
        if (auto failed = store_->fail(FirewallOperation::Rules, std::nullopt)) {
            if (failed->hresult == hresult_no_object) return nullptr;
            return std::unexpected(std::move(*failed));
        }
        return std::make_unique<SimulatedRules>(store_);
    }

    ComResult<std::int32_t> profile_setting(std::int32_t profile_type, ProfileSetting setting) const override {
        const auto index = profile_index(profile_type);
        if (!index) return std::unexpected(com_error(hresult_invalid_arg, "The parameter is incorrect."));
        if (auto failed = store_->fail(FirewallOperation::Profile, profile_word(*index),
                                       profile_setting_name(setting))) {
            return std::unexpected(std::move(*failed));
        }
        return store_->profile(*index)[static_cast<std::size_t>(setting)];
    }

    ComResult<std::int32_t> current_profile_types() const override {
        if (auto failed = store_->fail(FirewallOperation::CurrentProfiles, std::nullopt)) {
            return std::unexpected(std::move(*failed));
        }
        return store_->current_profiles();
    }

    ComResult<std::unique_ptr<FirewallRule>> create_rule() const override {
        if (auto failed = store_->fail(FirewallOperation::CreateRule, std::nullopt)) {
            return std::unexpected(std::move(*failed));
        }
        return std::make_unique<SimulatedRule>(store_, RuleRecord::firewall_defaults());
    }

private:
    std::shared_ptr<FirewallStore> store_;
};

}  // namespace

bool firewall_facility_present() { return path_variable(*env(), simulated_windows_variable).has_value(); }

std::optional<std::string> program_final_path(const std::string& path) {
    std::error_code error;
    const auto resolved = std::filesystem::canonical(std::filesystem::path(path), error);
    if (error || !std::filesystem::is_regular_file(resolved, error) || error) return std::nullopt;
    return resolved.string();
}

ComResult<std::unique_ptr<FirewallPolicy>> open_firewall_policy() {
    auto file = read_machine_file(firewall_file, hresult_class_not_registered,
                                  "the Windows Firewall is not available on this system");
    if (!file) return std::unexpected(std::move(file.error()));
    MachineFirewall machine;
    if (file->text) {
        auto parsed = parse_machine_firewall(*file->text);
        if (!parsed) return std::unexpected(machine_file_error(firewall_file, parsed.error()));
        machine = std::move(*parsed);
    }
    auto store = std::make_shared<FirewallStore>(std::move(file->path), std::move(machine));
    if (auto failed = store->fail(FirewallOperation::Open, std::nullopt)) return std::unexpected(std::move(*failed));
    return std::make_unique<SimulatedPolicy>(std::move(store));
}

}  // namespace vokta::platform
