// The TCP firewall summary of the advertised network (the LAN server's port and its verdict),
// with the repair banner, as the Phone App page's cards show it.
import { useTranslation } from "react-i18next";
import { FirewallBanner } from "../lan";
import type { LanPort } from "./lanState";

export function FirewallTcpLine({ tcp, testId }: { tcp: LanPort | null; testId: string }) {
  const { t } = useTranslation("phoneApp");
  return (
    <>
      {tcp ? (
        <div className="vt-hint" data-testid={testId} data-verdict={tcp.verdict}>
          {t("firewallTcp", { port: tcp.port, verdict: t(`pairing:firewallVerdicts.${tcp.verdict}`, { defaultValue: tcp.verdict }) })}
        </div>
      ) : null}
      <FirewallBanner protocol="tcp" />
    </>
  );
}
