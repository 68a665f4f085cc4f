// The settings dialog: appearance, advanced (finger trails, temporary files) and about, where
// the product name hides the Diagnostics unlock gesture.
import { useCallback, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { AccentNames, applyAccent, applyFontScale, readAccent, readFontScale, ZoomSteps } from "../base/appearance";
import { setDiagnosticsUnlocked } from "../base/diagnosticsUnlock";
import { StorageKeys, writeKey } from "../base/storage";
import { readTrailMode, setTrailMode, TrailModes, type TrailMode } from "../base/trailMode";
import { useSizeText, useTempLogSpace } from "../diagnostics";
import { currentLanguage, setLanguage } from "../i18n";
import { openUrl } from "../ipc/opener";
import { useUpdate } from "../cloud";
import { compareVersionTexts } from "../cloud";
import { Modal } from "../ui/Modal";
import { Button, Divider } from "../ui/primitives";
import { useDiagnosticsUnlocked } from "./NavBar";
import { UnlockGesture } from "./unlockGesture";

export type SettingsTab = "appearance" | "advanced" | "about";
const Tabs: SettingsTab[] = ["appearance", "advanced", "about"];
// Alt+letter reaches every tab and the trail modes from the keyboard (the real-window tests use them too).
const kTabKeys: Record<SettingsTab, string> = { appearance: "e", advanced: "v", about: "b" };
const kTrailModeKeys: Record<TrailMode, string> = { off: "n", simple: "i", fancy: "y" };

function AppearanceTab() {
  const { t } = useTranslation("settings");
  const { t: tc, i18n } = useTranslation("common");
  const [accent, setAccent] = useState(readAccent);
  const [scale, setScale] = useState(readFontScale);
  const language = currentLanguage(i18n);
  return (
    <div className="vt-settings-tab">
      <div className="vt-setting-title">{t("accent")}</div>
      <div className="vt-swatches">
        {AccentNames.map((name) => (
          <button
            key={name}
            type="button"
            data-testid={`accent-${name}`}
            className={name === accent ? "vt-swatch vt-swatch-current" : "vt-swatch"}
            data-accent={name}
            title={t(`accents.${name}`)}
            onClick={() => {
              applyAccent(name);
              writeKey(StorageKeys.accent, name);
              setAccent(name);
            }}
          />
        ))}
      </div>
      <div className="vt-setting-title">{t("fontSize")}</div>
      <div className="vt-font-steps">
        {ZoomSteps.map((_, index) => (
          <Button
            key={index}
            data-testid={`font-${index + 1}`}
            active={index === scale}
            title={t("fontSizeLevel", { level: index + 1 })}
            onClick={() => {
              applyFontScale(index);
              setScale(index);
            }}
          >
            <span style={{ fontSize: Math.round(11 + 2.4 * index) }}>A</span>
          </Button>
        ))}
      </div>
      <div className="vt-hint">{t("fontSizeHint")}</div>
      <div className="vt-setting-title">{tc("language.label")}</div>
      <div className="vt-language-picker">
        <Button data-testid="language-en" accessKey="l" active={language === "en"} title={tc("language.en")} onClick={() => void setLanguage("en")}>
          EN
        </Button>
        <Button
          data-testid="language-zh-Hans"
          accessKey="c"
          active={language === "zh-Hans"}
          title={tc("language.zh-Hans")}
          onClick={() => void setLanguage("zh-Hans")}
        >
          中
        </Button>
      </div>
    </div>
  );
}

function TempFilesLine() {
  const { t } = useTranslation("common");
  const sizeText = useSizeText();
  const space = useTempLogSpace();
  const totalText = space.busy === "loading" ? t("tempLogs.calculating") : space.stats === null ? t("tempLogs.unavailable") : sizeText(space.stats.totalBytes);
  const cleared = space.cleared;
  const message =
    cleared === null
      ? null
      : cleared.failedFiles > 0
        ? t("tempLogs.partial", { size: sizeText(cleared.bytesReclaimed), count: cleared.failedFiles })
        : t("tempLogs.clearedSimple", { size: sizeText(cleared.bytesReclaimed) });
  return (
    <div className="vt-temp-files">
      <div className="vt-temp-row">
        <span>{t("tempLogs.simpleTitle")}</span>
        <span className="vt-mono" data-testid="temp-total">
          {totalText}
        </span>
        <Button kind="danger" data-testid="temp-clear" disabled={!space.canClear} onClick={space.clear}>
          {space.busy === "clearing" ? t("tempLogs.clearing") : t("tempLogs.clearSimple")}
        </Button>
      </div>
      {message ? <div className="vt-hint">{message}</div> : null}
      {space.failed ? <div className="vt-hint vt-err">{t("tempLogs.error")}</div> : null}
    </div>
  );
}

function AdvancedTab() {
  const { t } = useTranslation("settings");
  const [mode, setMode] = useState<TrailMode>(readTrailMode);
  return (
    <div className="vt-settings-tab">
      <div className="vt-setting-title">{t("advanced.fingerTrails.title")}</div>
      <div className="vt-hint">{t("advanced.fingerTrails.description")}</div>
      <div className="vt-segmented">
        {TrailModes.map((choice) => (
          <Button
            key={choice}
            data-testid={`trail-${choice}`}
            accessKey={kTrailModeKeys[choice]}
            active={choice === mode}
            onClick={() => {
              setTrailMode(choice);
              setMode(choice);
            }}
          >
            {t(`advanced.fingerTrails.modes.${choice}`)}
          </Button>
        ))}
      </div>
      <div className={mode === "off" ? "vt-hint" : "vt-hint vt-ok"}>{t(`advanced.fingerTrails.notes.${mode}`)}</div>
      <Divider />
      <TempFilesLine />
    </div>
  );
}

function AboutTab() {
  const { t } = useTranslation("settings");
  const { t: tc } = useTranslation("common");
  const update = useUpdate();
  const unlocked = useDiagnosticsUnlocked();
  const gesture = useRef(new UnlockGesture());
  const [justUnlocked, setJustUnlocked] = useState(false);
  const onName = useCallback(() => {
    if (unlocked) return;
    if (gesture.current.click(performance.now())) {
      setDiagnosticsUnlocked(true);
      setJustUnlocked(true);
    }
  }, [unlocked]);
  const showLatest = (compareVersionTexts(update.currentVersion, update.newestVersion) ?? 0) <= 0;
  const website = update.websiteUrl;
  return (
    <div className="vt-settings-tab">
      <button type="button" className="vt-about-name" data-testid="about-name" accessKey="u" onClick={onName}>
        {tc("appName")}
      </button>
      {justUnlocked ? <div className="vt-hint vt-ok">{t("about.diagnosticsUnlocked")}</div> : null}
      <div className="vt-hint">{t("about.tagline")}</div>
      <div className="vt-about-row">
        <span>{t("about.currentVersion")}</span>
        <span className="vt-mono" data-testid="about-current">
          {update.currentVersion ?? "—"}
        </span>
      </div>
      {showLatest ? (
        <div className="vt-about-row">
          <span>{t("about.latestVersion")}</span>
          <span className="vt-mono">{update.newestVersion ?? "—"}</span>
          {update.hasUpdate ? <span className="vt-accent-text">{t("about.newAvailable")}</span> : null}
        </div>
      ) : null}
      <div className="vt-about-row">
        <span>{t("about.website")}</span>
        {website ? (
          <a
            href={website}
            onClick={(e) => {
              e.preventDefault();
              openUrl(website).catch(() => {});
            }}
          >
            {website}
          </a>
        ) : (
          <span>—</span>
        )}
      </div>
      <Button disabled={update.checkState === "checking"} onClick={() => void update.checkNow()}>
        {update.checkState === "checking" ? t("about.checking") : t("about.checkUpdate")}
      </Button>
      {update.checkState === "upToDate" ? <div className="vt-hint">{t("about.upToDate")}</div> : null}
      {update.checkState === "error" ? <div className="vt-hint vt-err">{t("about.checkError")}</div> : null}
    </div>
  );
}

export function SettingsDialog({ open, onClose, tab, onTab }: { open: boolean; onClose: () => void; tab: SettingsTab; onTab: (tab: SettingsTab) => void }) {
  const { t } = useTranslation("settings");
  return (
    <Modal open={open} title={t("title")} onClose={onClose} width={480}>
      <div className="vt-tabs" role="tablist">
        {Tabs.map((name) => (
          <button
            key={name}
            type="button"
            role="tab"
            data-testid={`settings-tab-${name}`}
            accessKey={kTabKeys[name]}
            aria-selected={name === tab}
            className={name === tab ? "vt-tab vt-tab-current" : "vt-tab"}
            onClick={() => onTab(name)}
          >
            {t(`tabs.${name}`)}
          </button>
        ))}
      </div>
      {tab === "appearance" ? <AppearanceTab /> : tab === "advanced" ? <AdvancedTab /> : <AboutTab />}
    </Modal>
  );
}
