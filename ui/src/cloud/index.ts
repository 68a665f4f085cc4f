// What the other folders use of cloud/; everything else here is its own.
export { BaseMapImage, RemoteImage, templateAssetKey, templateAssetUrl, templateCoverKey } from "./CachedImage";
export { CloudProvider, useBaseMaps, useProfiles, useSession, useUpdate } from "./CloudProvider";
export { CloudListState, CloudReachNotice, useCloudList, useCloudReach } from "./CloudReachNotice";
export { Notice, noticeOfError, useNoticedCall } from "./Notice";
export type { LibraryNotice } from "./Notice";
export { UpdateDialog } from "./UpdateDialog";
export { kLanUploadEvent, referenceCountOf } from "./baseMapStore";
export type { BaseMap } from "./baseMapStore";
export { cloudCall, developerMessageOf } from "./cloudCall";
export { errorText } from "./errorText";
export { fallbackDocument } from "./profileStore";
export type { ProfileDetail, ProfileDocument, ProfileSummary } from "./profileStore";
export type { SessionIdentity } from "./sessionStore";
export { compareVersionTexts, isLower, parseVersion } from "./versionOrder";
