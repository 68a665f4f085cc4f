// The "Bridge target platform" card: the profile the bridge presents to the phone (Android, or
// iPhone and iPad), changing it, and the engine's count of touches dropped for want of a finger.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { invoke } from "../ipc/bridge";
import { Button } from "../ui/primitives";
import { BridgeBoardCard } from "./BridgeBoardCard";
import { noteBridgeProfile, readFailureText } from "./bridgeBoard";
import { ChangeOutcomeLines } from "./ChangeOutcomeLines";
import { useBridgeChange } from "./useBridgeChange";
import { useMounted } from "./useMounted";

const kProfiles = ["android", "ios"] as const;
type Profile = (typeof kProfiles)[number];

type Reading = { kind: "reading" } | { kind: "read"; profile: Profile | null } | { kind: "failed"; text: string };

function readProfile(answer: unknown): Profile | null {
  return answer === "android" || answer === "ios" ? answer : null;
}

function FingerDrops() {
  const { t } = useTranslation("diagnostics");
  const [drops, setDrops] = useState<number | null>(null);
  const mounted = useMounted();
  useEffect(() => {
    invoke<number>("runtime_engine_finger_drops").then(
      (count) => mounted.current && setDrops(typeof count === "number" ? count : null),
      () => {},
    );
  }, [mounted]);
  return (
    <div className="vt-hint" data-testid="bridge-finger-drops">
      {t("bridgeProfile.fingerDrops", { count: drops ?? "—" })}
    </div>
  );
}

function ProfileControls({ port }: { port: string }) {
  const { t } = useTranslation("diagnostics");
  const [reading, setReading] = useState<Reading>({ kind: "reading" });
  const change = useBridgeChange();
  const mounted = useMounted();

  useEffect(() => {
    invoke<unknown>("esp32_get_profile", { port }).then(
      (answer) => {
        if (!mounted.current) return;
        const profile = readProfile(answer);
        setReading({ kind: "read", profile });
        if (profile !== null) noteBridgeProfile(port, profile);
      },
      (error) => mounted.current && setReading({ kind: "failed", text: readFailureText(error) }),
    );
  }, [port, mounted]);

  const choose = async (profile: Profile) => {
    if (await change.run("esp32_set_profile", { port, profile }, t(`bridgeProfile.profiles.${profile}`))) {
      noteBridgeProfile(port, profile);
      if (mounted.current) setReading({ kind: "read", profile });
    }
  };

  const current = reading.kind === "read" ? reading.profile : null;
  return (
    <>
      <div className="vt-hint" data-testid="bridge-profile-current" data-profile={current ?? "none"}>
        {reading.kind === "reading"
          ? t("bridge.reading")
          : reading.kind === "failed"
            ? t("bridgeProfile.readFailed", { error: reading.text })
            : current === null
              ? t("bridgeProfile.unreported")
              : t("bridgeProfile.current", { profile: t(`bridgeProfile.profiles.${current}`) })}
      </div>
      <div className="vt-dialog-actions">
        {kProfiles.map((profile) => (
          <Button
            key={profile}
            active={profile === current}
            data-testid={`bridge-profile-${profile}`}
            aria-pressed={profile === current}
            disabled={change.busy || profile === current}
            onClick={() => void choose(profile)}
          >
            {t(`bridgeProfile.profiles.${profile}`)}
          </Button>
        ))}
      </div>
      {change.busy ? <div className="vt-hint" data-testid="bridge-profile-busy">{t("bridge.restarting")}</div> : null}
      <ChangeOutcomeLines outcome={change.outcome} testId="bridge-profile-outcome" />
    </>
  );
}

export function BridgeProfileCard() {
  return (
    <BridgeBoardCard testId="diag-card-6" texts="bridgeProfile" noneTestId="bridge-profile-none" after={<FingerDrops />}>
      {(port) => <ProfileControls key={port} port={port} />}
    </BridgeBoardCard>
  );
}
