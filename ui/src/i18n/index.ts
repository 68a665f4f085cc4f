// Language set-up: the stored choice first, then the system's language list; only "en" and
// "zh-Hans" are offered, so every found code is mapped onto one of them.
import i18next, { type i18n } from "i18next";
import LanguageDetector from "i18next-browser-languagedetector";
import { initReactI18next } from "react-i18next";
import { StorageKeys, writeKey } from "../base/storage";
import { en } from "./en";
import { zhHans } from "./zhHans";

export type Language = "en" | "zh-Hans";
export const Languages: Language[] = ["en", "zh-Hans"];

export function toSupportedLanguage(code: string | null | undefined): Language {
  const lower = (code ?? "").trim().toLowerCase();
  if (!lower.startsWith("zh")) return "en";
  return /hant|tw|hk/.test(lower) ? "en" : "zh-Hans";
}

export function cloudLanguage(language: string): "zh-CN" | "en-US" {
  return language.toLowerCase().startsWith("zh") ? "zh-CN" : "en-US";
}

export async function setupLanguage(instance: i18n = i18next): Promise<i18n> {
  if (instance.isInitialized) return instance;
  await instance
    .use(LanguageDetector)
    .use(initReactI18next)
    .init({
      resources: { en, "zh-Hans": zhHans },
      supportedLngs: Languages,
      nonExplicitSupportedLngs: false,
      load: "currentOnly",
      fallbackLng: "en",
      defaultNS: "common",
      ns: Object.keys(en),
      interpolation: { escapeValue: false },
      detection: {
        order: ["localStorage", "navigator"],
        lookupLocalStorage: StorageKeys.language,
        caches: ["localStorage"],
        convertDetectedLanguage: (code: string) => toSupportedLanguage(code),
      },
    });
  return instance;
}

export function currentLanguage(instance: i18n = i18next): Language {
  return toSupportedLanguage(instance.resolvedLanguage ?? instance.language);
}

export async function setLanguage(language: Language, instance: i18n = i18next): Promise<void> {
  await instance.changeLanguage(language);
  writeKey(StorageKeys.language, language);
}

export { i18next };
