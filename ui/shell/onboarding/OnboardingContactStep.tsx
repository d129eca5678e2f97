import { useCallback, type FormEvent } from "react";
import { SALUTATIONS } from "../../shared/organization-values";
import type { OnboardingEntries } from "./onboarding-rules";
import { ChoiceField } from "../ChoiceField";
import { usePostcodeField } from "./usePostcodeField";

interface Props {
  entries: OnboardingEntries;
  onChange(update: (current: OnboardingEntries) => OnboardingEntries): void;
  postcodeNotFound: boolean;
  onPostcodeNotFound(notFound: boolean): void;
  busy: boolean;
  onBack(): void;
  onSubmit(event: FormEvent): void;
}

export function OnboardingContactStep({ entries, onChange, postcodeNotFound, onPostcodeNotFound, busy, onBack, onSubmit }: Props) {
  const postcode = usePostcodeField(
    useCallback(
      (code: string) => {
        onChange((current) => ({ ...current, postcode: code, city: "" }));
        onPostcodeNotFound(false);
      },
      [onChange, onPostcodeNotFound],
    ),
    useCallback(
      (place: string | null) => {
        if (place) onChange((current) => ({ ...current, city: place }));
        else onPostcodeNotFound(true);
      },
      [onChange, onPostcodeNotFound],
    ),
  );

  return (
    <form className="onboarding__form" onSubmit={onSubmit}>
      <ChoiceField
        id="onboarding-salutation"
        label="Anrede *"
        options={SALUTATIONS}
        required
        value={entries.salutation}
        onChange={(salutation) => onChange((current) => ({ ...current, salutation }))}
      />
      <div className="field">
        <label htmlFor="onboarding-last-name">Nachname *</label>
        <input
          id="onboarding-last-name"
          className="input"
          required
          autoComplete="family-name"
          placeholder="Mustermann"
          value={entries.lastName}
          onChange={(e) => onChange((current) => ({ ...current, lastName: e.target.value }))}
        />
      </div>
      <div className="field">
        <label htmlFor="onboarding-email">E-Mail *</label>
        <input
          id="onboarding-email"
          className="input"
          type="email"
          required
          autoComplete="email"
          placeholder="vorstand@verein.de"
          value={entries.email}
          onChange={(e) => onChange((current) => ({ ...current, email: e.target.value }))}
        />
      </div>
      <div className="onboarding__row">
        <div className="field">
          <label htmlFor="onboarding-postcode">PLZ *</label>
          <input
            id="onboarding-postcode"
            className="input"
            inputMode="numeric"
            placeholder="12345"
            value={entries.postcode}
            onFocus={postcode.prepare}
            onChange={(e) => postcode.type(e.target.value)}
          />
          {postcodeNotFound && <p className="onboarding__not-found">PLZ nicht gefunden.</p>}
        </div>
        <div className="field">
          <label htmlFor="onboarding-city">Stadt *</label>
          <input
            id="onboarding-city"
            className={entries.city ? "input onboarding__city--filled" : "input"}
            required
            placeholder="Musterstadt"
            value={entries.city}
            onChange={(e) => onChange((current) => ({ ...current, city: e.target.value }))}
          />
        </div>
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
