import { act, fireEvent, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { renderShell, settle } from "../testing/renderShell";
import { maskEmail, maskUsername, registrationProblem, type SignInFields } from "./signInRules";

const fields = (change: Partial<SignInFields>): SignInFields => ({
  email: "a@b.cn",
  code: "1",
  username: "",
  password: "",
  confirm: "",
  showPassword: false,
  ...change,
});

describe("registration checks", () => {
  it.each([
    { method: "email", change: {}, problem: null },
    { method: "username", change: { username: "  abc12 ", password: "x" }, problem: "username_too_short" },
    { method: "username", change: { username: "1234567", password: "x" }, problem: "username_missing_letter" },
    { method: "username", change: { username: "abc-def", password: "x" }, problem: "username_invalid_characters" },
    { method: "username", change: { username: "player_1", password: "short1" }, problem: "password_too_short" },
    { method: "username", change: { username: "player_1", password: "12345678", confirm: "12345678" }, problem: "password_entirely_numeric" },
    { method: "username", change: { username: "player_1", password: "secret123", confirm: "secret124" }, problem: "passwordMismatch" },
    { method: "username", change: { username: "player_1", password: "secret123", confirm: "", showPassword: true }, problem: null },
    { method: "email", change: { username: "abc" }, problem: "username_too_short" },
    { method: "email", change: { password: "1234567" }, problem: "password_too_short" },
    { method: "email", change: { username: "player_1", password: "secret123", confirm: "secret123" }, problem: null },
  ] as const)("$method with $change: $problem", ({ method, change, problem }) => {
    expect(registrationProblem(method, fields(change))).toBe(problem);
  });
});

describe("masking", () => {
  it.each([
    ["ab", "**"],
    ["abc", "a*c"],
    ["abcd", "a**d"],
    ["abcdefgh", "abcd***h"],
    ["ga_abcdefgh", "ga_abcd***h"],
    ["VC-abc", "VC-a*c"],
    ["gax_abcdefgh", "gax_abcd***h"],
  ])("user name %s is shown as %s", (name, shown) => {
    expect(maskUsername(name)).toBe(shown);
  });

  it.each([
    ["abc@example.com", "********ple.com"],
    ["a@example.com", "******ple.com"],
    ["player@qq.com", "pla****qq.com"],
    ["someone@mail.example.org", "some*************ple.org"],
    ["abcd@localhost", "a****localhost"],
    ["abc@", "a**@"],
  ])("address %s is shown as %s", (address, shown) => {
    expect(maskEmail(address)).toBe(shown);
  });
});

const anonymous = { identityType: "anonymous", subjectId: "anon", user: null, expiresAt: null, mergeStatus: null };
const signedIn = (user: Record<string, unknown>, mergeStatus: unknown = null) => ({
  identityType: "user",
  subjectId: "s",
  expiresAt: null,
  mergeStatus,
  user: { id: 5, username: "ga_abcdefgh", email: "", hasPassword: false, ...user },
});

async function openAccount(table: Parameters<typeof renderShell>[0]) {
  const view = await renderShell({ session_ensure: () => anonymous, profiles_list: () => [], basemaps_list: () => [], ...table });
  fireEvent.click(screen.getByTestId("open-account"));
  return view;
}

const type = (testId: string, value: string) => fireEvent.change(screen.getByTestId(testId), { target: { value } });

describe("sign-in screen", () => {
  afterEach(() => vi.useRealTimers());

  it("counts the resend down from 60 s after a code was sent", async () => {
    const { double } = await openAccount({ auth_send_email_code: () => null });
    vi.useFakeTimers();
    const send = screen.getByTestId("auth-send-code") as HTMLButtonElement;
    expect(send.disabled).toBe(true);
    type("auth-email", " a@b.cn ");
    fireEvent.click(send);
    await settle();
    expect(double.callsOf("auth_send_email_code")).toEqual([{ args: { email: "a@b.cn", purpose: "login", language: "en-US" } }]);
    expect(send.textContent).toBe("Resend in 60 s");
    expect(send.disabled).toBe(true);
    act(() => void vi.advanceTimersByTime(1000));
    expect(send.textContent).toBe("Resend in 59 s");
    for (let i = 0; i < 59; i++) act(() => void vi.advanceTimersByTime(1000));
    expect(send.textContent).toBe("Send code");
    expect(send.disabled).toBe(false);
  });

  it("says it is waiting while the service has not answered a sign-in", async () => {
    let answer: (value: unknown) => void = () => {};
    await openAccount({ auth_login_username: () => new Promise((resolve) => (answer = resolve)) });
    fireEvent.click(screen.getByTestId("auth-method-username"));
    type("auth-username", "player_one");
    type("auth-password", "secret-password");
    expect(screen.queryByTestId("auth-waiting")).toBeNull();
    fireEvent.click(screen.getByTestId("auth-submit"));
    await settle();
    expect(screen.getByTestId("auth-waiting").textContent).toBe("Waiting for the Vokta service… (up to 15 seconds)");
    answer(signedIn({}));
    await settle();
    expect(screen.queryByTestId("auth-waiting")).toBeNull();
  });

  it("checks a registration locally, stops at the first problem, and sends only what was typed", async () => {
    const { double } = await openAccount({
      auth_register_email: () => signedIn({}, { status: "merged", mergedProfiles: 2, mergedBasemaps: 0, mergedMobileTokens: 0 }),
    });
    fireEvent.click(screen.getByTestId("auth-tab-register"));
    type("auth-email", "a@b.cn");
    type("auth-code", "123456");
    type("auth-username", "abc-def");
    type("auth-password", "12345678");
    fireEvent.click(screen.getByTestId("auth-submit"));
    expect(screen.getByTestId("auth-error").dataset.code).toBe("username_invalid_characters");
    type("auth-username", "");
    fireEvent.click(screen.getByTestId("auth-submit"));
    expect(screen.getByTestId("auth-error").textContent).toBe("The password cannot be digits only.");
    type("auth-password", "");
    fireEvent.click(screen.getByTestId("auth-submit"));
    await settle();
    expect(double.callsOf("auth_register_email")).toEqual([{ args: { email: "a@b.cn", code: "123456", language: "en-US" } }]);
    // signed in: the panel shows the masked account
    expect(screen.getByTestId("account-username").textContent).toContain("ga_abcd***h");
    expect(screen.getByTestId("account-set-password")).toBeTruthy();
  });

  it("words a refused sign-in by the screen's text, the common text, the developer message or the code", async () => {
    const answers = [
      { code: "invalid_credentials", status: 401, traceId: null, developerMessage: "bad" },
      { code: "rate_limited", status: 429, traceId: null, developerMessage: "slow" },
      { code: "odd_failure", status: 400, traceId: null, developerMessage: "Odd thing." },
      { code: "odd_failure", status: 400, traceId: null, developerMessage: "" },
      { status: 500 },
    ];
    let next = 0;
    await openAccount({ auth_login_username: () => Promise.reject(answers[next++]) });
    fireEvent.click(screen.getByTestId("auth-method-username"));
    const shown = [];
    for (let i = 0; i < answers.length; i++) {
      fireEvent.click(screen.getByTestId("auth-submit"));
      await settle();
      shown.push(screen.getByTestId("auth-error").textContent);
    }
    expect(shown).toEqual([
      "The user name or password is wrong.",
      "Too many attempts. Wait a moment and try again.",
      "Odd thing.",
      "Something went wrong (odd_failure).",
      "Unknown error.",
    ]);
  });

  const offline = { code: "network_error", status: null, traceId: null, developerMessage: "could not connect" };
  it.each([
    {
      what: "with the identity that remains",
      error: { ...offline, details: { identity: { ...anonymous, identityType: "none", subjectId: null } } },
      signedOut: true,
    },
    { what: "without an identity", error: offline, signedOut: false },
  ])("shows a failed sign-out $what", async ({ error, signedOut }) => {
    await openAccount({
      session_ensure: () => signedIn({ email: "abc@example.com", hasPassword: true }),
      auth_logout: () => Promise.reject(error),
    });
    fireEvent.click(screen.getByTestId("account-sign-out"));
    await settle();
    // Signed out here, the account is no longer shown; else it stays. The failure shows either way.
    expect(screen.queryByTestId("account-email") === null).toBe(signedOut);
    expect(screen.queryByTestId("signin-screen") !== null).toBe(signedOut);
    expect(screen.getByTestId("sign-out-failed").textContent).toContain("Sign-out did not finish.");
    expect(screen.getByTestId("auth-error").getAttribute("data-code")).toBe("network_error");
  });

  it("warns above the sign-in screen after the session was taken over elsewhere", async () => {
    const { double } = await openAccount({ session_ensure: () => signedIn({ email: "abc@example.com", hasPassword: true }) });
    expect(screen.getByTestId("account-email").textContent).toContain("********ple.com");
    double.commands.set("session_ensure", () => anonymous);
    act(() => double.fire("vokta://session", { type: "desktopSessionReplaced" }));
    await settle();
    expect(screen.getByTestId("auth-replaced")).toBeTruthy();
    expect(screen.getByTestId("signin-screen")).toBeTruthy();
  });
});
