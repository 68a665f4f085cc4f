// The words for a failed command: the screen's own text for the code, the common one, the
// service's developer message, else the generic text naming the code.
import type { TFunction } from "i18next";
import { i18next } from "../i18n";

export function errorText(code: string, developerMessage: string | null = null, screenNamespace?: string, t: TFunction = i18next.t): string {
  if (screenNamespace && i18next.exists(`${screenNamespace}:errors.${code}`)) return t(`${screenNamespace}:errors.${code}`);
  if (i18next.exists(`errors:${code}`)) return t(`errors:${code}`);
  if (developerMessage) return developerMessage;
  return t("errors:generic", { code });
}
