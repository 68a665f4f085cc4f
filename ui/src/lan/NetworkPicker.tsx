// The local network the desktop advertises to phones, with a list to switch to another one. It
// is hosted by the LAN connectivity view, which passes `onSelected` to refresh its firewall report.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../ui/primitives";
import { kindKey, knownProfiles, networkLabel, selectedCandidate, type LanCandidate, type LanSelectionView } from "./lanNetworkRules";
import { lanNetworkStore, useLanNetwork, type LanNetworkStore } from "./lanNetworkStore";

export interface NetworkPickerProps {
  store?: LanNetworkStore;
  // After a switch, with the desktop's new view.
  onSelected?: (view: LanSelectionView) => void;
}

export function NetworkPicker({ store = lanNetworkStore, onSelected }: NetworkPickerProps) {
  const { t } = useTranslation("lan");
  const { view, busy, failure } = useLanNetwork(store);
  const [listOpen, setListOpen] = useState(false);

  useEffect(() => {
    if (store.getState().view === null) void store.refresh();
  }, [store]);

  const profilesText = (c: LanCandidate) =>
    knownProfiles(c.profiles)
      .map((p) => t(`profiles.${p}`))
      .join(" + ");
  const selected = selectedCandidate(view);
  const confirm = view?.requiresConfirmation === true && selected !== null;
  const open = (listOpen || confirm) && (view?.candidates.length ?? 0) > 0;

  const choose = async (interfaceId: string) => {
    const next = await store.select(interfaceId);
    if (next) {
      setListOpen(false);
      onSelected?.(next);
    }
  };

  let summary: string;
  if (selected) {
    const fields = { network: networkLabel(selected), kind: t(`kinds.${kindKey(selected.kind)}`), ip: selected.ipv4 };
    const profile = profilesText(selected);
    summary = profile ? t("network", { ...fields, profile }) : t("networkNoProfile", fields);
  } else {
    summary = t("none");
  }

  return (
    <div className="vt-framed" data-testid="lan-picker" data-confirm={confirm ? "true" : "false"} style={confirm ? { borderColor: "var(--warn)" } : undefined}>
      <div className="vt-row">
        <span data-testid="lan-picker-summary" className={selected ? undefined : "vt-err"}>
          {summary}
        </span>
        {view && view.candidates.length > 1 ? (
          <Button data-testid="lan-picker-switch" disabled={busy} onClick={() => setListOpen((o) => !o)}>
            {t("switch")}
          </Button>
        ) : null}
      </div>
      {confirm ? (
        <div className="vt-hint" data-testid="lan-picker-confirm" style={{ color: "var(--warn)" }}>
          {t("confirm")}
        </div>
      ) : null}
      {failure ? (
        <div className="vt-hint vt-err" role="alert" data-testid="lan-picker-failure">
          {t("failed", { code: failure })}
        </div>
      ) : null}
      {open && view ? (
        <ul className="vt-list" data-testid="lan-picker-list">
          {view.candidates.map((c) => {
            const current = c.interfaceId === view.selectedInterfaceId;
            const profile = profilesText(c);
            return (
              <li key={c.interfaceId}>
                <button
                  type="button"
                  className="vt-button vt-button-plain"
                  data-testid="lan-picker-row"
                  data-interface={c.interfaceId}
                  disabled={current || busy}
                  onClick={() => void choose(c.interfaceId)}
                >
                  <span>
                    {networkLabel(c)}
                    {c.recommended ? ` · ${t("recommended")}` : ""}
                  </span>
                  <span className="vt-hint">{[c.name, c.ipv4, profile].filter((s) => s !== "").join(" · ")}</span>
                </button>
              </li>
            );
          })}
        </ul>
      ) : null}
    </div>
  );
}
