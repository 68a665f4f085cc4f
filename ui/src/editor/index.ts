// What the other folders use of editor/; everything else here is its own.
export { EditorView } from "./EditorView";
export { LocalProfilesPanel } from "./LocalProfilesPanel";
export { localProfileName } from "./localProfiles";
