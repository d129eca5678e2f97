import type { FormEvent } from "react";
import {
  FEDERAL_STATES,
  ORGANIZATION_TYPES,
  OTHER_PARTY,
  PARTY_NAMES,
  slugify,
} from "../../shared/organization-values";
import {
  isPolitical,
  namePreview,
  withIndustry,
  withParty,
  withStateLevel,
  type OnboardingEntries,
} from "./onboarding-rules";
import { ChoiceField } from "../../kit/ChoiceField";
import { TextField } from "../../kit/TextField";
import { useOnboardingPostcode } from "./usePostcodeField";

interface Props {
  entries: OnboardingEntries;
  onChange: (update: (current: OnboardingEntries) => OnboardingEntries) => void;
  postcodeNotFound: boolean;
  onPostcodeNotFound: (notFound: boolean) => void;
  onSubmit: (event: FormEvent) => void;
}

export function OnboardingOrganizationStep({
  entries,
  onChange,
  postcodeNotFound,
  onPostcodeNotFound,
  onSubmit,
}: Props) {
  const political = isPolitical(entries);
  const preview = namePreview(entries);

  const postcode = useOnboardingPostcode("districtPlace", onChange, onPostcodeNotFound);

  return (
    <form className="form-stack" onSubmit={onSubmit}>
      {!political && (
        <TextField
          id="onboarding-name"
          label="Name der Organisation *"
          placeholder="z.B. Sportverein Musterstadt e.V."
          value={entries.name}
          onChange={(name) => onChange((current) => ({ ...current, name }))}
        >
          {entries.name !== "" && (
            <p className="onboarding__hint" data-testid="slug-line">
              URL-Kennung: <strong>{slugify(entries.name)}</strong>
            </p>
          )}
        </TextField>
      )}
      <ChoiceField
        id="onboarding-industry"
        label="Branche *"
        options={ORGANIZATION_TYPES}
        required
        value={entries.industry}
        onChange={(industry) => onChange((current) => withIndustry(current, industry))}
      />
      {political && (
        <>
          <ChoiceField
            id="onboarding-party"
            label="Partei *"
            options={PARTY_NAMES}
            required
            value={entries.party}
            onChange={(party) => onChange((current) => withParty(current, party))}
          />
          {entries.party === OTHER_PARTY && (
            <TextField
              id="onboarding-party-other"
              label="Name der Partei *"
              placeholder="Name der Partei eingeben..."
              value={entries.partyOther}
              onChange={(partyOther) => onChange((current) => ({ ...current, partyOther }))}
            />
          )}
          {entries.party !== "" && (
            <label className="onboarding__check">
              <input
                type="checkbox"
                checked={entries.stateLevel}
                onChange={(e) => onChange((current) => withStateLevel(current, e.target.checked))}
              />
              <span>
                <span className="onboarding__check-label">Dies ist ein Landesverband</span>
                <span className="onboarding__check-note">
                  Aktivieren wenn diese Organisation ein Landesverband ist – kein Kreisverband
                </span>
              </span>
            </label>
          )}
          {entries.party !== "" && entries.stateLevel && (
            <ChoiceField
              id="onboarding-state"
              label="Bundesland *"
              options={FEDERAL_STATES}
              required
              value={entries.federalState}
              onChange={(federalState) => onChange((current) => ({ ...current, federalState }))}
            />
          )}
          {entries.party !== "" && !entries.stateLevel && (
            <div className="onboarding__row">
              <TextField
                id="onboarding-district-postcode"
                label="PLZ *"
                inputMode="numeric"
                placeholder="01067"
                value={entries.postcode}
                onFocus={postcode.prepare}
                onChange={postcode.type}
              >
                {postcodeNotFound && (
                  <p className="onboarding__not-found">PLZ nicht gefunden. Bitte prüfen.</p>
                )}
              </TextField>
              <TextField
                id="onboarding-district-place"
                label="Stadt"
                inputClassName={
                  entries.districtPlace
                    ? "input onboarding__place onboarding__place--found"
                    : "input onboarding__place"
                }
                readOnly
                tabIndex={-1}
                placeholder="Wird automatisch befüllt..."
                value={entries.districtPlace}
              />
            </div>
          )}
          {preview && (
            <div className="onboarding__preview" data-testid="name-preview">
              <span className="onboarding__preview-caption">Organisationsname wird:</span>
              <span className="onboarding__preview-name">{preview}</span>
            </div>
          )}
        </>
      )}
      <button type="submit" className="button button--primary onboarding__wide">
        Weiter →
      </button>
    </form>
  );
}
