// The shell's path service: the folders it knows, by their base-directory number.
import { invoke } from "./bridge";

// The application data folder: the roaming data folder joined with the application identifier.
export const kAppDataDirectory = 14;

export async function appDataDir(): Promise<string> {
  const path = await invoke<unknown>("plugin:path|resolve_directory", { directory: kAppDataDirectory });
  if (typeof path !== "string" || path === "") throw new Error("app_data_unavailable");
  return path;
}
