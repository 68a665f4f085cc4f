// What the other folders use of library/; everything else here is its own.
export { HomeLibrary } from "./HomeLibrary";
export { LibraryScreen } from "./LibraryScreen";
export { setLibraryNotice, useLibraryNotice } from "./libraryHooks";
