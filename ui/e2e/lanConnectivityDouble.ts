// The LAN-selection and firewall commands of the bridge double, answering with what the desktop
// program sent on a simulated Windows machine: an interface scan, the preflight of a machine
// without Vokta's allow rules, its repair plan, the driver helper's repair answer and the preflight
// after it, and the preflight of a machine where an old build's block rule holds both ports.
import answers from "./fixtures/lan-connectivity-answers.json";

type Args = Record<string, unknown>;

export type LanScenario = "missing" | "blocked";

export function lanConnectivityCommands(scenario: LanScenario): Record<string, (args: Args) => unknown> {
  let repaired = false;
  const report = () => (scenario === "blocked" ? answers.blocked : repaired ? answers.repaired : answers.missing);
  return {
    lan_network_candidates: () => answers.candidates,
    firewall_preflight: () => report(),
    firewall_repair_plan: () => {
      // the desktop plans from its cached report, which is the one last shown here
      if (scenario === "blocked" || repaired) throw "environment_changed";
      return answers.plan;
    },
    firewall_repair: (args) => {
      if (args.expectedPlanFingerprint !== answers.plan.planFingerprint) {
        return { error: { code: "environment_changed", message: "repair plan changed before elevation" }, ok: false, trace_id: answers.repair.trace_id };
      }
      repaired = true;
      return answers.repair;
    },
  };
}
