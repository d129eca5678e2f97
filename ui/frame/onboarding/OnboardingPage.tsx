import { useCallback, useState, type FormEvent } from "react";
import { useNavigate } from "react-router-dom";
import { useBackend } from "../../backend/backend-context";
import { useOrganization } from "../../backend/organization-state";
import { useSession } from "../../backend/session-state";
import { ErrorMessage } from "../../kit/FormMessages";
import { InvitationStep } from "./InvitationStep";
import { OnboardingContactStep } from "./OnboardingContactStep";
import { OnboardingOrganizationStep } from "./OnboardingOrganizationStep";
import {
  insertOrganization,
  linkOrganizationAdmin,
  alreadyLinked,
  politicalDuplicateExists,
} from "./onboarding-api";
import {
  duplicateCheckOf,
  duplicateMessage,
  EMPTY_ENTRIES,
  newOrganization,
  stepOneProblem,
  stepTwoProblem,
  type OnboardingEntries,
} from "./onboarding-rules";
import "./onboarding.css";

export function OnboardingPage() {
  const client = useBackend();
  const navigate = useNavigate();
  const { user } = useSession();
  const { loadOrganization } = useOrganization();
  const [step, setStep] = useState<1 | 2>(1);
  const [entries, setEntries] = useState<OnboardingEntries>(EMPTY_ENTRIES);
  const [postcodeNotFound, setPostcodeNotFound] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [joining, setJoining] = useState(false);

  const change = useCallback(
    (update: (current: OnboardingEntries) => OnboardingEntries) => setEntries(update),
    [],
  );

  const next = (event: FormEvent) => {
    event.preventDefault();
    setError(null);
    const problem = stepOneProblem(entries);
    if (problem) {
      setError(problem);
      return;
    }
    setStep(2);
  };

  const back = () => {
    setError(null);
    setStep(1);
  };

  const create = async (event: FormEvent) => {
    event.preventDefault();
    setError(null);
    const problem = stepTwoProblem(entries);
    if (problem) {
      setError(problem);
      return;
    }
    if (!user) return;
    setBusy(true);
    const check = duplicateCheckOf(entries);
    if (check && (await politicalDuplicateExists(client, check))) {
      setError(duplicateMessage(entries));
      setBusy(false);
      return;
    }
    const inserted = await insertOrganization(client, newOrganization(entries));
    if (!inserted.ok) {
      setError(`Fehler beim Anlegen der Organisation: ${inserted.message}`);
      setBusy(false);
      return;
    }
    const linked = await linkOrganizationAdmin(client, inserted.data, user.id);
    if (!linked.ok) {
      if (alreadyLinked(linked)) {
        // Another window or device linked this account meanwhile: show that organization.
        setError(linked.message);
        setBusy(false);
        await loadOrganization(user.id);
        return;
      }
      setError(`Fehler beim Zuweisen der Rolle: ${linked.message}`);
      setBusy(false);
      return;
    }
    await loadOrganization(user.id);
    void navigate("/dashboard");
  };

  return (
    <div className="center-page">
      <div className="center-card onboarding__card">
        <header className="center-card__header">
          <h1 className="onboarding__title">Willkommen bei Tessaro!</h1>
          <p className="page-subtitle">
            {joining
              ? "Tritt der Organisation bei, die dich eingeladen hat."
              : step === 1
                ? "Erzähl uns etwas über deine Organisation."
                : "Wer ist die Kontaktperson?"}
          </p>
        </header>
        <div className="onboarding__ways" role="group" aria-label="Wie möchtest du beginnen?">
          <button
            type="button"
            className={joining ? "button button--secondary" : "button button--primary"}
            aria-pressed={!joining}
            onClick={() => setJoining(false)}
          >
            Neue Organisation
          </button>
          <button
            type="button"
            className={joining ? "button button--primary" : "button button--secondary"}
            aria-pressed={joining}
            onClick={() => setJoining(true)}
          >
            Einladung annehmen
          </button>
        </div>
        {joining ? null : (
          <div className="onboarding__steps" aria-label={`Schritt ${step} von 2`}>
            <span className="onboarding__step onboarding__step--done" />
            <span
              className={
                step === 2 ? "onboarding__step onboarding__step--done" : "onboarding__step"
              }
            />
          </div>
        )}
        {joining ? null : <ErrorMessage text={error} />}
        {joining ? (
          <InvitationStep />
        ) : step === 1 ? (
          <OnboardingOrganizationStep
            entries={entries}
            onChange={change}
            postcodeNotFound={postcodeNotFound}
            onPostcodeNotFound={setPostcodeNotFound}
            onSubmit={next}
          />
        ) : (
          <OnboardingContactStep
            entries={entries}
            onChange={change}
            postcodeNotFound={postcodeNotFound}
            onPostcodeNotFound={setPostcodeNotFound}
            busy={busy}
            onBack={back}
            onSubmit={(event) => void create(event)}
          />
        )}
      </div>
    </div>
  );
}
