// The settings dialog: appearance, advanced (finger trails, temporary files) and about, where
// the product name hides the Diagnostics unlock gesture.
import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { AccentNames, applyAccent, applyFontScale, readAccent, readFontScale, ZoomSteps } from "../app/appearance";
import { setDiagnosticsUnlocked } from "../app/diagnosticsUnlock";
import { StorageKeys, writeKey } from "../app/storage";
import { readTrailMode, setTrailMode, TrailModes, type TrailMode } from "../app/trailMode";
import { currentLanguage, setLanguage } from "../i18n";
import { invoke } from "../ipc/bridge";
import { openUrl } from "../ipc/opener";
import { useUpdate } from "../cloud/CloudProvider";
import { compareVersionTexts } from "../cloud/versionOrder";
import { Modal } from "../ui/Modal";
import { Button, Divider } from "../ui/primitives";
import { formatSize } from "./formatSize";
import { useDiagnosticsUnlocked } from "./NavBar";
import { UnlockGesture } from "./unlockGesture";

export type SettingsTab = "appearance" | "advanced" | "about";
const Tabs: SettingsTab[] = ["appearance", "advanced", "about"];

function useSizeText() {
  const { t, i18n } = useTranslation("common");
  return (bytes: number) => formatSize(bytes, currentLanguage(i18n), (unit) => t(`tempLogs.units.${unit}`));
}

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
        <Button data-testid="language-en" active={language === "en"} title={tc("language.en")} onClick={() => void setLanguage("en")}>
          EN
        </Button>
        <Button
          data-testid="language-zh-Hans"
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

interface TempLogStats {
  totalBytes: number;
  fileCount: number;
}

interface ClearResult {
  stats: TempLogStats;
  bytesReclaimed: number;
  failedFiles: number;
}

type TempState =
  | { phase: "loading" }
  | { phase: "ready"; total: number; message?: string }
  | { phase: "clearing"; total: number }
  | { phase: "failed"; total: number | null };

function TempFilesLine() {
  const { t } = useTranslation("common");
  const sizeText = useSizeText();
  const [state, setState] = useState<TempState>({ phase: "loading" });

  useEffect(() => {
    let live = true;
    invoke<TempLogStats>("temp_log_storage_stats").then(
      (stats) => live && setState({ phase: "ready", total: stats.totalBytes }),
      () => live && setState({ phase: "failed", total: null }),
    );
    return () => {
      live = false;
    };
  }, []);

  const total = state.phase === "loading" ? null : state.total;
  const clear = async () => {
    setState({ phase: "clearing", total: total ?? 0 });
    try {
      const result = await invoke<ClearResult>("clear_temp_logs");
      const size = sizeText(result.bytesReclaimed);
      const message =
        result.failedFiles > 0
          ? t("tempLogs.partial", { size, count: result.failedFiles })
          : t("tempLogs.clearedSimple", { size });
      setState({ phase: "ready", total: result.stats.totalBytes, message });
    } catch {
      setState({ phase: "failed", total });
    }
  };

  const totalText =
    state.phase === "loading"
      ? t("tempLogs.calculating")
      : state.total === null
        ? t("tempLogs.unavailable")
        : sizeText(state.total);
  const disabled = state.phase === "loading" || state.phase === "clearing" || total === 0;
  return (
    <div className="vt-temp-files">
      <div className="vt-temp-row">
        <span>{t("tempLogs.simpleTitle")}</span>
        <span className="vt-mono" data-testid="temp-total">
          {totalText}
        </span>
        <Button kind="danger" data-testid="temp-clear" disabled={disabled} onClick={() => void clear()}>
          {state.phase === "clearing" ? t("tempLogs.clearing") : t("tempLogs.clearSimple")}
        </Button>
      </div>
      {state.phase === "ready" && state.message ? <div className="vt-hint">{state.message}</div> : null}
      {state.phase === "failed" ? <div className="vt-hint vt-err">{t("tempLogs.error")}</div> : null}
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
  const showLatest =
    (compareVersionTexts(update.currentVersion, update.newestVersion) ?? 0) <= 0;
  const website = update.websiteUrl;
  return (
    <div className="vt-settings-tab">
      <button type="button" className="vt-about-name" data-testid="about-name" onClick={onName}>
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

export function SettingsDialog({
  open,
  onClose,
  tab,
  onTab,
}: {
  open: boolean;
  onClose: () => void;
  tab: SettingsTab;
  onTab: (tab: SettingsTab) => void;
}) {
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
