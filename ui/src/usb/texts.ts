// The entry of a code in a table of texts, or the table's generic entry naming the code.
import type { TFunction } from "i18next";
import { currentLanguage, i18next } from "../i18n";

export function codeText(t: TFunction, namespace: string, table: string, code: string, fallback = `${table}.generic`): string {
  if (code !== "" && i18next.exists(`${namespace}:${table}.${code}`)) return t(`${table}.${code}`, { code });
  return t(fallback, { code });
}

// A time in the interface's language, not the browser's.
export function localTime(at: string | null | undefined): string {
  if (!at) return "";
  const when = new Date(at);
  return Number.isNaN(when.getTime()) ? at : when.toLocaleString(currentLanguage());
}
