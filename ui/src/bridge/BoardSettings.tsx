// The two settings the bridge keeps itself: the USB name the phone sees and the profile (Android
// or iPhone and iPad). Read when the board is known; a change re-probes the board, which drops
// off the phone's bus and comes back under the new setting.
import { useCallback, useEffect, useRef, useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { invoke } from "../ipc/bridge";
import type { Esp32Probe } from "../base/connectionStore";
import { Button } from "../ui/primitives";
import { useConnectionControl } from "./autoSelectConnection";
import { failureSentence } from "./bridgeTexts";
import { readError } from "../base/errors";

interface BridgeName {
  mfr: string;
  prod: string;
}

type Profile = "android" | "ios";

interface ChangeFailure {
  code?: string;
  sessionWasRunning?: boolean;
  actualName?: BridgeName | null;
  actualBoardId?: string | null;
}

// What the last change said, in sentences.
interface Outcome {
  ok: boolean;
  lines: string[];
}

function nameOf(value: unknown): BridgeName | null {
  const name = value as Partial<BridgeName> | null;
  return name && typeof name.mfr === "string" && typeof name.prod === "string" ? { mfr: name.mfr, prod: name.prod } : null;
}

const profileOf = (value: unknown): Profile | null => (value === "ios" || value === "android" ? value : null);

export function BoardSettings({ port, probe }: { port: string; probe: Esp32Probe | null }) {
  const { t } = useTranslation("bridge");
  const control = useConnectionControl();
  const [name, setName] = useState<BridgeName | null>(probe?.fwName ?? null);
  const [draft, setDraft] = useState<BridgeName>(probe?.fwName ?? { mfr: "", prod: "" });
  const [profile, setProfile] = useState<Profile | null>(profileOf(probe?.profile));
  const [working, setWorking] = useState<"name" | "profile" | null>(null);
  const [outcome, setOutcome] = useState<{ of: "name" | "profile"; said: Outcome } | null>(null);
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const boardKey = `${port}|${probe?.boardId ?? ""}|${probe?.status ?? ""}`;
  const read = useCallback(async () => {
    const [readName, readProfile] = await Promise.all([
      invoke<unknown>("esp32_get_name", { port }).then(nameOf, () => null),
      invoke<unknown>("esp32_get_profile", { port }).then(profileOf, () => null),
    ]);
    if (!alive.current) return;
    if (readName) {
      setName(readName);
      setDraft(readName);
    }
    if (readProfile) setProfile(readProfile);
  }, [port]);
  const answered = probe?.status === "ready";
  // read again when the board or its answer changes
  useEffect(() => {
    if (answered) void read();
  }, [boardKey, answered, read]);

  const change = async (of: "name" | "profile", command: string, args: Record<string, unknown>, done: (answer: unknown) => string) => {
    setWorking(of);
    setOutcome(null);
    let said: Outcome;
    try {
      const answer = (await invoke<{ sessionWasRunning?: boolean }>(command, { port, ...args })) ?? {};
      said = { ok: true, lines: [done(answer), ...(answer.sessionWasRunning ? [t("change.sessionStopped")] : [])] };
    } catch (error) {
      const failure = (typeof error === "object" && error !== null ? error : {}) as ChangeFailure;
      const actual = nameOf(failure.actualName);
      said = {
        ok: false,
        lines: [
          failureSentence(t, "change", readError(error).code),
          ...(actual ? [t("change.observedName", { mfr: actual.mfr, prod: actual.prod })] : []),
          ...(failure.actualBoardId ? [t("change.observedBoard", { board: failure.actualBoardId })] : []),
          ...(failure.sessionWasRunning ? [t("change.sessionStopped")] : []),
        ],
      };
    }
    if (!alive.current) return;
    setWorking(null);
    setOutcome({ of, said });
    control.reprobe();
    void read();
  };

  const saveName = (event: FormEvent) => {
    event.preventDefault();
    const wanted = { mfr: draft.mfr.trim(), prod: draft.prod.trim() };
    void change("name", "esp32_set_name", wanted, () => {
      setName(wanted);
      return t("name.saved", { mfr: wanted.mfr, prod: wanted.prod });
    });
  };
  const switchProfile = (wanted: Profile) =>
    void change("profile", "esp32_set_profile", { profile: wanted }, () => {
      setProfile(wanted);
      return t("profile.saved", { profile: t(`profile.${wanted}`) });
    });

  const said = (of: "name" | "profile") =>
    outcome?.of === of ? (
      <div className={outcome.said.ok ? "vt-ok" : "vt-err"} data-testid={`bridge-${of}-result`} data-ok={String(outcome.said.ok)}>
        {outcome.said.lines.map((line) => (
          <p key={line}>{line}</p>
        ))}
      </div>
    ) : null;

  return (
    <div className="vt-bridge-board">
      <form className="vt-bridge-part" onSubmit={saveName}>
        <div className="vt-bridge-row">
          <span className="vt-bridge-label">{t("name.label")}</span>
          <span data-testid="bridge-name">{name ? `${name.mfr} ${name.prod}`.trim() : t("name.unknown")}</span>
        </div>
        <div className="vt-bridge-row">
          <label className="vt-bridge-field">
            {t("name.mfr")}
            <input
              data-testid="bridge-name-mfr"
              value={draft.mfr}
              maxLength={64}
              onChange={(e) => setDraft({ ...draft, mfr: e.target.value })}
            />
          </label>
          <label className="vt-bridge-field">
            {t("name.prod")}
            <input
              data-testid="bridge-name-prod"
              value={draft.prod}
              maxLength={64}
              onChange={(e) => setDraft({ ...draft, prod: e.target.value })}
            />
          </label>
          <Button type="submit" data-testid="bridge-name-save" disabled={working !== null}>
            {working === "name" ? t("name.saving") : t("name.save")}
          </Button>
        </div>
        {said("name")}
      </form>
      <div className="vt-bridge-part">
        <div className="vt-bridge-row">
          <span className="vt-bridge-label">{t("profile.label")}</span>
          <span data-testid="bridge-profile" data-profile={profile ?? ""}>
            {profile ? t(`profile.${profile}`) : t("profile.unknown")}
          </span>
          {(["android", "ios"] as const).map((choice) => (
            <Button
              key={choice}
              data-testid={`bridge-profile-${choice}`}
              active={profile === choice}
              aria-pressed={profile === choice}
              disabled={working !== null || profile === choice}
              onClick={() => switchProfile(choice)}
            >
              {t(`profile.${choice}`)}
            </Button>
          ))}
          {working === "profile" ? <span className="vt-hint">{t("profile.saving")}</span> : null}
        </div>
        {said("profile")}
      </div>
    </div>
  );
}
