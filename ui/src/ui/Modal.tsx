// The dialog every screen uses: Escape or a press on the dimmed backdrop closes it.
import { useEffect, type ReactNode } from "react";

export interface ModalProps {
  open: boolean;
  title: ReactNode;
  onClose: () => void;
  width?: number | "full";
  children?: ReactNode;
}

export function Modal({ open, title, onClose, width = 460, children }: ModalProps) {
  useEffect(() => {
    if (!open) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") onClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [open, onClose]);
  if (!open) return null;
  const full = width === "full";
  return (
    <div
      className="vt-modal-backdrop"
      data-testid="modal-backdrop"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <div
        className={full ? "vt-modal vt-modal-full" : "vt-modal"}
        role="dialog"
        aria-modal="true"
        style={full ? undefined : { width }}
      >
        <div className="vt-modal-header">
          <div className="vt-modal-title">{title}</div>
          <button type="button" className="vt-icon-button" aria-label="close" onClick={onClose}>
            ✕
          </button>
        </div>
        <div className="vt-modal-body">{children}</div>
      </div>
    </div>
  );
}
