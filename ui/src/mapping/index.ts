// What the other folders use of mapping/; everything else here is its own.
export { MappingPage } from "./MappingPage";
export { SceneSurface } from "./SceneSurface";
export { publishMappingHandover, readMappingHandover } from "./handover";
export { sceneMarkers } from "./sceneGeometry";
