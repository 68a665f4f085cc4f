// What the other folders use of account/; everything else here is its own.
export { AccountDialogButton } from "./AccountPanel";
