// What the other folders use of bridge/; everything else here is its own.
export { BridgeSection } from "./BridgeSection";
export { ConnectionControlContext, useAutoSelectConnection } from "./autoSelectConnection";
export { flashStore } from "./flashStore";
export { bridgePortOf, noteBridgeProfile, useBridgePort } from "./boardPort";
export { shownName } from "./boardChange";
export type { BridgeName, Profile, Setting } from "./boardChange";
export { useBoardChange, useOutcomeSentences, useSettingReading } from "./useBoardChange";
export type { BoardChange } from "./useBoardChange";
export { ProfileChoice } from "./ProfileChoice";
