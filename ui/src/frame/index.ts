// What the other folders use of frame/; everything else here is its own.
export { MainFrame } from "./MainFrame";
export { statusPill } from "./statusPill";
