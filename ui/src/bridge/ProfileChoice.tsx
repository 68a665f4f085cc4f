// The buttons that switch the bridge's profile: the one it runs is pressed and cannot be chosen
// again, and none can be chosen while a change runs.
import { useTranslation } from "react-i18next";
import { Button } from "../ui/primitives";
import { kProfiles, type Profile } from "./boardChange";

export function ProfileChoice({ current, busy, onChoose }: { current: Profile | null; busy: boolean; onChoose: (profile: Profile) => void }) {
  const { t } = useTranslation("bridge");
  return kProfiles.map((profile) => (
    <Button
      key={profile}
      data-testid={`bridge-profile-${profile}`}
      active={profile === current}
      aria-pressed={profile === current}
      disabled={busy || profile === current}
      onClick={() => onChoose(profile)}
    >
      {t(`profile.${profile}`)}
    </Button>
  ));
}
