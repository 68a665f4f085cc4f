// What a refused native call said, read one way for every screen. A command refuses with a bare
// code ("no_lan_candidate", "serial_open_failed: busy"), a bare text that is no code ("invalid
// args for command …"), or a record naming it ({code, message, …} from the cloud and most
// modules, {kind, message, native_code} from the USB layer); the page's own Errors carry a code
// as their message the same way. A screen picks its sentence by `code` and may show `message`.
export interface ReadError {
  code: string;
  message: string;
}

export const kUnknownCode = "unknown";

// A code is a lower-case word with underscores, alone or before ": " and its cause, or before the
// detail in brackets that some codes carry ("register_raw_input_failed(usage=0x6): …").
const kCodeText = /^[a-z][a-z0-9_]*(?::|\(|$)/;

function text(value: unknown): string | undefined {
  return typeof value === "string" && value !== "" ? value : undefined;
}

export function readError(error: unknown): ReadError {
  const bare = text(error);
  if (bare) return { code: kCodeText.test(bare) ? bare : kUnknownCode, message: bare };
  if (error !== null && typeof error === "object") {
    const record = error as Record<string, unknown>;
    const code = text(record.code) ?? text(record.kind);
    const message = text(record.message) ?? text(record.developerMessage);
    if (code) return { code, message: message ?? code };
    if (error instanceof Error && message) return { code: kCodeText.test(message) ? message : kUnknownCode, message };
    return { code: kUnknownCode, message: message ?? "" };
  }
  return { code: kUnknownCode, message: "" };
}

// The code of a refusal, or `fallback` where it named none.
export function errorCodeOr(error: unknown, fallback: string): string {
  const { code } = readError(error);
  return code === kUnknownCode ? fallback : code;
}

// What a screen shows that shows the refusal itself rather than a sentence of its own: the code,
// else the words that came with it, else the value as JSON.
export function refusalText(error: unknown): string {
  const { code, message } = readError(error);
  if (code !== kUnknownCode) return code;
  return message !== "" ? message : (JSON.stringify(error) ?? String(error));
}
