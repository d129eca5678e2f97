import { countOf } from "../shared/plural";
import { numberOf } from "./event-editor";

export const REGISTER_COUNT_RULE =
  "aktive, bestätigte Mitglieder, deren Kategorie nicht „Kein Stimmrecht“ ist";

export function registerCountText(count: number): string {
  const members = countOf(count, "stimmberechtigtes Mitglied", "stimmberechtigte Mitglieder");
  return `Im Register: ${members} (${REGISTER_COUNT_RULE}).`;
}

/** How the register counts the entitled members, with a button to take its figure. */
export function RegisterCountHint({
  count,
  value,
  onTake,
}: {
  count: number | null;
  value: string;
  onTake: (value: string) => void;
}) {
  if (count === null) return null;
  return (
    <p className="event-form__register" data-testid="register-count">
      {registerCountText(count)}{" "}
      {numberOf(value) !== count && (
        <button type="button" className="event-form__take" onClick={() => onTake(String(count))}>
          Zahl aus dem Register übernehmen
        </button>
      )}
    </p>
  );
}
