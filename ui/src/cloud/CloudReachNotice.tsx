// Whether the cloud lists can be shown: waiting for a slow service, or the service out of reach
// (local profile files still work then); nothing once the lists have answered.
import { useCallback, useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { useProfiles, useSession } from "./CloudProvider";
import { readError } from "../base/errors";
import type { ProfileState } from "./profileStore";
import type { SessionState } from "./sessionStore";
import { Notice, noticeOfError } from "./Notice";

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

// `list`: the notice of one list on a page or in a dialog, which names only that list.
export function CloudReachNotice({ reach, list = false }: { reach: CloudReach; list?: boolean }) {
  const { t } = useTranslation("library");
  const testId = list ? "cloud-list-reach" : "cloud-reach";
  if (reach === "waiting") {
    return (
      <div className="vt-hint" role="status" data-testid={testId} data-reach="waiting">
        {t("reach.waiting")}
      </div>
    );
  }
  if (reach !== "unreachable") return null;
  if (list)
    return (
      <div className="vt-hint vt-err" role="status" data-testid={testId} data-reach="unreachable">
        {t("reach.listUnreachable")}
      </div>
    );
  return (
    <div className="vt-hint" role="status" data-testid={testId} data-reach="unreachable">
      <div className="vt-err">{t("reach.unreachable")}</div>
      <div>{t("reach.localStillWork")}</div>
    </div>
  );
}

// A list the page fetches from the cloud itself: its entries (none until it answers) and how
// its last fetch went.
export interface CloudList<T> {
  entries: T[];
  status: "loading" | "ready" | "error";
  errorCode: string | null;
}

// Fetches with `load` (a stable function) at first, whenever `reloadKey` changes and on `reload`.
export function useCloudList<T>(load: () => Promise<T[]>, reloadKey: unknown = null) {
  const [list, setList] = useState<CloudList<T>>({ entries: [], status: "loading", errorCode: null });
  const [loads, setLoads] = useState(0);
  useEffect(() => {
    let live = true;
    load().then(
      (entries) => live && setList({ entries, status: "ready", errorCode: null }),
      (error) => live && setList((now) => ({ ...now, status: "error", errorCode: readError(error).code })),
    );
    return () => {
      live = false;
    };
  }, [load, reloadKey, loads]);
  const reload = useCallback(() => setLoads((n) => n + 1), []);
  const setEntries = useCallback((change: (entries: T[]) => T[]) => setList((now) => ({ ...now, entries: change(now.entries) })), []);
  return { ...list, reload, setEntries };
}

// A list that has not answered waits, unless there is no session to ask with; one the network
// refused could not reach the service either.
export function listReachOf(session: Pick<SessionState, "status">, list: Pick<CloudList<unknown>, "status" | "errorCode">): CloudReach {
  if (list.status === "ready") return null;
  if (session.status === "error" || list.errorCode === "network_error") return "unreachable";
  return list.status === "loading" ? "waiting" : null;
}

// What stands for a list's entries when it has none to show: waiting, out of reach, its
// failure, or `empty` once it answered with nothing.
export function CloudListState({ list, empty }: { list: Pick<CloudList<unknown>, "entries" | "status" | "errorCode">; empty: string }) {
  const session = useSession();
  const reach = listReachOf(session, list);
  if (list.entries.length > 0) return null;
  if (reach !== null) return <CloudReachNotice reach={reach} list />;
  if (list.status === "error") return <Notice notice={noticeOfError(list.errorCode ?? "unknown")} />;
  return <div className="vt-hint">{empty}</div>;
}
