// The sentence for each answer and failure code the bridge's commands give: the group's own
// sentence for a code it knows, else the serial port's open failure it names, else the group's
// general sentence with the code.
import type { TFunction } from "i18next";
import { bridgeEn } from "../i18n/bridgeEn";
import type { Esp32Probe } from "../base/connectionStore";

type Group = "change" | "flash" | "ch340";

const kGroups: Record<Group, { prefix: string; known: object; general: string }> = {
  change: { prefix: "change.errors", known: bridgeEn.change.errors, general: "change.failed" },
  flash: { prefix: "firmware.refusals", known: bridgeEn.firmware.refusals, general: "firmware.refusals.generic" },
  ch340: { prefix: "ch340.errors", known: bridgeEn.ch340.errors, general: "ch340.errors.generic" },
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

// The sentence as its text key and values, for a screen that turns it into text when shown.
export function failureLine(group: Group, code: string): { key: string; params?: Record<string, string> } {
  const { prefix, known, general } = kGroups[group];
  if (code !== "generic" && Object.hasOwn(known, code)) return { key: `${prefix}.${code}` };
  const open = openFailureKey(code);
  return open ? { key: open } : { key: general, params: { code } };
}

export function failureSentence(t: TFunction, group: Group, code: string): string {
  const { key, params } = failureLine(group, code);
  return t(key, params);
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
