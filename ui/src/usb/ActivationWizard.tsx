// The activation wizard: review the chosen USB function, resolve and show a verified package,
// bind it elevated, and on failure offer the restore, a retry and a log upload.
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { i18next } from "../i18n";
import { invoke } from "../ipc/bridge";
import type { PhoneInfo } from "../providers";
import { Modal } from "../ui/Modal";
import { Button } from "../ui/primitives";
import { restoreElevated } from "./driverCalls";
import { planLanguage, recoveryMetadata, rowHardwareId, rowLabel, uploadDescription, type RetryAction } from "./driverRules";
import type { BindData, CheckStatus, DeviceInterface, DriverInstallPlan, HelperEnvelope } from "./driverTypes";
import { PendingPackageForm } from "./PendingPackageForm";
import { codeText } from "./texts";
import { errorCodeOr } from "../base/errors";

export type WizardStep = "review" | "resolving" | "pending" | "plan" | "installing" | "success" | "restoring" | "restored" | "error";

// How long the wizard holds the installing step after a successful bind, so that the change
// reads as a step of its own.
export const kSuccessDelayMs = 800;

const kChecks = ["infSha256", "catSha256", "packageSha256", "hardwareIdMatch", "authenticode"] as const;
const kCheckMark: Record<CheckStatus, string> = { pass: "✓", fail: "✕", skipped: "–" };

type Upload = "offered" | "uploading" | "uploaded" | "failed" | "hidden";

export function ActivationWizard({
  phone,
  target,
  onClose,
  onChanged,
}: {
  phone: PhoneInfo;
  target: DeviceInterface;
  onClose: () => void;
  onChanged: () => void;
}) {
  const { t } = useTranslation("usb");
  const [step, setStep] = useState<WizardStep>("review");
  const [plan, setPlan] = useState<DriverInstallPlan | null>(null);
  const [pending, setPending] = useState<{ packageKey: string; requestId: string } | null>(null);
  const [bind, setBind] = useState<BindData | null>(null);
  const [code, setCode] = useState("");
  const [retry, setRetry] = useState<RetryAction>("resolve");
  const [stateFile, setStateFile] = useState<string | null>(null);
  const [upload, setUpload] = useState<Upload>("hidden");
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  const fail = (failure: string, action: RetryAction) => {
    if (!live.current) return;
    setCode(failure);
    setRetry(action);
    setUpload("offered");
    setStep("error");
  };

  const resolve = async () => {
    if (!target.dossier) {
      fail("driver_no_interface_target", "resolve");
      return;
    }
    setStep("resolving");
    try {
      const answer = await invoke<DriverInstallPlan>("driver_resolve_install_plan", {
        args: {
          dossier: target.dossier,
          instanceId: target.instance_id,
          currentInf: target.current_inf ?? null,
          language: planLanguage(i18next.language ?? "en"),
        },
      });
      if (!live.current) return;
      setPlan(answer);
      if (answer.source === "server_pending") {
        setPending({ packageKey: answer.packageKey, requestId: answer.requestId ?? "" });
        setStep("pending");
      } else {
        setStep("plan");
      }
    } catch (error) {
      const failure = errorCodeOr(error, "driver_plan_failed");
      fail(failure, "resolve");
    }
  };

  const install = async () => {
    if (!plan) return;
    if (!plan.ready) {
      fail(plan.verification?.failureReason || "driver_plan_not_ready", "resolve");
      return;
    }
    if (!plan.packageZipPath) {
      fail("driver_package_not_staged", "resolve");
      return;
    }
    setStep("installing");
    let answer: HelperEnvelope<BindData>;
    try {
      answer = await invoke<HelperEnvelope<BindData>>("driver_helper_bind", {
        args: {
          instanceId: plan.interface.instanceId,
          elevated: true,
          packageZipPath: plan.packageZipPath,
          // the elevated helper installs the package only while its bytes still match this hash
          packageSha256: plan.verification.observedPackageSha256 ?? null,
          recoveryMetadata: recoveryMetadata(plan, phone.name),
        },
      });
    } catch {
      fail("driver_bind_failed", "install");
      return;
    }
    if (!answer?.ok) {
      const statePath = answer?.error?.details?.state_path;
      if (typeof statePath === "string" && live.current) setStateFile(statePath);
      fail(answer?.error?.code || "driver_bind_failed", "install");
      return;
    }
    if (answer.data?.kind !== "bind") {
      fail("driver_bind_malformed", "install");
      return;
    }
    const result = answer.data;
    setBind(result);
    setStateFile(result.state_file);
    window.setTimeout(() => {
      if (!live.current) return;
      setStep("success");
      onChanged();
    }, kSuccessDelayMs);
  };

  const restore = async () => {
    if (!stateFile) return;
    setStep("restoring");
    try {
      const answer = await restoreElevated(stateFile);
      if (!answer?.ok) {
        fail(answer?.error?.code || "driver_restore_failed", "restore");
        return;
      }
    } catch {
      fail("driver_restore_failed", "restore");
      return;
    }
    if (!live.current) return;
    setStateFile(null);
    setStep("restored");
    onChanged();
  };

  const sendLogs = async () => {
    setUpload("uploading");
    const language = planLanguage(i18next.language ?? "en");
    const description = uploadDescription({ code, phase: retry, phoneName: phone.name, plan, target, stateFile });
    try {
      await invoke("feedback_upload_logs", {
        args: { language, description, title: `driver_activation_${code}`, tag: "DriverActivationError", priority: [] },
      });
      if (live.current) setUpload("uploaded");
    } catch {
      if (live.current) setUpload("failed");
    }
  };

  const busy = step === "resolving" || step === "installing" || step === "restoring";
  const already = target.safety_flags.already_winusb;
  const label = rowLabel(target);
  const functionText = label.kind === "function" ? label.text : (target.friendly_name ?? "");
  const close = () => {
    if (!busy) onClose();
  };

  const fact = (name: string, value: string | null | undefined, testId?: string) => (
    <>
      <dt>{name}</dt>
      <dd className="vt-selectable" data-testid={testId}>
        {value || "—"}
      </dd>
    </>
  );

  const content = () => {
    switch (step) {
      case "review":
        return (
          <>
            <p>{already ? t("wizard.review.introAlready") : t("wizard.review.intro")}</p>
            <dl className="vt-facts">
              {fact(t("wizard.review.hardwareId"), rowHardwareId(target))}
              {fact(t("wizard.review.function"), functionText)}
              {fact(t("wizard.review.currentDriver"), target.current_service || target.function_label || t("wizard.review.unknown"))}
              {!already ? fact(t("wizard.review.replaceWith"), t("wizard.review.vtDriver")) : null}
            </dl>
            <p className="vt-hint">{t("wizard.review.recoverable")}</p>
            <p className="vt-hint">{t("wizard.review.confirmNote")}</p>
          </>
        );
      case "resolving":
        return (
          <>
            <p data-testid="wizard-resolving">{t("wizard.resolving.title")}</p>
            <p className="vt-hint">{t("wizard.resolving.body")}</p>
          </>
        );
      case "pending":
        return pending ? <PendingPackageForm packageKey={pending.packageKey} requestId={pending.requestId} deviceLabel={phone.name} onClose={onClose} /> : null;
      case "plan":
        return plan ? <PlanView plan={plan} /> : null;
      case "installing":
        return (
          <>
            <p data-testid="wizard-installing">{t("wizard.installing.title")}</p>
            <p className="vt-hint">{t("wizard.installing.body")}</p>
          </>
        );
      case "success":
        return (
          <>
            <p className="vt-ok" data-testid="wizard-success">
              {t("wizard.success.title")}
            </p>
            <p className="vt-hint">{t("wizard.success.body")}</p>
            <dl className="vt-facts">
              {fact(t("wizard.success.stateFile"), bind?.state_file, "wizard-state-file")}
              {fact(t("wizard.success.installedInf"), bind?.installed_oem_inf)}
            </dl>
          </>
        );
      case "restoring":
        return <p data-testid="wizard-restoring">{t("wizard.restoring.title")}</p>;
      case "restored":
        return (
          <>
            <p className="vt-ok" data-testid="wizard-restored">
              {t("wizard.restored.title")}
            </p>
            <p className="vt-hint">{t("wizard.restored.body")}</p>
          </>
        );
      case "error":
        return (
          <>
            <p className="vt-err vt-selectable" role="alert" data-testid="wizard-error" data-code={code}>
              {codeText(t, "usb", "wizard.errors", code)}
            </p>
            {stateFile ? (
              <div className="vt-banner vt-banner-warn" data-testid="wizard-partial">
                <div className="vt-banner-title">{t("wizard.recover.partialTitle")}</div>
                <div className="vt-hint">{t("wizard.recover.partialBody")}</div>
              </div>
            ) : null}
            {upload === "uploaded" ? (
              <p className="vt-ok" data-testid="wizard-upload-done">
                {t("wizard.logUpload.uploaded")}
              </p>
            ) : null}
            {upload === "offered" || upload === "uploading" || upload === "failed" ? (
              <div className="vt-banner" data-testid="wizard-upload-offer">
                <div className="vt-hint">{t("wizard.logUpload.prompt")}</div>
                {upload === "failed" ? (
                  <div className="vt-err" data-testid="wizard-upload-failed">
                    {t("wizard.logUpload.failed")}
                  </div>
                ) : null}
                <div className="vt-toolbar">
                  <Button data-testid="wizard-upload" disabled={upload === "uploading"} onClick={() => void sendLogs()}>
                    {upload === "uploading" ? t("wizard.logUpload.uploading") : t("wizard.logUpload.upload")}
                  </Button>
                  <Button data-testid="wizard-upload-skip" onClick={() => setUpload("hidden")}>
                    {t("wizard.logUpload.notNow")}
                  </Button>
                </div>
              </div>
            ) : null}
          </>
        );
    }
  };

  const again = () => {
    if (retry === "install") void install();
    else if (retry === "restore") void restore();
    else void resolve();
  };

  const buttons = () => {
    if (busy) {
      return (
        <Button kind="primary" disabled data-testid="wizard-working">
          {t("wizard.working")}
        </Button>
      );
    }
    switch (step) {
      case "review":
        return (
          <>
            <Button data-testid="wizard-cancel" onClick={onClose}>
              {t("wizard.cancel")}
            </Button>
            <Button kind="primary" data-testid="wizard-continue" onClick={() => void resolve()}>
              {t("wizard.continue")}
            </Button>
          </>
        );
      case "plan":
        return (
          <>
            <Button data-testid="wizard-done" onClick={onClose}>
              {t("wizard.done")}
            </Button>
            <Button kind="primary" data-testid="wizard-install" disabled={!plan?.ready} onClick={() => void install()}>
              {t("wizard.plan.install")}
            </Button>
          </>
        );
      case "success":
      case "restored":
        return (
          <Button kind="primary" data-testid="wizard-done" onClick={onClose}>
            {t("wizard.done")}
          </Button>
        );
      case "error":
        return (
          <>
            <Button data-testid="wizard-cancel" onClick={onClose}>
              {t("wizard.cancel")}
            </Button>
            {stateFile ? (
              <Button kind="danger" data-testid="wizard-restore" onClick={() => void restore()}>
                {t("wizard.restore")}
              </Button>
            ) : null}
            <Button kind="primary" data-testid="wizard-retry" onClick={again}>
              {t("wizard.tryAgain")}
            </Button>
          </>
        );
      default:
        return null;
    }
  };

  return (
    <Modal open title={t("wizard.title", { name: phone.name })} onClose={close} dismissible={!busy} width={560} testId="activation-wizard">
      <div data-testid="wizard-step" data-step={step}>
        {content()}
      </div>
      {step !== "pending" ? <div className="vt-dialog-actions">{buttons()}</div> : null}
    </Modal>
  );
}

function PlanView({ plan }: { plan: DriverInstallPlan }) {
  const { t } = useTranslation("usb");
  const source = plan.source === "cache" || plan.source === "cloud" ? plan.source : null;
  const signature = plan.signatureStatus;
  const v = plan.verification;
  return (
    <div data-testid="wizard-plan">
      <div className="vt-toolbar">
        <span className="vt-badge vt-badge-muted" data-testid="plan-source">
          {source ? t(`wizard.plan.sources.${source}`) : plan.source}
        </span>
        <span className={plan.ready ? "vt-badge vt-badge-ok" : "vt-badge vt-badge-err"} data-testid="plan-ready">
          {plan.ready ? t("wizard.plan.ready") : t("wizard.plan.blocked")}
        </span>
      </div>
      {source ? <p className="vt-hint">{t(`wizard.plan.sourceExplain.${source}`)}</p> : null}
      <dl className="vt-facts vt-selectable">
        <dt>{t("wizard.plan.hardwareId")}</dt>
        <dd className="vt-mono">{plan.interface.hardwareId}</dd>
        <dt>{t("wizard.plan.packageKey")}</dt>
        <dd className="vt-mono" data-testid="plan-package-key">
          {plan.packageKey}
        </dd>
        <dt>{t("wizard.plan.signature")}</dt>
        <dd data-testid="plan-signature">
          {signature === undefined || signature === null
            ? "—"
            : ["valid", "ev_signed", "invalid", "unsigned"].includes(signature)
              ? t(`wizard.plan.signatureStatus.${signature}`)
              : signature}
        </dd>
      </dl>
      <ul className="vt-checks" data-testid="plan-checks">
        {kChecks.map((check) => {
          const status = v?.[check];
          const atInstall = check === "authenticode" && status === "skipped";
          return (
            <li key={check} data-testid={`plan-check-${check}`} data-status={status}>
              <span className={status === "pass" ? "vt-ok" : status === "fail" ? "vt-err" : "vt-hint"}>{kCheckMark[status as CheckStatus] ?? "?"}</span>{" "}
              {t(`wizard.plan.checks.${check}`)}
              {atInstall ? <span className="vt-hint"> · {t("wizard.plan.verifiedAtInstall")}</span> : null}
            </li>
          );
        })}
      </ul>
      {v?.failureReason ? (
        <p className="vt-err" data-testid="plan-failure">
          {codeText(t, "usb", "wizard.plan.failure", v.failureReason)}
        </p>
      ) : null}
      <dl className="vt-facts vt-selectable">
        <dt>{t("wizard.plan.originalDriver")}</dt>
        <dd>{plan.recoveryPoint?.originalService ?? "—"}</dd>
        <dt>{t("wizard.plan.originalInf")}</dt>
        <dd className="vt-mono">{plan.recoveryPoint?.originalInf ?? "—"}</dd>
      </dl>
      <p className="vt-hint">{t("wizard.plan.elevationNote")}</p>
    </div>
  );
}
