// Driver maintenance at the foot of the USB devices page: restore any recovery point, and remove
// the product's temporary drivers from the driver store after a confirmation.
import { useCallback, useEffect, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { invoke } from "../ipc/bridge";
import { useDeviceRefresh, useDevices } from "../providers";
import { Modal } from "../ui/Modal";
import { Button, StatusDot } from "../ui/primitives";
import { listRecoveryPoints, listTempDrivers, restoreElevated } from "./driverCalls";
import { phoneNameFor } from "./driverRules";
import type { HelperEnvelope, ListState, RecoveryPointEntry, TempDriverEntry } from "./driverTypes";
import { codeText, localTime } from "./texts";

type Notice = { kind: "ok"; text: string } | { kind: "error"; text: string } | null;

function toggled(set: ReadonlySet<string>, name: string): ReadonlySet<string> {
  const next = new Set(set);
  if (next.has(name)) next.delete(name);
  else next.add(name);
  return next;
}

// A section's title with its refresh button and description.
function PartHead({ part, onRefresh }: { part: "recovery" | "cleanup"; onRefresh: () => void }) {
  const { t } = useTranslation("diagnostics");
  return (
    <>
      <div className="vt-driver-heading">
        <h3 className="vt-section-title">{t(`${part}.title`)}</h3>
        <Button data-testid={`${part}-refresh`} onClick={onRefresh}>
          {t("refresh")}
        </Button>
      </div>
      <p className="vt-hint">{t(`${part}.description`)}</p>
    </>
  );
}

function ListBody<T>({ state, empty, children }: { state: ListState<T>; empty: string; children: (items: T[]) => ReactNode }) {
  const { t } = useTranslation("diagnostics");
  if (state.kind === "loading") return <p className="vt-hint">{t("loading")}</p>;
  if (state.kind === "error") {
    return (
      <p className="vt-err" role="alert" data-testid="maintenance-list-error">
        {codeText(t, "diagnostics", "errors", state.code)}
      </p>
    );
  }
  if (state.items.length === 0) return <p className="vt-hint">{empty}</p>;
  return <>{children(state.items)}</>;
}

function RecoverySection() {
  const { t } = useTranslation("diagnostics");
  const { phones } = useDevices();
  const refreshDevices = useDeviceRefresh();
  const [points, setPoints] = useState<ListState<RecoveryPointEntry>>({ kind: "loading" });
  const [restoring, setRestoring] = useState<string | null>(null);
  const [notice, setNotice] = useState<Notice>(null);

  const load = useCallback(async () => {
    setPoints({ kind: "loading" });
    setPoints(await listRecoveryPoints());
  }, []);
  useEffect(() => {
    void load();
  }, [load]);

  const restore = async (point: RecoveryPointEntry) => {
    if (!point.has_change) return;
    setRestoring(point.state_file);
    setNotice(null);
    let answer: HelperEnvelope | null;
    try {
      answer = await restoreElevated(point.state_file);
    } catch {
      answer = null;
    }
    setRestoring(null);
    if (answer?.ok) {
      setNotice({ kind: "ok", text: t("recovery.restored") });
      refreshDevices();
      void load();
    } else {
      const code = answer?.error?.code ?? "";
      setNotice({ kind: "error", text: codeText(t, "diagnostics", "errors", code, "errors.driver_restore_failed") });
    }
  };

  return (
    <section className="vt-maintenance-part" data-testid="maintenance-recovery">
      <PartHead part="recovery" onRefresh={() => void load()} />
      {notice ? (
        <p className={notice.kind === "ok" ? "vt-ok" : "vt-err"} role="status" data-testid="recovery-notice">
          {notice.text}
        </p>
      ) : null}
      <ListBody state={points} empty={t("recovery.empty")}>
        {(items) => (
          <ul className="vt-list">
            {items.map((point) => {
              const id = point.hardware_id || point.instance_id;
              const name = point.device_name || phoneNameFor(id, phones) || id;
              return (
                <li key={point.state_file} className="vt-list-row vt-point" data-testid="recovery-point">
                  <StatusDot color={point.has_change ? "--warn" : "--ink-3"} />
                  <div className="vt-point-main">
                    <div className="vt-toolbar">
                      <strong data-testid="recovery-point-name">{name}</strong>
                      <span className={point.has_change ? "vt-badge vt-badge-warn" : "vt-badge vt-badge-muted"} data-testid="recovery-point-badge">
                        {point.has_change ? t("recovery.activeChange") : t("recovery.noChange")}
                      </span>
                    </div>
                    <div className="vt-hint vt-mono vt-selectable">{id}</div>
                    <div className="vt-hint">
                      {t("recovery.originalDriver")}: {point.original_service ?? t("dash")} · {t("recovery.originalInf")}: {point.original_inf ?? t("dash")}
                    </div>
                    {point.saved_at ? <div className="vt-hint">{t("recovery.saved", { when: localTime(point.saved_at) })}</div> : null}
                  </div>
                  <Button
                    kind={point.has_change ? "primary" : "plain"}
                    data-testid="recovery-point-restore"
                    disabled={!point.has_change || restoring !== null}
                    onClick={() => void restore(point)}
                  >
                    {restoring === point.state_file ? t("recovery.restoring") : t("recovery.restore")}
                  </Button>
                </li>
              );
            })}
          </ul>
        )}
      </ListBody>
    </section>
  );
}

function CleanupDialog({
  drivers,
  phones,
  onClose,
  onRemoved,
}: {
  drivers: TempDriverEntry[];
  phones: { vid: number; pid: number; name: string }[];
  onClose: () => void;
  onRemoved: (text: string) => void;
}) {
  const { t } = useTranslation("diagnostics");
  const [checked, setChecked] = useState<ReadonlySet<string>>(() => new Set(drivers.map((d) => d.published_name)));
  const [running, setRunning] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);

  const toggle = (name: string) => setChecked((old) => toggled(old, name));

  const remove = async () => {
    setRunning(true);
    setFailure(null);
    const oemInf = drivers.map((d) => d.published_name).filter((name) => checked.has(name));
    let answer: HelperEnvelope<{ removed?: unknown[]; skipped?: unknown[] }> | null;
    try {
      answer = await invoke("driver_cleanup_temp_drivers", { args: { oemInf } });
    } catch {
      answer = null;
    }
    setRunning(false);
    if (answer?.ok) {
      const removed = Array.isArray(answer.data?.removed) ? answer.data.removed.length : 0;
      const skipped = Array.isArray(answer.data?.skipped) ? answer.data.skipped.length : 0;
      onRemoved(t("cleanup.result", { removed, skipped }));
      return;
    }
    setFailure(codeText(t, "diagnostics", "errors", answer?.error?.code ?? "", "errors.driver_cleanup_failed"));
  };

  const close = () => {
    if (!running) onClose();
  };
  return (
    <Modal open title={t("cleanup.confirm.title")} onClose={close} dismissible={!running} testId="cleanup-dialog">
      <p>{t("cleanup.confirm.intro", { count: drivers.length })}</p>
      <ul className="vt-list">
        {drivers.map((d) => (
          <li key={d.published_name} className="vt-list-row">
            <label className="vt-check">
              <input
                type="checkbox"
                checked={checked.has(d.published_name)}
                disabled={running}
                data-testid="cleanup-confirm-check"
                data-name={d.published_name}
                onChange={() => toggle(d.published_name)}
              />
              <span className="vt-mono">{d.published_name}</span>
              <span className="vt-hint">{phoneNameFor(d.original_name, phones) ?? d.original_name ?? ""}</span>
            </label>
          </li>
        ))}
      </ul>
      <p className="vt-hint">{t("cleanup.confirm.safety")}</p>
      <p className="vt-hint">{t("cleanup.confirm.elevation")}</p>
      {failure ? (
        <p className="vt-err" role="alert" data-testid="cleanup-error">
          {failure}
        </p>
      ) : null}
      <div className="vt-dialog-actions">
        <Button data-testid="cleanup-cancel" disabled={running} onClick={close}>
          {t("cleanup.confirm.cancel")}
        </Button>
        <Button kind="danger" data-testid="cleanup-delete" disabled={running || checked.size === 0} onClick={() => void remove()}>
          {running ? t("cleanup.confirm.removing") : t("cleanup.confirm.delete", { count: checked.size })}
        </Button>
      </div>
    </Modal>
  );
}

function CleanupSection() {
  const { t } = useTranslation("diagnostics");
  const { phones } = useDevices();
  const [drivers, setDrivers] = useState<ListState<TempDriverEntry>>({ kind: "loading" });
  const [selection, setSelection] = useState<ReadonlySet<string>>(new Set());
  const [dialog, setDialog] = useState<TempDriverEntry[] | null>(null);
  const [result, setResult] = useState<string | null>(null);

  const load = useCallback(async () => {
    setDrivers({ kind: "loading" });
    setSelection(new Set());
    setDrivers(await listTempDrivers());
  }, []);
  useEffect(() => {
    void load();
  }, [load]);

  const listed = drivers.kind === "ok" ? drivers.items : [];
  const toggle = (name: string) => setSelection((old) => toggled(old, name));

  return (
    <section className="vt-maintenance-part" data-testid="maintenance-cleanup">
      <PartHead part="cleanup" onRefresh={() => void load()} />
      {result ? (
        <p className="vt-ok" role="status" data-testid="cleanup-result">
          {result}
        </p>
      ) : null}
      <ListBody state={drivers} empty={t("cleanup.empty")}>
        {(items) => (
          <ul className="vt-list">
            {items.map((d) => {
              const phoneName = phoneNameFor(d.original_name, phones);
              return (
                <li key={d.published_name} className="vt-list-row" data-testid="temp-driver">
                  <label className="vt-check">
                    <input
                      type="checkbox"
                      checked={selection.has(d.published_name)}
                      data-testid="temp-driver-check"
                      onChange={() => toggle(d.published_name)}
                    />
                    <span>
                      {phoneName ? <strong>{phoneName} · </strong> : null}
                      <span className="vt-mono">{d.published_name}</span>
                      <span className="vt-hint">
                        {" "}
                        {t("cleanup.entryMeta", {
                          provider: d.provider_name ?? t("dash"),
                          version: d.driver_version ?? t("dash"),
                        })}
                      </span>
                      <span className="vt-hint vt-mono"> {d.original_name ?? ""}</span>
                    </span>
                  </label>
                </li>
              );
            })}
          </ul>
        )}
      </ListBody>
      <p className="vt-hint">{t("cleanup.safetyNote")}</p>
      <div className="vt-toolbar">
        <Button
          data-testid="cleanup-selected"
          disabled={selection.size === 0 || dialog !== null}
          onClick={() => setDialog(listed.filter((d) => selection.has(d.published_name)))}
        >
          {t("cleanup.cleanSelected", { count: selection.size })}
        </Button>
        <Button kind="danger" data-testid="cleanup-all" disabled={dialog !== null} onClick={() => setDialog(listed)}>
          {t("cleanup.uninstallAll")}
        </Button>
      </div>
      {dialog ? (
        <CleanupDialog
          drivers={dialog}
          phones={phones}
          onClose={() => setDialog(null)}
          onRemoved={(text) => {
            setDialog(null);
            setResult(text);
            void load();
          }}
        />
      ) : null}
    </section>
  );
}

export function DriverMaintenance() {
  const { t } = useTranslation("diagnostics");
  const [open, setOpen] = useState(false);
  return (
    <section className="vt-maintenance" data-testid="driver-maintenance">
      <button type="button" className="vt-maintenance-toggle" aria-expanded={open} data-testid="maintenance-toggle" onClick={() => setOpen(!open)}>
        <span className="vt-section-title">
          {open ? "▾" : "▸"} {t("maintenance.title")}
        </span>
        <span className="vt-hint">{t("maintenance.summary")}</span>
      </button>
      {open ? (
        <>
          <RecoverySection />
          <CleanupSection />
        </>
      ) : null}
    </section>
  );
}
