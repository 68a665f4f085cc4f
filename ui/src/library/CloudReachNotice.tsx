// Whether the cloud lists can be shown: waiting for a slow service, or the service out of reach
// (local profile files still work then); nothing once the lists have answered.
import { useTranslation } from "react-i18next";
import { useProfiles, useSession } from "../cloud/CloudProvider";
import type { ProfileState } from "../cloud/profileStore";
import type { SessionState } from "../cloud/sessionStore";

export type CloudReach = "waiting" | "unreachable" | null;

export function cloudReachOf(session: Pick<SessionState, "status">, profiles: Pick<ProfileState, "status" | "errorCode">): CloudReach {
  if (session.status === "error") return "unreachable";
  if (profiles.status === "error" && profiles.errorCode === "network_error") return "unreachable";
  if (session.status === "loading" || profiles.status === "loading") return "waiting";
  return null;
}

export function useCloudReach(): CloudReach {
  const session = useSession();
  const profiles = useProfiles();
  return cloudReachOf(session, profiles);
}

export function CloudReachNotice({ reach }: { reach: CloudReach }) {
  const { t } = useTranslation("library");
  if (reach === "waiting") {
    return <div className="vt-hint" role="status" data-testid="cloud-reach" data-reach="waiting">{t("reach.waiting")}</div>;
  }
  if (reach !== "unreachable") return null;
  return (
    <div className="vt-hint" role="status" data-testid="cloud-reach" data-reach="unreachable">
      <div className="vt-err">{t("reach.unreachable")}</div>
      <div>{t("reach.localStillWork")}</div>
    </div>
  );
}
