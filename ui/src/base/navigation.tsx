// Navigation of the main window, with the leave guard through which a screen with unsaved work
// can hold a navigation back until the user confirms it.
import { createContext, useCallback, useContext, useMemo, useRef, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { Modal } from "../ui/Modal";
import { Button } from "../ui/primitives";

export type View = "home" | "usb" | "library" | "inbox" | "app" | "diagnostics" | "editor";
export type LibraryIntent = "new" | "templates" | null;
export type LeaveGuard = () => boolean;

export const NavigationTabs: View[] = ["home", "usb", "library", "inbox", "app", "diagnostics"];

interface Target {
  view: View;
  profileId: string | null;
}

export interface Navigation {
  view: View;
  editingProfileId: string | null;
  editorOrigin: View;
  autoStartRun: boolean;
  libraryIntent: LibraryIntent;
  navigate: (view: View) => void;
  openEditor: (profileId: string, origin?: View, options?: { run?: boolean }) => void;
  closeEditor: () => void;
  clearAutoStartRun: () => void;
  openNewProfile: () => void;
  openTemplateLibrary: () => void;
  clearLibraryIntent: () => void;
  registerLeaveGuard: (guard: LeaveGuard | null) => void;
}

const Context = createContext<Navigation | null>(null);

export function NavigationProvider({ children }: { children: ReactNode }) {
  const { t } = useTranslation("editor");
  const [view, setView] = useState<View>("home");
  const [editingProfileId, setEditingProfileId] = useState<string | null>(null);
  const [editorOrigin, setEditorOrigin] = useState<View>("library");
  const [autoStartRun, setAutoStartRun] = useState(false);
  const [libraryIntent, setLibraryIntent] = useState<LibraryIntent>(null);
  const [pending, setPending] = useState<Target | null>(null);
  const guard = useRef<LeaveGuard | null>(null);
  // Read inside the callbacks, so that they stay stable while the state they use changes.
  const current = useRef({ editingProfileId, editorOrigin });
  current.current = { editingProfileId, editorOrigin };

  const commit = useCallback((target: Target) => {
    guard.current = null;
    setView(target.view);
    setEditingProfileId(target.view === "editor" ? target.profileId : null);
    if (target.view !== "editor") setAutoStartRun(false);
    if (target.view !== "library") setLibraryIntent(null);
  }, []);

  const request = useCallback(
    (target: Target) => {
      if (guard.current?.()) setPending(target);
      else commit(target);
    },
    [commit],
  );

  const value = useMemo<Navigation>(
    () => ({
      view,
      editingProfileId,
      editorOrigin,
      autoStartRun,
      libraryIntent,
      navigate: (next) => request({ view: next, profileId: next === "editor" ? current.current.editingProfileId : null }),
      openEditor: (profileId, origin = "library", options) => {
        setEditorOrigin(origin);
        setAutoStartRun(Boolean(options?.run));
        request({ view: "editor", profileId });
      },
      closeEditor: () => request({ view: current.current.editorOrigin, profileId: null }),
      clearAutoStartRun: () => setAutoStartRun(false),
      openNewProfile: () => {
        setLibraryIntent("new");
        request({ view: "library", profileId: null });
      },
      openTemplateLibrary: () => {
        setLibraryIntent("templates");
        request({ view: "library", profileId: null });
      },
      clearLibraryIntent: () => setLibraryIntent(null),
      registerLeaveGuard: (next) => {
        guard.current = next;
      },
    }),
    [view, editingProfileId, editorOrigin, autoStartRun, libraryIntent, request],
  );

  const stay = () => setPending(null);
  const discard = () => {
    if (pending) commit(pending);
    setPending(null);
  };

  return (
    <Context.Provider value={value}>
      {children}
      <Modal open={pending !== null} title={t("leaveConfirm.title")} onClose={stay} width={420}>
        <p className="vt-leave-body">{t("leaveConfirm.body")}</p>
        <div className="vt-dialog-actions">
          <Button onClick={stay}>{t("leaveConfirm.stay")}</Button>
          <Button kind="danger" onClick={discard}>
            {t("leaveConfirm.discard")}
          </Button>
        </div>
      </Modal>
    </Context.Provider>
  );
}

export function useNavigation(): Navigation {
  const navigation = useContext(Context);
  if (!navigation) throw new Error("useNavigation outside NavigationProvider");
  return navigation;
}
