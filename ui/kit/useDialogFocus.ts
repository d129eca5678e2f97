import { useEffect, useRef, type RefObject } from "react";

const FOCUSABLE =
  'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

function focusablesIn(container: HTMLElement): HTMLElement[] {
  return [...container.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(
    (element) => !element.hidden && element.getAttribute("aria-hidden") !== "true",
  );
}

/** The element a dialog starts on: the one marked for it, else its first field or button. */
function initialTarget(container: HTMLElement): HTMLElement {
  return (
    container.querySelector<HTMLElement>("[data-initial-focus]") ??
    focusablesIn(container).find((element) => !element.matches("[data-close]")) ??
    container
  );
}

/**
 * Keeps the keyboard inside an open dialog: the focus starts on its safe element, Tab
 * cycles within it, Escape runs `onEscape` (when given), and the element that had the
 * focus before gets it back when the dialog goes away. Keys are handled on the dialog
 * itself, so a dialog opened from inside another one answers them alone.
 */
export function useDialogFocus<T extends HTMLElement>(
  onEscape: (() => void) | null,
): RefObject<T | null> {
  const ref = useRef<T>(null);
  const escape = useRef(onEscape);
  useEffect(() => {
    escape.current = onEscape;
  }, [onEscape]);

  useEffect(() => {
    const container = ref.current;
    if (!container) return;
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    initialTarget(container).focus();

    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        event.stopPropagation();
        if (escape.current) {
          event.preventDefault();
          escape.current();
        }
        return;
      }
      if (event.key !== "Tab") return;
      event.stopPropagation();
      const items = focusablesIn(container);
      if (items.length === 0) {
        event.preventDefault();
        container.focus();
        return;
      }
      const first = items[0];
      const last = items[items.length - 1];
      const active = document.activeElement;
      const outside = !(active instanceof Node) || !items.includes(active as HTMLElement);
      if (event.shiftKey && (active === first || outside)) {
        event.preventDefault();
        last.focus();
      } else if (!event.shiftKey && (active === last || outside)) {
        event.preventDefault();
        first.focus();
      }
    };
    // A click on plain text inside the dialog leaves the focus in it, not on the page below.
    const onFocusOut = (event: FocusEvent) => {
      const next = event.relatedTarget;
      if (next === null) return;
      if (next instanceof Node && container.contains(next)) return;
      if (next instanceof Element && next.closest('[role="dialog"]') !== null) return;
      container.focus();
    };
    container.addEventListener("keydown", onKeyDown);
    container.addEventListener("focusout", onFocusOut);
    return () => {
      container.removeEventListener("keydown", onKeyDown);
      container.removeEventListener("focusout", onFocusOut);
      if (opener?.isConnected) opener.focus();
    };
  }, []);

  return ref;
}
