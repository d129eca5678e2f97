import type { FormEvent } from "react";
import { useBackend } from "../../backend/backend-context";
import {
  FEDERAL_STATES,
  isListedParty,
  ORGANIZATION_TYPES,
  OTHER_PARTY,
  PARTY_NAMES,
  POLITICS,
  SALUTATIONS,
} from "../../shared/organization-values";
import { ChoiceField } from "../../kit/ChoiceField";
import { ErrorMessage, SuccessMessage } from "../../kit/FormMessages";
import { TextField } from "../../kit/TextField";
import { saveOrganizationData } from "./settings-api";
import { organizationUpdate, type OrganizationForm } from "./settings-rules";
import { useSettingsSave } from "./useSettingsSave";
import { SettingsPanel, SettingsPanelButton } from "./SettingsPanel";

interface Props {
  organizationId: string;
  form: OrganizationForm;
  onChange: (form: OrganizationForm) => void;
  /** Reads the organization again after a save; the fields are then filled from it. */
  onSaved: () => Promise<void>;
}

const listed = (list: readonly string[], value: string) => (list.includes(value) ? value : "");

export function OrganizationSection({ organizationId, form, onChange, onSaved }: Props) {
  const client = useBackend();
  const { busy: saving, success, error, save: run } = useSettingsSave();
  const set = (changes: Partial<OrganizationForm>) => onChange({ ...form, ...changes });

  const save = (event: FormEvent) => {
    event.preventDefault();
    return run({
      send: () => saveOrganizationData(client, organizationId, organizationUpdate(form)),
      success: "Organisationsdaten gespeichert!",
      then: onSaved,
    });
  };

  const political = form.industry === POLITICS;
  // A stored party outside the list shows as "Bitte wählen..." and counts as no choice here,
  // though its value and the state-level entries are written back unchanged.
  const partyChosen = isListedParty(form.party);
  return (
    <SettingsPanel name="organization" title="Organisationsdaten">
      <SuccessMessage text={success} />
      <ErrorMessage text={error} />
      <form className="form-stack" onSubmit={(event) => void save(event)}>
        <div className="settings-grid">
          <TextField
            id="settings-name"
            label="Name der Organisation"
            value={form.name}
            onChange={(name) => set({ name })}
          />
          <ChoiceField
            id="settings-industry"
            label="Branche"
            options={ORGANIZATION_TYPES}
            value={listed(ORGANIZATION_TYPES, form.industry)}
            onChange={(industry) => set({ industry })}
          />
          {political && (
            <ChoiceField
              id="settings-party"
              label="Partei"
              options={PARTY_NAMES}
              value={listed(PARTY_NAMES, form.party)}
              onChange={(party) => set({ party })}
            />
          )}
          {political && form.party === OTHER_PARTY && (
            <TextField
              id="settings-party-other"
              label="Parteiname"
              value={form.partyOther}
              onChange={(partyOther) => set({ partyOther })}
            />
          )}
          {political && partyChosen && (
            <label className="settings-check">
              <input
                type="checkbox"
                checked={form.isLandesverband}
                onChange={(e) => set({ isLandesverband: e.target.checked })}
              />
              Landesverband
            </label>
          )}
          {political && partyChosen && form.isLandesverband && (
            <ChoiceField
              id="settings-state"
              label="Bundesland"
              options={FEDERAL_STATES}
              value={listed(FEDERAL_STATES, form.federalState)}
              onChange={(federalState) => set({ federalState })}
            />
          )}
        </div>
        <hr className="settings-separator" />
        <p className="settings-caption">KONTAKTPERSON</p>
        <div className="settings-grid">
          <ChoiceField
            id="settings-salutation"
            label="Anrede"
            options={SALUTATIONS}
            value={listed(SALUTATIONS, form.salutation)}
            onChange={(salutation) => set({ salutation })}
          />
          <TextField
            id="settings-last-name"
            label="Nachname"
            value={form.lastName}
            onChange={(lastName) => set({ lastName })}
          />
          <TextField
            id="settings-email"
            label="E-Mail"
            type="email"
            value={form.email}
            onChange={(email) => set({ email })}
          />
          <TextField
            id="settings-postcode"
            label="PLZ"
            maxLength={5}
            value={form.postcode}
            onChange={(postcode) => set({ postcode: postcode.slice(0, 5) })}
          />
          <TextField
            id="settings-city"
            label="Stadt"
            value={form.city}
            onChange={(city) => set({ city })}
          />
        </div>
        <SettingsPanelButton busy={saving} label="Organisationsdaten speichern" />
      </form>
    </SettingsPanel>
  );
}
