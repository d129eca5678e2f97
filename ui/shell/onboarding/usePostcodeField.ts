import { useCallback, useRef } from "react";
import { loadPostcodeTable, lookupPostcode, postcodeDigits } from "../../shared/postcodes";

/**
 * Typing in a postcode field: keeps the digits, and once five are there looks up the
 * place. Only the answer for the code still in the field is delivered, so a slow first
 * load of the table cannot overwrite what the user typed since.
 */
export function usePostcodeField(onTyped: (postcode: string) => void, onLookedUp: (place: string | null) => void) {
  const latest = useRef("");

  const type = useCallback(
    (text: string) => {
      const postcode = postcodeDigits(text);
      latest.current = postcode;
      onTyped(postcode);
      if (postcode.length !== 5) return;
      lookupPostcode(postcode)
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
