// The presence pieces appear at the door (dark kiosk) and in the office's dialog; each
// place keeps its own buttons, fields and alerts.
export type Look = "kiosk" | "office";

export interface LookClasses {
  primary: string;
  secondary: string;
  input: string;
  alert: string;
}

export const LOOKS: Readonly<Record<Look, LookClasses>> = {
  kiosk: {
    primary: "kiosk-button kiosk-button--primary",
    secondary: "kiosk-button kiosk-button--ghost",
    input: "kiosk-input",
    alert: "kiosk-alert",
  },
  office: {
    primary: "button button--primary",
    secondary: "button button--secondary",
    input: "input",
    alert: "message message--error",
  },
};
