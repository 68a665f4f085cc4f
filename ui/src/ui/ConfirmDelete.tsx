// The question before something is deleted: what goes in the body, Cancel keeps it, the red
// button deletes it after the dialog has closed.
import type { ReactNode } from "react";
import { Modal } from "./Modal";
import { Button } from "./primitives";

export interface ConfirmDeleteProps {
  title: string;
  // the captions of the two buttons, in the caller's texts
  cancel: string;
  remove: string;
  onCancel: () => void;
  onRemove: () => void;
  testId: string;
  confirmTestId: string;
  children?: ReactNode;
}

export function ConfirmDelete({ title, cancel, remove, onCancel, onRemove, testId, confirmTestId, children }: ConfirmDeleteProps) {
  return (
    <Modal open title={title} onClose={onCancel} width={400} testId={testId}>
      {children}
      <div className="vt-dialog-actions">
        <Button onClick={onCancel}>{cancel}</Button>
        <Button
          kind="danger"
          data-testid={confirmTestId}
          onClick={() => {
            onCancel();
            onRemove();
          }}
        >
          {remove}
        </Button>
      </div>
    </Modal>
  );
}
