// The sign-in screen's local checks, made before anything is sent, and the masking of account
// texts shown on the screen.

export type SignInTab = "login" | "register";
export type SignInMethod = "email" | "username";

export interface SignInFields {
  email: string;
  code: string;
  username: string;
  password: string;
  confirm: string;
  showPassword: boolean;
}

export function usernameProblem(raw: string): string | null {
  const name = raw.trim();
  if ([...name].length < 6) return "username_too_short";
  if (!/[A-Za-z]/.test(name)) return "username_missing_letter";
  if (!/^[A-Za-z0-9_]*$/.test(name)) return "username_invalid_characters";
  return null;
}

export function passwordProblem(password: string, confirm: string, checkConfirm: boolean): string | null {
  if ([...password].length < 8) return "password_too_short";
  if (/^[0-9]+$/.test(password)) return "password_entirely_numeric";
  if (checkConfirm && confirm !== password) return "passwordMismatch";
  return null;
}

// The first failing check of a registration, in the order the screen reports them.
export function registrationProblem(method: SignInMethod, fields: SignInFields): string | null {
  const byName = method === "username";
  if (byName || fields.username.trim() !== "") {
    const problem = usernameProblem(fields.username);
    if (problem) return problem;
  }
  if (byName || fields.password !== "") {
    const problem = passwordProblem(fields.password, fields.confirm, !fields.showPassword);
    if (problem) return problem;
  }
  return null;
}

export function showsConfirmation(tab: SignInTab, method: SignInMethod, fields: SignInFields): boolean {
  if (tab !== "register" || fields.showPassword) return false;
  return method === "username" || fields.password !== "";
}

function maskPlain(chars: string[]): string {
  const n = chars.length;
  if (n < 3) return "*".repeat(n);
  if (n === 3) return `${chars[0]}*${chars[2]}`;
  if (n === 4) return `${chars[0]}**${chars[3]}`;
  return `${chars.slice(0, n - 4).join("")}***${chars[n - 1]}`;
}

export function maskUsername(text: string): string {
  const prefix = /^(vc|ga)[-_]/i.exec(text);
  if (prefix) return prefix[0] + maskPlain([...text.slice(prefix[0].length)]);
  return maskPlain([...text]);
}

export function maskEmail(address: string): string {
  const at = address.indexOf("@");
  if (at < 0) return maskUsername(address);
  const local = [...address.slice(0, at)];
  const domain = address.slice(at + 1);
  const dot = domain.lastIndexOf(".");
  const kept = dot <= 0 ? domain : domain.slice(Math.max(0, dot - 3));
  if (kept === "") return maskUsername(address);
  const length = [...address].length;
  const keptLength = [...kept].length;
  if (local.length <= 3) return "*".repeat(Math.max(1, length - keptLength)) + kept;
  const prefix = local.slice(0, local.length - 3).join("");
  return prefix + "*".repeat(Math.max(3, length - prefix.length - keptLength)) + kept;
}
