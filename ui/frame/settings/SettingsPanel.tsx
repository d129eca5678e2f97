import type { ReactNode } from "react";

interface PanelProps {
  /** Names the title's id, `settings-<name>-title`, that labels the section. */
  name: string;
  title: ReactNode;
  danger?: boolean;
  children: ReactNode;
}

/** One titled section of the settings screen. */
export function SettingsPanel({ name, title, danger = false, children }: PanelProps) {
  const titleId = `settings-${name}-title`;
  return (
    <section
      className={danger ? "settings-panel settings-panel--danger" : "settings-panel"}
      aria-labelledby={titleId}
    >
      <h2
        id={titleId}
        className={
          danger ? "settings-panel__title settings-panel__title--danger" : "settings-panel__title"
        }
      >
        {title}
      </h2>
      {children}
    </section>
  );
}

interface ButtonProps {
  busy: boolean;
  label: string;
  busyLabel?: string;
  /** Without it the button submits the section's form. */
  onClick?: () => void;
}

/** The main button at the foot of a settings section. */
export function SettingsPanelButton({
  busy,
  label,
  busyLabel = "Speichern...",
  onClick,
}: ButtonProps) {
  return (
    <div className="settings-panel__actions">
      <button
        type={onClick ? "button" : "submit"}
        className="button button--primary"
        disabled={busy}
        onClick={onClick}
      >
        {busy ? busyLabel : label}
      </button>
    </div>
  );
}
