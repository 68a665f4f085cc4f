// The "Bridge target platform" card: the profile the bridge presents to the phone (Android, or
// iPhone and iPad), changing it, and the engine's count of touches dropped for want of a finger.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { invoke } from "../ipc/bridge";
import { ProfileChoice, useSettingReading, type Profile } from "../bridge";
import { noteBridgeProfile } from "../bridge";
import { BridgeChangeCard, type ChangeControlsProps } from "./ChangeOutcomeLines";
import { useMounted } from "./useMounted";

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

function ProfileControls({ port, change }: ChangeControlsProps) {
  const { t } = useTranslation("diagnostics");
  const { reading, know } = useSettingReading(port, "profile", (profile) => noteBridgeProfile(port, profile));

  const choose = async (profile: Profile) => {
    if ((await change.switchProfile(port, profile)) === null) return;
    noteBridgeProfile(port, profile);
    know(profile);
  };

  const current = reading.kind === "read" ? reading.value : null;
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
        <ProfileChoice current={current} busy={change.busy} onChoose={(profile) => void choose(profile)} />
      </div>
    </>
  );
}

export function BridgeProfileCard() {
  return <BridgeChangeCard of="profile" testId="diag-card-6" Controls={ProfileControls} after={<FingerDrops />} />;
}
