// What the other folders use of play/; everything else here is its own.
export { PlayPanel } from "./PlayPanel";
export { PlayProvider, usePlay } from "./PlayProvider";
export { bridgeOutput } from "./bridgeOutput";
export type { BridgeConnection, BridgeOutput } from "./bridgeOutput";
export { PlayFlow, isAccessoryMode, perfLoggingArg, readProfile } from "./playFlow";
export type { RefusalReason } from "./playFlow";
