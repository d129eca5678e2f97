import { useRef, type CSSProperties } from "react";
import { useBackend } from "../../backend/backend-context";
import { ErrorMessage, SuccessMessage } from "../../kit/FormMessages";
import { saveThemeColor } from "./settings-api";
import { isPresetColor, normalizeColor, sameColor, THEME_PRESETS } from "./settings-rules";
import { useSettingsSave } from "./useSettingsSave";
import { SettingsPanel, SettingsPanelButton } from "./SettingsPanel";

interface Props {
  organizationId: string;
  color: string;
  /** The party whose colour is suggested, or null. */
  suggestedFor: string | null;
  onChoose: (color: string) => void;
  onSaved: (color: string) => void;
}

const swatchBorder = (selected: boolean, color: string): CSSProperties => ({
  borderColor: selected ? color : "transparent",
});

export function ColorSection({ organizationId, color, suggestedFor, onChoose, onSaved }: Props) {
  const client = useBackend();
  const picker = useRef<HTMLInputElement>(null);
  const { busy: saving, success, error, save: run } = useSettingsSave();

  const save = () => {
    const chosen = color;
    return run({
      send: () => saveThemeColor(client, organizationId, chosen),
      success: "Farbschema gespeichert!",
      then: () => onSaved(chosen),
    });
  };

  const custom = !isPresetColor(color);
  return (
    <SettingsPanel name="color" title="Farbschema">
      <SuccessMessage text={success} />
      <ErrorMessage text={error} />
      {suggestedFor && (
        <p className="settings-hint">
          💡 Für {suggestedFor} wird automatisch die Parteifarbe vorgeschlagen.
        </p>
      )}
      <div className="color-choice" role="group" aria-label="Farbe wählen">
        {THEME_PRESETS.map((preset) => {
          const selected = sameColor(preset.color, color);
          return (
            <button
              key={preset.color}
              type="button"
              className="color-choice__option"
              aria-pressed={selected}
              onClick={() => onChoose(preset.color)}
            >
              <span
                className="color-choice__swatch"
                style={swatchBorder(selected, preset.color)}
                data-testid="swatch"
              >
                <span className="color-choice__fill" style={{ background: preset.color }} />
              </span>
              <span className="color-choice__label">{preset.label}</span>
            </button>
          );
        })}
        <button
          type="button"
          className="color-choice__option"
          aria-pressed={custom}
          onClick={() => picker.current?.click()}
        >
          <span
            className="color-choice__swatch"
            style={swatchBorder(custom, color)}
            data-testid="swatch"
          >
            <span
              className="color-choice__fill color-choice__fill--custom"
              style={{ background: color }}
            />
          </span>
          <span className="color-choice__label">Eigene</span>
        </button>
        <input
          ref={picker}
          type="color"
          className="color-choice__picker"
          aria-label="Eigene Farbe"
          tabIndex={-1}
          value={color.toLowerCase()}
          onChange={(e) => onChoose(normalizeColor(e.target.value))}
        />
      </div>
      <div className="color-preview">
        <span className="color-preview__button" style={{ background: color }}>
          Vorschau Button
        </span>
        <span className="color-preview__badge" style={{ color, background: `${color}20` }}>
          Vorschau Badge
        </span>
      </div>
      <SettingsPanelButton busy={saving} label="Farbschema speichern" onClick={() => void save()} />
    </SettingsPanel>
  );
}
