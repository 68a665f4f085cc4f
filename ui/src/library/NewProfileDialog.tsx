// A new profile: from a template, from a share code, or from scratch through the wizard of name,
// channels, base maps (only for the pad channel) and review.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { useProfiles } from "../cloud";
import type { ProfileDetail } from "../cloud";
import { DropZone } from "../inbox";
import { Modal } from "../ui/Modal";
import { Button } from "../ui/primitives";
import { useBridgePlatform } from "./libraryHooks";
import { rememberPlatform, type Channel } from "./libraryRules";
import { type Platform } from "../profile/profileModel";
import { kDefaultGlobalSettings, newDocument } from "../profile/profileModel";
import { Notice, useNoticedCall } from "../cloud";

type Step = "name" | "channels" | "basemap" | "review";
const kChannels: Channel[] = ["keyboard", "mouse", "pad"];

function Wizard({ onCreated }: { onCreated: (profile: ProfileDetail) => void }) {
  const { t } = useTranslation("library");
  const { store } = useProfiles();
  const [step, setStep] = useState<Step>("name");
  const [name, setName] = useState("");
  const [channels, setChannels] = useState<Channel[]>(["keyboard", "pad"]);
  const [baseMapIds, setBaseMapIds] = useState<string[]>([]);
  const [platform, setPlatform] = useState<Platform>(useBridgePlatform());
  const { busy, notice, run } = useNoticedCall();
  const steps: Step[] = channels.includes("pad") ? ["name", "channels", "basemap", "review"] : ["name", "channels", "review"];
  const at = steps.indexOf(step);
  const blocked = step === "name" ? name.trim() === "" : step === "channels" ? channels.length === 0 : false;
  const toggle = (channel: Channel) =>
    setChannels((all) => (all.includes(channel) ? all.filter((c) => c !== channel) : kChannels.filter((c) => c === channel || all.includes(c))));
  const finish = () =>
    run(async () => {
      const profile = await store.create(
        newDocument({
          name: name.trim(),
          channels,
          globalSettings: { ...kDefaultGlobalSettings, targetPlatform: platform },
          scene: { id: crypto.randomUUID(), name: "Default", baseMapIds: channels.includes("pad") ? baseMapIds : [] },
        }),
      );
      rememberPlatform(profile.id, platform);
      onCreated(profile);
    });
  return (
    <div data-testid="new-profile-wizard" data-step={step}>
      <div className="vt-steps">
        {steps.map((s) => (
          <div key={s} className={s === step ? "vt-step vt-step-current" : "vt-step"}>
            {t(`wizard.steps.${s}`)}
          </div>
        ))}
      </div>
      {step === "name" ? (
        <label className="vt-field">
          <span className="vt-field-label">{t("name")}</span>
          <input className="vt-input" data-testid="wizard-name" value={name} onChange={(e) => setName(e.currentTarget.value)} />
          {name.trim() === "" ? <span className="vt-hint">{t("wizard.nameRequired")}</span> : null}
        </label>
      ) : null}
      {step === "channels" ? (
        <div className="vt-toolbar">
          {kChannels.map((c) => (
            <Button key={c} active={channels.includes(c)} aria-pressed={channels.includes(c)} data-testid={`wizard-channel-${c}`} onClick={() => toggle(c)}>
              {t(`channels.${c}`)}
            </Button>
          ))}
          <Button disabled title={t("wizard.gamepadSoon")}>
            {t("channels.gamepad")}
          </Button>
          {channels.length === 0 ? <span className="vt-hint">{t("wizard.channelRequired")}</span> : null}
        </div>
      ) : null}
      {step === "basemap" ? (
        <>
          <DropZone onUploaded={(map) => setBaseMapIds((ids) => [...ids, map.id])} />
          <div className="vt-hint">{t("wizard.uploaded", { count: baseMapIds.length })}</div>
        </>
      ) : null}
      {step === "review" ? (
        <div data-testid="wizard-review">
          <div className="vt-card-title vt-selectable">{name.trim()}</div>
          <div className="vt-chips">
            {channels.map((c) => (
              <span key={c} className="vt-chip">
                {t(`channels.${c}`)}
              </span>
            ))}
          </div>
          {channels.includes("pad") ? <div className="vt-hint">{t("wizard.uploaded", { count: baseMapIds.length })}</div> : null}
          <div className="vt-field-label">{t("wizard.platform")}</div>
          <div className="vt-segmented">
            {(["android", "ios"] as const).map((p) => (
              <Button key={p} active={platform === p} data-testid={`wizard-platform-${p}`} onClick={() => setPlatform(p)}>
                {t(`platform.${p}`)}
              </Button>
            ))}
          </div>
        </div>
      ) : null}
      <Notice notice={notice} />
      <div className="vt-dialog-actions">
        {at > 0 ? <Button onClick={() => setStep(steps[at - 1])}>{t("wizard.back")}</Button> : null}
        {step === "basemap" && baseMapIds.length === 0 ? <Button onClick={() => setStep("review")}>{t("wizard.skip")}</Button> : null}
        {step === "review" ? (
          <Button kind="primary" data-testid="wizard-finish" disabled={busy} onClick={() => void finish()}>
            {t("wizard.finish")}
          </Button>
        ) : (
          <Button kind="primary" data-testid="wizard-next" disabled={blocked} onClick={() => setStep(steps[at + 1])}>
            {t("wizard.next")}
          </Button>
        )}
      </div>
    </div>
  );
}

export function NewProfileDialog({
  onClose,
  onTemplates,
  onShareCode,
  onCreated,
}: {
  onClose: () => void;
  onTemplates: () => void;
  onShareCode: () => void;
  onCreated: (profile: ProfileDetail) => void;
}) {
  const { t } = useTranslation("library");
  const [scratch, setScratch] = useState(false);
  return (
    <Modal open title={t("ways.title")} onClose={onClose} width={560} testId="new-profile-dialog">
      {scratch ? (
        <Wizard
          onCreated={(profile) => {
            onClose();
            onCreated(profile);
          }}
        />
      ) : (
        <div className="vt-toolbar">
          <Button
            data-testid="new-from-template"
            onClick={() => {
              onClose();
              onTemplates();
            }}
          >
            {t("ways.template")}
          </Button>
          <Button
            data-testid="new-from-share"
            onClick={() => {
              onClose();
              onShareCode();
            }}
          >
            {t("ways.share")}
          </Button>
          <Button kind="primary" data-testid="new-from-scratch" onClick={() => setScratch(true)}>
            {t("ways.scratch")}
          </Button>
        </div>
      )}
    </Modal>
  );
}
