// The dialog every screen uses: Escape or a press on the dimmed backdrop closes it.
import { useEffect, type ReactNode } from "react";

export interface ModalProps {
  open: boolean;
  title: ReactNode;
  onClose: () => void;
  width?: number | "full";
  children?: ReactNode;
  // false: neither Escape nor the backdrop closes it, and Escape reaches nothing behind it
  dismissible?: boolean;
  testId?: string;
  // buttons kept below the content, in sight while a long content scrolls
  actions?: ReactNode;
}

export function Modal({ open, title, onClose, width = 460, children, dismissible = true, testId, actions }: ModalProps) {
  useEffect(() => {
    if (!open) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      if (dismissible) onClose();
      else e.stopImmediatePropagation();
    };
    // capturing, so that a dialog that keeps Escape sees it before the rest of the app
    window.addEventListener("keydown", onKey, { capture: !dismissible });
    return () => window.removeEventListener("keydown", onKey, { capture: !dismissible });
  }, [open, onClose, dismissible]);
  if (!open) return null;
  const full = width === "full";
  return (
    <div
      className="vt-modal-backdrop"
      data-testid="modal-backdrop"
      onMouseDown={(e) => {
        if (dismissible && e.target === e.currentTarget) onClose();
      }}
    >
      <div className={full ? "vt-modal vt-modal-full" : "vt-modal"} role="dialog" aria-modal="true" data-testid={testId} style={full ? undefined : { width }}>
        <div className="vt-modal-header">
          <div className="vt-modal-title">{title}</div>
          {dismissible ? (
            <button type="button" className="vt-icon-button" aria-label="close" onClick={onClose}>
              ✕
            </button>
          ) : null}
        </div>
        <div className="vt-modal-body">{children}</div>
        {actions ? <div className="vt-dialog-actions vt-modal-actions">{actions}</div> : null}
      </div>
    </div>
  );
}
