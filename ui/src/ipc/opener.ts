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

// Why the shell could not open or show something, as its own text says it.
export function openFailureReason(error: unknown): string {
  if (typeof error === "string" && error !== "") return error;
  if (error instanceof Error && error.message !== "") return error.message;
  if (error !== null && typeof error === "object" && typeof (error as { message?: unknown }).message === "string") {
    return (error as { message: string }).message;
  }
  return String(error);
}
