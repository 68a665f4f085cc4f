// The desktop program's profile folder for the end-to-end run: the files live in the page's
// storage, so that a reload finds what was saved before it, as a restart of the program would.
type Args = Record<string, unknown>;

const kFilesKey = "vokta.e2e.localFiles";

function files(): Record<string, string> {
  try {
    return JSON.parse(localStorage.getItem(kFilesKey) ?? "{}") as Record<string, string>;
  } catch {
    return {};
  }
}

export function localProfileCommands(): Record<string, (args: Args) => unknown> {
  const inner = (args: Args) => (args.args ?? {}) as { file?: string; text?: string };
  return {
    local_profile_read: (args) => {
      const text = files()[String(inner(args).file)];
      if (text === undefined) throw "local_profile_missing";
      return { text };
    },
    local_profile_write: (args) => {
      localStorage.setItem(kFilesKey, JSON.stringify({ ...files(), [String(inner(args).file)]: String(inner(args).text) }));
      return null;
    },
  };
}
