import type { FormEvent } from "react";
import { SALUTATIONS } from "../../shared/organization-values";
import type { OnboardingEntries } from "./onboarding-rules";
import { ChoiceField } from "../../kit/ChoiceField";
import { TextField } from "../../kit/TextField";
import { useOnboardingPostcode } from "./usePostcodeField";

interface Props {
  entries: OnboardingEntries;
  onChange: (update: (current: OnboardingEntries) => OnboardingEntries) => void;
  postcodeNotFound: boolean;
  onPostcodeNotFound: (notFound: boolean) => void;
  busy: boolean;
  onBack: () => void;
  onSubmit: (event: FormEvent) => void;
}

export function OnboardingContactStep({
  entries,
  onChange,
  postcodeNotFound,
  onPostcodeNotFound,
  busy,
  onBack,
  onSubmit,
}: Props) {
  const postcode = useOnboardingPostcode("city", onChange, onPostcodeNotFound);

  return (
    <form className="form-stack" onSubmit={onSubmit}>
      <ChoiceField
        id="onboarding-salutation"
        label="Anrede *"
        options={SALUTATIONS}
        required
        value={entries.salutation}
        onChange={(salutation) => onChange((current) => ({ ...current, salutation }))}
      />
      <TextField
        id="onboarding-last-name"
        label="Nachname *"
        required
        autoComplete="family-name"
        placeholder="Mustermann"
        value={entries.lastName}
        onChange={(lastName) => onChange((current) => ({ ...current, lastName }))}
      />
      <TextField
        id="onboarding-email"
        label="E-Mail *"
        type="email"
        required
        autoComplete="email"
        placeholder="vorstand@verein.de"
        value={entries.email}
        onChange={(email) => onChange((current) => ({ ...current, email }))}
      />
      <div className="onboarding__row">
        <TextField
          id="onboarding-postcode"
          label="PLZ *"
          inputMode="numeric"
          placeholder="12345"
          value={entries.postcode}
          onFocus={postcode.prepare}
          onChange={postcode.type}
        >
          {postcodeNotFound && <p className="onboarding__not-found">PLZ nicht gefunden.</p>}
        </TextField>
        <TextField
          id="onboarding-city"
          label="Stadt *"
          inputClassName={entries.city ? "input onboarding__city--filled" : "input"}
          required
          placeholder="Musterstadt"
          value={entries.city}
          onChange={(city) => onChange((current) => ({ ...current, city }))}
        />
      </div>
      <div className="onboarding__actions">
        <button type="button" className="button button--secondary" onClick={onBack}>
          ← Zurück
        </button>
        <button type="submit" className="button button--primary onboarding__grow" disabled={busy}>
          {busy ? "Wird angelegt..." : "Organisation anlegen"}
        </button>
      </div>
    </form>
  );
}
