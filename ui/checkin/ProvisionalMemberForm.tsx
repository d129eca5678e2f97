import type { CategoryRow } from "./types";
import type { FormProblem } from "./use-provisional-member";

interface Props {
  firstName: string;
  lastName: string;
  categoryId: string;
  categories: readonly CategoryRow[];
  written: boolean;
  creating: boolean;
  problem: FormProblem | null;
  onFirstName: (value: string) => void;
  onLastName: (value: string) => void;
  onCategory: (id: string) => void;
  onWriteCard: () => void;
  onCreate: () => void;
  onCancel: () => void;
}

export function ProvisionalMemberForm(props: Props) {
  const { firstName, lastName, categoryId, categories, written, creating } = props;
  const namesGiven = firstName.trim() !== "" && lastName.trim() !== "";
  return (
    <section className="kiosk-form" aria-label="Vorläufiges Mitglied anlegen">
      <h2 className="kiosk-form__title">⚠️ Vorläufiges Mitglied anlegen</h2>
      <p className="kiosk-form__note">
        Wird erst nach Bestätigung durch das Büro dauerhaft gespeichert.
      </p>
      {props.problem && (
        <div className="kiosk-alert" role="alert">
          <span>⚠️ {props.problem.message}</span>
          {props.problem.retry && (
            <button
              type="button"
              className="kiosk-button kiosk-button--ghost"
              disabled={creating}
              onClick={props.onCreate}
            >
              Erneut versuchen
            </button>
          )}
        </div>
      )}
      <div className="kiosk-form__fields">
        <input
          className="kiosk-input"
          placeholder="Vorname"
          aria-label="Vorname"
          value={firstName}
          onChange={(e) => props.onFirstName(e.target.value)}
        />
        <input
          className="kiosk-input"
          placeholder="Nachname"
          aria-label="Nachname"
          value={lastName}
          onChange={(e) => props.onLastName(e.target.value)}
        />
        <select
          className="kiosk-input"
          aria-label="Kategorie"
          value={categoryId}
          onChange={(e) => props.onCategory(e.target.value)}
        >
          {categories.map((category) => (
            <option key={category.id} value={category.id}>
              {category.name}
            </option>
          ))}
        </select>
      </div>
      <div className="kiosk-form__actions">
        <button
          type="button"
          className={`kiosk-button ${written ? "kiosk-button--in" : "kiosk-button--card"}`}
          disabled={creating || !namesGiven || written}
          onClick={props.onWriteCard}
        >
          {written ? "✅ Karte beschrieben" : "📡 NFC Karte beschreiben"}
        </button>
        <button
          type="button"
          className={`kiosk-button ${written ? "kiosk-button--primary" : "kiosk-button--inactive"}`}
          disabled={!written || creating}
          onClick={props.onCreate}
        >
          {creating ? "Erstellen..." : "Mitglied erstellen"}
        </button>
        <button type="button" className="kiosk-button kiosk-button--ghost" onClick={props.onCancel}>
          Abbrechen
        </button>
      </div>
    </section>
  );
}
