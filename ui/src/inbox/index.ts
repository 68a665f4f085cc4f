// What the other folders use of inbox/; everything else here is its own.
export { DropZone } from "./DropZone";
export { InboxScreen } from "./InboxScreen";
export { PhoneUploadDialog } from "./PhoneUploadDialog";
export { useAgo } from "./useAgo";
