// The shell's opener: web addresses and files go to the system's default handlers.
import { invoke } from "./bridge";

export async function openUrl(url: string, withApp?: string): Promise<void> {
  await invoke("plugin:opener|open_url", withApp === undefined ? { url } : { url, with: withApp });
}

export async function openPath(path: string, withApp?: string): Promise<void> {
  await invoke("plugin:opener|open_path", withApp === undefined ? { path } : { path, with: withApp });
}

export async function revealItemInDir(paths: string[]): Promise<void> {
  await invoke("plugin:opener|reveal_item_in_dir", { paths });
}
