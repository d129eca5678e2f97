import { useCallback, useRef } from "react";
import { loadPostcodeTable, lookupPostcode, postcodeDigits } from "../../shared/postcodes";
import type { OnboardingEntries } from "./onboarding-rules";

/**
 * Typing in a postcode field: keeps the digits, and once five are there looks up the
 * place. Only the answer for the code still in the field is delivered, so a slow first
 * load of the table cannot overwrite what the user typed since.
 */
export function usePostcodeField(
  onTyped: (postcode: string) => void,
  onLookedUp: (place: string | null) => void,
) {
  const latest = useRef("");

  const type = useCallback(
    (text: string) => {
      const postcode = postcodeDigits(text);
      latest.current = postcode;
      onTyped(postcode);
      if (postcode.length !== 5) return;
      void lookupPostcode(postcode)
        .catch(() => null)
        .then((place) => {
          if (latest.current === postcode) onLookedUp(place);
        });
    },
    [onTyped, onLookedUp],
  );

  const prepare = useCallback(() => {
    loadPostcodeTable().catch(() => undefined);
  }, []);

  return { type, prepare };
}

/**
 * The onboarding postcode field that fills `place` from the code: a new code empties it,
 * and an unknown code is told through `onPostcodeNotFound`.
 */
export function useOnboardingPostcode(
  place: "city" | "districtPlace",
  onChange: (update: (current: OnboardingEntries) => OnboardingEntries) => void,
  onPostcodeNotFound: (notFound: boolean) => void,
) {
  return usePostcodeField(
    useCallback(
      (code: string) => {
        onChange((current) => ({ ...current, postcode: code, [place]: "" }));
        onPostcodeNotFound(false);
      },
      [place, onChange, onPostcodeNotFound],
    ),
    useCallback(
      (found: string | null) => {
        if (found) onChange((current) => ({ ...current, [place]: found }));
        else onPostcodeNotFound(true);
      },
      [place, onChange, onPostcodeNotFound],
    ),
  );
}
