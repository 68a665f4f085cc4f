// Share codes: a profile's codes with generate, copy, refresh and revoke; the user's own codes;
// the redeem dialog; and the list of codes redeemed before.
import { useCallback, useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { useProfiles } from "../cloud";
import { cloudCall } from "../cloud";
import type { ProfileDetail, ProfileSummary } from "../cloud";
import { Modal } from "../ui/Modal";
import { Button } from "../ui/primitives";
import { useAgo } from "../inbox";
import { groupCode, hideRedeemed, kMaxShareCodes, kShareCodeLength, normaliseShareCode, readHiddenRedeemed, shownCode } from "./libraryRules";
import { CloudListState, useCloudList } from "../cloud";
import { Notice, useNoticedCall } from "../cloud";

export interface ShareCode {
  code: string;
  codeGrouped: string;
  title: string;
  sourceProfileId: string | null;
  sourceProfileName: string;
  status: string;
  redeemCount: number;
  createdAt: string | null;
  updatedAt: string | null;
}

export interface ShareRedemption {
  code: string;
  codeGrouped: string;
  title: string;
  status: string;
  redeemCount: number;
  lastRedeemedAt: string | null;
}

function CopyButton({ text }: { text: string }) {
  const { t } = useTranslation("library");
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = window.setTimeout(() => setCopied(false), 1500);
    return () => window.clearTimeout(timer);
  }, [copied]);
  return (
    <Button
      onClick={() =>
        void navigator.clipboard?.writeText(text).then(
          () => setCopied(true),
          () => {},
        )
      }
    >
      {copied ? t("share.copied") : t("share.copy")}
    </Button>
  );
}

export function ShareCodesDialog({ profile, onClose }: { profile: ProfileSummary; onClose: () => void }) {
  const { t } = useTranslation("library");
  const ago = useAgo();
  const { notice, run } = useNoticedCall();
  const [revoking, setRevoking] = useState<ShareCode | null>(null);
  const list = useCloudList(useCallback(() => cloudCall<ShareCode[]>("profile_share_codes_list", { profileId: profile.id }), [profile.id]));
  const codes = list.entries;
  const act = async (command: string, args: Record<string, unknown>) => {
    await run(() => cloudCall(command, args));
    list.reload();
  };
  const full = codes.length >= kMaxShareCodes;
  return (
    <Modal open title={t("share.title", { name: profile.name })} onClose={onClose} width={560} testId="share-dialog">
      <div className="vt-toolbar">
        <Button kind="primary" data-testid="share-generate" disabled={full} onClick={() => void act("profile_share_code_create", { profileId: profile.id })}>
          {t("share.generate")}
        </Button>
        {full ? (
          <span className="vt-hint" data-testid="share-limit">
            {t("share.limit")}
          </span>
        ) : null}
      </div>
      <Notice notice={notice} />
      <CloudListState list={list} empty={t("share.none")} />
      <ul className="vt-list" data-testid="share-codes">
        {codes.map((code) => (
          <li key={code.code} className="vt-list-row">
            <span className="vt-mono vt-selectable">{shownCode(code)}</span>
            <span className="vt-hint">{t("share.imports", { count: code.redeemCount })}</span>
            <span className="vt-hint">{t("share.changed", { time: ago(code.updatedAt ?? code.createdAt) })}</span>
            <CopyButton text={code.code} />
            <Button onClick={() => void act("profile_share_code_refresh", { code: code.code })}>{t("share.refresh")}</Button>
            <Button kind="danger" onClick={() => setRevoking(code)}>
              {t("share.revoke")}
            </Button>
          </li>
        ))}
      </ul>
      {revoking ? (
        <Modal open title={t("share.revoke")} onClose={() => setRevoking(null)} width={400}>
          <p>{t("share.revokeConfirm", { code: shownCode(revoking) })}</p>
          <div className="vt-dialog-actions">
            <Button onClick={() => setRevoking(null)}>{t("cancel")}</Button>
            <Button
              kind="danger"
              onClick={() => {
                const code = revoking.code;
                setRevoking(null);
                void act("profile_share_code_revoke", { code });
              }}
            >
              {t("share.revoke")}
            </Button>
          </div>
        </Modal>
      ) : null}
    </Modal>
  );
}

const loadMine = () => cloudCall<ShareCode[]>("profile_share_codes_mine");
const loadRedeemed = async () => {
  const list = await cloudCall<ShareRedemption[]>("profile_share_codes_redeemed");
  const hidden = new Set(readHiddenRedeemed());
  return list.filter((e) => !hidden.has(e.code));
};

export function MyShareCodes({ reloadKey }: { reloadKey: number }) {
  const { t } = useTranslation("library");
  const list = useCloudList(loadMine, reloadKey);
  return (
    <section data-testid="my-share-codes">
      <div className="vt-section-title">{t("share.mine")}</div>
      <CloudListState list={list} empty={t("share.none")} />
      <ul className="vt-list">
        {list.entries.map((code) => (
          <li key={code.code} className="vt-list-row">
            <span className="vt-mono vt-selectable">{shownCode(code)}</span>
            <span className="vt-selectable">{code.sourceProfileName}</span>
            <span className="vt-hint">{t("share.imports", { count: code.redeemCount })}</span>
          </li>
        ))}
      </ul>
    </section>
  );
}

export function RedeemDialog({ onClose, onRedeemed }: { onClose: () => void; onRedeemed: (profile: ProfileDetail) => void }) {
  const { t } = useTranslation("library");
  const { store } = useProfiles();
  const [code, setCode] = useState("");
  const [name, setName] = useState("");
  const { busy, notice, run } = useNoticedCall();
  const redeem = () =>
    run(async () => {
      const profile = await store.redeemShareCode(code, name.trim());
      onClose();
      onRedeemed(profile);
    });
  return (
    <Modal open title={t("redeem.title")} onClose={onClose} width={420} testId="redeem-dialog">
      <label className="vt-field">
        <span className="vt-field-label">{t("redeem.code")}</span>
        <input
          className="vt-input vt-mono"
          data-testid="redeem-code"
          value={groupCode(code)}
          onChange={(e) => setCode(normaliseShareCode(e.currentTarget.value))}
        />
      </label>
      <label className="vt-field">
        <span className="vt-field-label">{t("redeem.name")}</span>
        <input className="vt-input" data-testid="redeem-name" value={name} onChange={(e) => setName(e.currentTarget.value)} />
      </label>
      <Notice notice={notice} />
      <div className="vt-dialog-actions">
        <Button kind="primary" data-testid="redeem-submit" disabled={busy || code.length !== kShareCodeLength} onClick={() => void redeem()}>
          {t("redeem.redeem")}
        </Button>
      </div>
    </Modal>
  );
}

export function RedeemedList({ onImported, reloadKey }: { onImported: (profile: ProfileDetail) => void; reloadKey?: number }) {
  const { t } = useTranslation("library");
  const { store } = useProfiles();
  const { notice, run } = useNoticedCall();
  const list = useCloudList(loadRedeemed, reloadKey);
  const { entries, setEntries } = list;
  const again = (entry: ShareRedemption) =>
    run(async () => {
      const profile = await store.redeemShareCode(entry.code, entry.title);
      list.reload();
      onImported(profile);
    });
  return (
    <section data-testid="redeemed-codes">
      <div className="vt-section-title">{t("redeemed.title")}</div>
      <Notice notice={notice} />
      <CloudListState list={list} empty={t("redeemed.none")} />
      <ul className="vt-list">
        {entries.map((entry) => (
          <li key={entry.code} className="vt-list-row">
            <span className="vt-mono vt-selectable">{shownCode(entry)}</span>
            <span className="vt-selectable">{entry.title}</span>
            {entry.status !== "active" ? (
              <>
                <span className="vt-err">{t("redeemed.expired")}</span>
                <Button
                  onClick={() => {
                    hideRedeemed(entry.code);
                    setEntries((all) => all.filter((e) => e.code !== entry.code));
                  }}
                >
                  {t("redeemed.remove")}
                </Button>
              </>
            ) : (
              <Button onClick={() => void again(entry)}>{t("redeemed.again")}</Button>
            )}
          </li>
        ))}
      </ul>
    </section>
  );
}
