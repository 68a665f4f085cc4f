// The Phone App page while the phone is reached through the bridge running its iPhone and iPad
// profile: no App to pair, so an upload card for screenshots over Wi-Fi and the bridge's setup
// guide, from which the iOS check opens.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { IosCheckDialog } from "../iosCheck";
import type { IosCheckState } from "../iosCheck";
import { PhoneUploadDialog } from "../inbox";
import { Button } from "../ui/primitives";
import { FirewallTcpLine } from "./FirewallTcpLine";
import { useLanSummary } from "./lanState";

const kSteps = ["plug", "allow", "version", "check"] as const;

function checkedCount(check: IosCheckState): number {
  return [check.oneTouch, check.twoTouches, check.pointerSeen, check.keySeen].filter(Boolean).length;
}

function LastCheck({ check }: { check: IosCheckState }) {
  const { t } = useTranslation("phoneApp");
  const device = check.device ?? t("iosCheck:unknownDevice");
  const version = check.iosVersion ?? "—";
  return (
    <div className={check.oldIos ? "vt-hint vt-err" : "vt-hint"} data-testid="phone-ios-last-check">
      {t("ios.lastCheck", { device, version, count: checkedCount(check) })}
    </div>
  );
}

export function IosPhoneApp({ port }: { port: string | null }) {
  const { t } = useTranslation("phoneApp");
  const [dialog, setDialog] = useState<"upload" | "check" | null>(null);
  const [check, setCheck] = useState<IosCheckState | null>(null);
  const lan = useLanSummary(null);
  return (
    <div className="vt-phone-app" data-testid="phone-app-ios">
      <div className="vt-hint">{t("ios.subtitle")}</div>
      <div className="vt-card" data-testid="phone-ios-upload">
        <div className="vt-card-title">{t("ios.uploadTitle")}</div>
        <div className="vt-hint">{t("ios.uploadHint")}</div>
        <FirewallTcpLine tcp={lan.tcp} testId="phone-ios-firewall-tcp" />
        <Button kind="primary" data-testid="phone-ios-scan" onClick={() => setDialog("upload")}>
          {t("ios.scan")}
        </Button>
      </div>
      <div className="vt-card" data-testid="phone-ios-guide">
        <div className="vt-card-title">{t("ios.guideTitle")}</div>
        <div className="vt-selectable" data-testid="phone-ios-bridge">
          {port !== null ? t("ios.bridgeOn", { port }) : t("ios.bridge")}
        </div>
        <ol className="vt-list vt-phone-ios-steps" data-testid="phone-ios-steps">
          {kSteps.map((step) => (
            <li key={step}>{t(`ios.steps.${step}`)}</li>
          ))}
        </ol>
        {check !== null ? <LastCheck check={check} /> : null}
        <Button data-testid="phone-ios-check" onClick={() => setDialog("check")}>
          {t("ios.runCheck")}
        </Button>
        <div className="vt-hint">{t("ios.noApp")}</div>
      </div>
      {dialog === "upload" ? <PhoneUploadDialog onClose={() => setDialog(null)} /> : null}
      {dialog === "check" ? <IosCheckDialog onClose={() => setDialog(null)} onReport={setCheck} /> : null}
    </div>
  );
}
