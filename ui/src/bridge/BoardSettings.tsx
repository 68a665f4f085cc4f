// The two settings the bridge keeps itself: the USB name the phone sees and the profile (Android
// or iPhone and iPad). Read when the board is known; a change re-probes the board, which drops
// off the phone's bus and comes back under the new setting.
import { useCallback, useEffect, useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import type { Esp32Probe } from "../base/connectionStore";
import { Button } from "../ui/primitives";
import { useConnectionControl } from "./autoSelectConnection";
import { readProfile, readSetting, type BridgeName, type Profile, type Setting } from "./boardChange";
import { ProfileChoice } from "./ProfileChoice";
import { useBoardChange, useOutcomeSentences, useShown } from "./useBoardChange";

export function BoardSettings({ port, probe }: { port: string; probe: Esp32Probe | null }) {
  const { t } = useTranslation("bridge");
  const control = useConnectionControl();
  const [name, setName] = useState<BridgeName | null>(probe?.fwName ?? null);
  const [draft, setDraft] = useState<BridgeName>(probe?.fwName ?? { mfr: "", prod: "" });
  const [profile, setProfile] = useState<Profile | null>(readProfile(probe?.profile));
  const change = useBoardChange();
  const sentences = useOutcomeSentences(change.outcome);
  const shown = useShown();

  const boardKey = `${port}|${probe?.boardId ?? ""}|${probe?.status ?? ""}`;
  const read = useCallback(async () => {
    const [nowName, nowProfile] = await Promise.all([readSetting(port, "name").catch(() => null), readSetting(port, "profile").catch(() => null)]);
    if (!shown.current) return;
    if (nowName) {
      setName(nowName);
      setDraft(nowName);
    }
    if (nowProfile) setProfile(nowProfile);
  }, [port, shown]);
  const answered = probe?.status === "ready";
  // read again when the board or its answer changes
  useEffect(() => {
    if (answered) void read();
  }, [boardKey, answered, read]);

  // The board drops off the phone's bus and comes back with a change, taken or not.
  const probeAgain = () => {
    if (!shown.current) return;
    control.reprobe();
    void read();
  };
  const saveName = async (event: FormEvent) => {
    event.preventDefault();
    const saved = await change.rename(port, draft);
    if (saved) setName(saved);
    probeAgain();
  };
  const switchProfile = async (wanted: Profile) => {
    if (await change.switchProfile(port, wanted)) setProfile(wanted);
    probeAgain();
  };

  const said = (of: Setting) =>
    change.outcome?.of === of ? (
      <div className={change.outcome.ok ? "vt-ok" : "vt-err"} data-testid={`bridge-${of}-result`} data-ok={String(change.outcome.ok)}>
        {sentences.map((line, index) => (
          <p key={index}>{line}</p>
        ))}
      </div>
    ) : null;

  return (
    <div className="vt-bridge-board">
      <form className="vt-bridge-part" onSubmit={(event) => void saveName(event)}>
        <div className="vt-bridge-row">
          <span className="vt-bridge-label">{t("name.label")}</span>
          <span data-testid="bridge-name">{name ? `${name.mfr} ${name.prod}`.trim() : t("name.unknown")}</span>
        </div>
        <div className="vt-bridge-row">
          {(["mfr", "prod"] as const).map((part) => (
            <label key={part} className="vt-bridge-field">
              {t(`name.${part}`)}
              <input data-testid={`bridge-name-${part}`} value={draft[part]} maxLength={64} onChange={(e) => setDraft({ ...draft, [part]: e.target.value })} />
            </label>
          ))}
          <Button type="submit" data-testid="bridge-name-save" disabled={change.busy}>
            {change.working === "name" ? t("name.saving") : t("name.save")}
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
          <ProfileChoice current={profile} busy={change.busy} onChoose={(choice) => void switchProfile(choice)} />
          {change.working === "profile" ? <span className="vt-hint">{t("profile.saving")}</span> : null}
        </div>
        {said("profile")}
      </div>
    </div>
  );
}
