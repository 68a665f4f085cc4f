// What the library's dialogs share: the bridge's platform, the age texts, and the step after a
// profile came from a template or a share code.
import { SharedStore, useStore } from "../base/store";
import { useProfiles } from "../cloud";
import { useConnection } from "../base/connectionStore";
import { documentPlatform, rememberPlatform } from "./libraryRules";
import type { Platform } from "../profile/profileModel";
import type { LibraryNotice } from "../cloud";

export function useBridgePlatform(): Platform {
  return useConnection().esp32Probe?.profile === "ios" ? "ios" : "android";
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
