// What the other folders use of diagnostics/; everything else here is its own.
export { DiagnosticsPage } from "./DiagnosticsPage";
export { useSizeText, useTempLogSpace } from "./tempLogSpace";
