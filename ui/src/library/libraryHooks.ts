// What the library's dialogs share: the bridge's platform, the age texts, and the step after a
// profile came from a template or a share code.
import { SharedStore, useStore } from "../base/store";
import { useTranslation } from "react-i18next";
import { useProfiles } from "../cloud/CloudProvider";
import { ageOf } from "../inbox/inboxRules";
import { useConnection } from "../base/connectionStore";
import { documentPlatform, rememberPlatform, type Platform } from "./libraryRules";

export type LibraryNotice = null | { kind: "platform"; platform: Platform } | { kind: "updateRequired" } | { kind: "error"; code: string };

export function useBridgePlatform(): Platform {
  return useConnection().esp32Probe?.profile === "ios" ? "ios" : "android";
}

export function useAgo(): (time: string | null) => string {
  const { t } = useTranslation("inbox");
  return (time) => {
    const age = ageOf(time, Date.now());
    return age.unit === "now" ? t("ago.now") : t(`ago.${age.unit}`, { count: age.count });
  };
}

// Reads the new profile, remembers its platform, and names that platform when it is not the
// connected bridge's.
export function useNewProfileCheck(): (profileId: string) => Promise<LibraryNotice> {
  const { store } = useProfiles();
  const bridge = useBridgePlatform();
  return async (profileId) => {
    try {
      const detail = await store.getDetail(profileId);
      const platform = documentPlatform(detail.configData);
      rememberPlatform(profileId, platform);
      return platform !== bridge ? { kind: "platform", platform } : null;
    } catch {
      return null;
    }
  };
}

// The notice about a profile just added; it stays while the editor opens on that profile.
const noticeStore = new SharedStore<{ notice: LibraryNotice }>({ notice: null });

export function setLibraryNotice(notice: LibraryNotice): void {
  noticeStore.set({ notice });
}

export function useLibraryNotice(): LibraryNotice {
  return useStore(noticeStore).notice;
}
