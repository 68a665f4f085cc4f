// The sentence for each answer and failure code the bridge's commands give: the group's own
// sentence for a code it knows, else the serial port's open failure it names, else the group's
// general sentence with the code.
import type { TFunction } from "i18next";
import { bridgeEn } from "../i18n/bridgeEn";
import type { Esp32Probe } from "../base/connectionStore";

type Group = "change" | "flash" | "ch340";

const kGroups: Record<Group, { prefix: string; known: object }> = {
  change: { prefix: "change.errors", known: bridgeEn.change.errors },
  flash: { prefix: "firmware.refusals", known: bridgeEn.firmware.refusals },
  ch340: { prefix: "ch340.errors", known: bridgeEn.ch340.errors },
};

// Why the serial port would not open, from the code's words: the link names the case
// (not listed, permission denied, busy) in the code it gives.
export function openFailureKey(code: string): string | null {
  const lower = code.toLowerCase();
  if (lower === "port_busy_flashing") return "open.flashing";
  if (lower === "port_busy_diagnostic") return "open.diagnostic";
  if (lower.includes("not_listed") || lower.includes("not listed")) return "open.notListed";
  if (lower.includes("permission")) return "open.permission";
  if (lower.includes("busy")) return "open.busy";
  if (lower.startsWith("serial_open_failed")) return "open.failed";
  return null;
}

export function failureSentence(t: TFunction, group: Group, code: string): string {
  const { prefix, known } = kGroups[group];
  if (code !== "generic" && Object.hasOwn(known, code)) return t(`${prefix}.${code}`);
  const open = openFailureKey(code);
  return open ? t(open) : t(`${prefix}.generic`, { code });
}

const kProbeAnswers = ["ready", "no_handshake", "proto_mismatch", "hid_not_ready"];

export function probeSentence(t: TFunction, probe: Esp32Probe): string {
  if (probe.status === "error") {
    const code = probe.error ?? "unknown";
    const open = openFailureKey(code);
    return open ? t(open) : t("probe.refused", { code });
  }
  if (!kProbeAnswers.includes(probe.status)) return t("probe.status.other");
  return t(`probe.status.${probe.status}`, { fw: probe.fwProto ?? "?", expected: probe.expectedProto ?? "?" });
}

// One problem text of the bundle report ("missing:bootloader", "unreadable:app: …") as words.
export function bundleProblem(t: TFunction, problem: string): string {
  const [kind = "", segment = ""] = problem.split(":");
  const known = Object.hasOwn(bridgeEn.firmware.problem, kind);
  if (!known) return problem;
  const name = Object.hasOwn(bridgeEn.firmware.segment, segment) ? t(`firmware.segment.${segment}`) : segment;
  return t(`firmware.problem.${kind}`, { segment: name });
}
