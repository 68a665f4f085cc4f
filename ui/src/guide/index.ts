// What the other folders use of guide/; everything else here is its own.
export { GuidePanel } from "./GuidePanel";
export { baseMapIdsOf, borderStyle, glyphOf, kDoubledTypes, swapBaseMap, withoutStaleGuides } from "./guideRules";
export type { BorderStyle, Glyph } from "./guideRules";
export { keyCaption } from "./keyNames";
export { kDashes, kTypeColours } from "./renderGuide";
