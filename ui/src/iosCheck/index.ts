// What the other folders use of iosCheck/; everything else here is its own.
export { IosCheckDialog, kIosCheckEvent } from "./IosCheckDialog";
export type { IosCheckState } from "./iosCheckRules";
