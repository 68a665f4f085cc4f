// A LAN session's QR code and the address it holds, for the phone to scan or type.
import { svgImageUrl } from "../ui/svgImage";

export interface LanSessionQrProps {
  qrSvg: string;
  address: string;
  alt: string;
  qrTestId: string;
  addressTestId: string;
}

export function LanSessionQr({ qrSvg, address, alt, qrTestId, addressTestId }: LanSessionQrProps) {
  return (
    <>
      <img className="vt-qr" data-testid={qrTestId} alt={alt} src={svgImageUrl(qrSvg)} width={220} height={220} style={{ background: "#ffffff" }} />
      <div className="vt-mono vt-selectable" data-testid={addressTestId}>
        {address}
      </div>
    </>
  );
}
