import type { ReactNode } from "react";
import { useDialogFocus } from "./useDialogFocus";

/** A dialog over a darkened screen; "✕", Escape and a click beside it close it. */
export function Modal({
  title,
  onClose,
  children,
}: {
  title: string;
  onClose: () => void;
  children: ReactNode;
}) {
  const dialog = useDialogFocus<HTMLDivElement>(onClose);
  return (
    <div className="backdrop modal__backdrop" data-testid="modal-backdrop" onClick={onClose}>
      <div
        className="dialog modal"
        ref={dialog}
        role="dialog"
        aria-modal="true"
        aria-label={title}
        tabIndex={-1}
        onClick={(event) => event.stopPropagation()}
      >
        <div className="modal__header">
          <h2 className="modal__title">{title}</h2>
          <button
            type="button"
            className="dialog__close"
            aria-label="Schließen"
            data-close
            onClick={onClose}
          >
            ✕
          </button>
        </div>
        {children}
      </div>
    </div>
  );
}
