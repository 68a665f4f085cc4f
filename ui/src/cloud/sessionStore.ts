// The account session of the main window: started once, replaced by every sign-in, sign-out
// and by a sign-in of this desktop elsewhere.
import { bootStep } from "../base/bootLog";
import { listen } from "../ipc/bridge";
import { cloudCall } from "./cloudCall";
import { readError } from "../base/errors";
import { isRecord } from "../base/records";
import { Store } from "../base/store";

export interface UserInfo {
  id: number;
  username: string;
  email: string;
  hasPassword: boolean;
}

export interface MergeStatus {
  status: string;
  mergedProfiles: number;
  mergedBasemaps: number;
  mergedMobileTokens: number;
}

export interface SessionIdentity {
  identityType: string;
  subjectId: string | null;
  user: UserInfo | null;
  expiresAt: string | null;
  mergeStatus: MergeStatus | null;
}

export type Bootstrap = Record<string, unknown> & { api?: unknown; config?: unknown };

export interface SessionState {
  status: "loading" | "ready" | "error";
  session: SessionIdentity | null;
  bootstrap: Bootstrap | null;
  replacedElsewhere: boolean;
  // why the session could not be had, while the status is "error"
  errorCode?: string | null;
}

export const kSessionEvent = "vokta://session";

export const kNoIdentity: SessionIdentity = {
  identityType: "none",
  subjectId: null,
  user: null,
  expiresAt: null,
  mergeStatus: null,
};

export function isAuthenticated(state: SessionState): boolean {
  return state.session?.identityType === "user";
}

// Names whose data is remembered per identity: the type, then the user's id or the subject id.
export function identityKey(session: SessionIdentity | null): string {
  if (!session) return "none:";
  const id = session.user ? String(session.user.id) : (session.subjectId ?? "");
  return `${session.identityType}:${id}`;
}

// Calls `load` now and whenever the session settles on another identity, the way every store of
// the account's own data reloads; the empty identity of a replaced session lasts only until its
// refresh answers, so it is passed over. Returns the stop of the subscription.
export function reloadForEachIdentity(store: SessionStore, load: () => void): () => void {
  let loadedFor: string | null = null;
  const follow = () => {
    const { status, session } = store.getState();
    if (status !== "ready" || session?.identityType === "none") return;
    const key = identityKey(session);
    if (key === loadedFor) return;
    loadedFor = key;
    load();
  };
  const stop = store.subscribe(follow);
  follow();
  return stop;
}

export class SessionStore extends Store<SessionState> {
  private stopListening: (() => void) | undefined;
  private disposed = false;

  constructor() {
    super({ status: "loading", session: null, bootstrap: null, replacedElsewhere: false });
  }

  get isAuthenticated(): boolean {
    return isAuthenticated(this.state);
  }

  async start(): Promise<void> {
    listen<unknown>(kSessionEvent, (e) => {
      if (isRecord(e.payload) && e.payload.type === "desktopSessionReplaced") void this.replaced();
    }).then(
      (stop) => (this.disposed ? stop() : (this.stopListening = stop)),
      () => {},
    );
    try {
      const bootstrap = await bootStep("session:bootstrap", () => cloudCall<Bootstrap>("session_bootstrap"));
      this.update({ bootstrap: isRecord(bootstrap) ? bootstrap : null });
    } catch {
      // the app runs without the service's start-up description
    }
    try {
      const session = await bootStep("session:ensure", () => cloudCall<SessionIdentity>("session_ensure"));
      this.update({ session, status: "ready", errorCode: null });
    } catch (error) {
      this.update({ status: "error", errorCode: readError(error).code });
    }
  }

  dispose(): void {
    this.disposed = true;
    this.stopListening?.();
  }

  async refresh(): Promise<SessionIdentity> {
    const session = await cloudCall<SessionIdentity>("session_ensure");
    if (session.identityType === "user") this.update({ session, replacedElsewhere: false, status: "ready" });
    else this.update({ session, status: "ready" });
    return session;
  }

  sendEmailCode(email: string, purpose: "login" | "register" | "bind"): Promise<void> {
    return cloudCall("auth_send_email_code", { email, purpose }).then(() => {});
  }

  requestPasswordReset(email: string): Promise<void> {
    return cloudCall("auth_password_reset_request", { email }).then(() => {});
  }

  loginEmail(email: string, code: string) {
    return this.signIn("auth_login_email", { email, code });
  }

  loginUsername(username: string, password: string) {
    return this.signIn("auth_login_username", { username, password });
  }

  registerEmail(email: string, code: string, username?: string, password?: string) {
    const args: Record<string, unknown> = { email, code };
    if (username) args.username = username;
    if (password) args.password = password;
    return this.signIn("auth_register_email", args);
  }

  registerUsername(username: string, password: string) {
    return this.signIn("auth_register_username", { username, password });
  }

  bindEmail(email: string, code: string) {
    return this.signIn("auth_bind_email", { email, code });
  }

  setPassword(newPassword: string) {
    return this.signIn("auth_set_password", { newPassword });
  }

  changePassword(oldPassword: string, newPassword: string) {
    return this.signIn("auth_change_password", { oldPassword, newPassword });
  }

  // The native side signs out locally before it asks for a guest session; when that request
  // fails, its error carries the identity that remains, which is the one shown from then on.
  async logout(): Promise<SessionIdentity> {
    try {
      return await this.signIn("auth_logout", {});
    } catch (error) {
      const details = isRecord(error) && isRecord(error.details) ? error.details : {};
      if (isRecord(details.identity) && typeof details.identity.identityType === "string") {
        this.update({ session: details.identity as unknown as SessionIdentity, replacedElsewhere: false });
      }
      throw error;
    }
  }

  private async signIn(command: string, args: Record<string, unknown>): Promise<SessionIdentity> {
    const session = await cloudCall<SessionIdentity>(command, args);
    this.update({ session, replacedElsewhere: false, status: "ready" });
    return session;
  }

  private async replaced(): Promise<void> {
    this.update({ session: kNoIdentity, replacedElsewhere: true });
    await this.refresh().catch(() => {});
  }
}
