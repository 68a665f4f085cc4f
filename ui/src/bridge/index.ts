// What the bridge folder offers the rest of the app: the connection's choice and control, the
// USB screen's section, the flash run, and the board's name and profile with their change run.
export { ConnectionControlContext, useAutoSelectConnection } from "./autoSelectConnection";
export { BridgeSection } from "./BridgeSection";
export { flashStore } from "./flashStore";
export { shownName, type BridgeName, type Profile, type Setting } from "./boardChange";
export { useBoardChange, useOutcomeSentences, useSettingReading, type BoardChange, type SettingReading } from "./useBoardChange";
export { ProfileChoice } from "./ProfileChoice";
