// German postcodes and their places. The table is large, so it is fetched on first use
// (a postcode field gaining focus starts it), not with the start-up bundle.
import { unpackPostcodeTable, type PostcodeTable } from "./postcode-format";

let loading: Promise<PostcodeTable> | null = null;

export function loadPostcodeTable(): Promise<PostcodeTable> {
  loading ??= import("virtual:postcode-table").then((module) =>
    unpackPostcodeTable(module.default),
  );
  // A failed fetch must not stick: the next lookup tries again.
  loading.catch(() => {
    loading = null;
  });
  return loading;
}

/** The first place of a five-digit postcode in German alphabetical order, or null. */
export async function lookupPostcode(postcode: string): Promise<string | null> {
  if (!/^\d{5}$/.test(postcode)) return null;
  const table = await loadPostcodeTable();
  return table.get(postcode)?.[0] ?? null;
}

/** What a postcode field keeps of typed text: its digits, at most five. */
export function postcodeDigits(text: string): string {
  return text.replace(/\D/g, "").slice(0, 5);
}
