// Why USB could not be read (devices refused, folders missing) and the udev rule that lets this
// user read it; shown on the USB devices page and beside the USB diagnosis.
import { useTranslation } from "react-i18next";
import "./usb.css";
import type { UsbAccessGaps } from "../providers";

const kAccessoryRule = 'SUBSYSTEM=="usb", ATTR{idVendor}=="18d1", ATTR{idProduct}=="2d0[0-5]", TAG+="uaccess"';
const kReload = "sudo udevadm control --reload-rules && sudo udevadm trigger";
// The README's example vendor, for a list without a phone to name its own.
const kExampleVendor = 0x04e8;

const hex4 = (id: number) => id.toString(16).padStart(4, "0");

export function UsbAccessNotice({ access, vendorIds = [] }: { access: UsbAccessGaps | null | undefined; vendorIds?: number[] }) {
  const { t } = useTranslation("usb");
  if (!access) return null;
  const vendors = [...new Set(vendorIds.filter((v) => v !== 0x18d1))];
  const rules = (vendors.length > 0 ? vendors : [kExampleVendor]).map((vid) => `SUBSYSTEM=="usb", ATTR{idVendor}=="${hex4(vid)}", TAG+="uaccess"`);
  const folders = access.folders.map((f) => (f.reason ? `${f.folder} (${f.reason})` : f.folder)).join("; ");
  return (
    <div className="vt-banner vt-banner-warn vt-usb-access" data-testid="usb-access" role="status">
      <div className="vt-banner-title">{t("access.title")}</div>
      {access.denied > 0 ? <p data-testid="usb-access-denied">{t("access.denied", { denied: access.denied, listed: access.listed })}</p> : null}
      {access.unopened > 0 ? <p>{t("access.unopened", { count: access.unopened, listed: access.listed })}</p> : null}
      {access.folders.length > 0 ? (
        <>
          <p data-testid="usb-access-folders">{t("access.folders", { folders })}</p>
          <p className="vt-hint">{t("access.foldersRemedy")}</p>
        </>
      ) : null}
      {access.denied > 0 ? (
        <>
          <p>{t("access.remedy")}</p>
          <pre className="vt-mono vt-selectable vt-usb-access-rule" data-testid="usb-access-rule">
            {[...rules, kAccessoryRule].join("\n")}
          </pre>
          <p>{t("access.reload")}</p>
          <pre className="vt-mono vt-selectable vt-usb-access-rule">{kReload}</pre>
          {vendors.length === 0 ? <p className="vt-hint">{t("access.vendorHint")}</p> : null}
        </>
      ) : null}
    </div>
  );
}
