// What the other folders use of runtime/; everything else here is its own.
export { runtimePerfLoggingOn } from "./perfCollector";
export { startTrailStream } from "./trailStream";
export type { TrailContact, TrailStreamDeps, TrailUpdate } from "./trailStream";
