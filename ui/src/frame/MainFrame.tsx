// The main window: title bar, navigation, the current view and the dialogs, all drawn by the
// page since the window has no native frame.
import { useEffect, useState } from "react";
import { bootLog } from "../base/bootLog";
import { hideSplash } from "../base/splash";
import { ConnectionControlContext, useAutoSelectConnection } from "../bridge";
import { invoke } from "../ipc/bridge";
import { UpdateDialog } from "../cloud";
import { useDevices } from "../providers";
import { useConnection } from "../base/connectionStore";
import { NavBar } from "./NavBar";
import { SettingsDialog, type SettingsTab } from "./SettingsDialog";
import { TitleBar } from "./TitleBar";
import { ViewSwitch } from "./ViewSwitch";

export function MainFrame() {
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [settingsTab, setSettingsTab] = useState<SettingsTab>("appearance");
  const { effectiveMethod } = useConnection();
  const control = useAutoSelectConnection(useDevices());

  useEffect(() => {
    bootLog("app:mounted");
    hideSplash();
  }, []);

  useEffect(() => {
    invoke("connection_intent_set", { args: { effectiveMethod } }).catch(() => {});
  }, [effectiveMethod]);

  return (
    <ConnectionControlContext.Provider value={control}>
      <div className="vt-window">
        <TitleBar onOpenSettings={() => setSettingsOpen(true)} />
        <NavBar />
        <main className="vt-content">
          <ViewSwitch />
        </main>
        <SettingsDialog open={settingsOpen} onClose={() => setSettingsOpen(false)} tab={settingsTab} onTab={setSettingsTab} />
        <UpdateDialog />
      </div>
    </ConnectionControlContext.Provider>
  );
}
