// What the other folders use of cursorLink/; everything else here is its own.
export { PhoneAppPage } from "./PhoneAppPage";
export { RawTouchSection } from "./RawTouchSection";
export { touchSessionArgs } from "./touchOutput";
