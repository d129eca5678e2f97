// Local search of the member register: a member matches when the folded search text is
// part of one of its folded fields, so "mueller" and "muller" find "Müller". Fields are
// folded and joined once per register (its index), not per keystroke, so a keystroke stays
// cheap with ten thousand members; the index is built when the register is first searched
// or `prepare`d, so showing a register does not wait for it. Fields are joined by a line
// break, which a one-line search field cannot hold, so no match spans two fields. A text
// that holds an earlier one (the next keystroke of a word) can only be found where the
// earlier one was, so only those members are looked at again; and the answers along a word
// as it was typed are kept, so that erasing its letters again looks at no member at all.
import { foldForSearch } from "../shared/search-fold";

export interface SearchableMember {
  first_name: string;
  last_name: string;
  email: string | null;
  member_number: string | null;
}

const FIELD_BREAK = "\n";

function haystackOf(member: SearchableMember): string {
  const fields = [member.first_name, member.last_name, member.email, member.member_number];
  return foldForSearch(
    fields.filter((field): field is string => typeof field === "string").join(FIELD_BREAK),
  );
}

export interface MemberSearch<T> {
  /** The members whose fields hold the text, in the list's order; the list itself for "". */
  (text: string): readonly T[];
  /** Builds the index now, so the first keystroke does not have to. */
  prepare: () => void;
}

/** What one search text found: the members' places in the list, and the members. */
interface Answer<T> {
  needle: string;
  found: Uint32Array;
  result: readonly T[];
}

// Deep enough for any word typed letter by letter; a longer trail only loses its oldest texts.
const TRAIL_LENGTH = 48;

/** A search over a fixed list; the result keeps the list's order. */
export function createMemberSearch<T extends SearchableMember>(
  members: readonly T[],
): MemberSearch<T> {
  let index: readonly string[] | null = null;
  const haystacks = () => (index ??= members.map(haystackOf));
  // Earlier answers, each text holding the one before it: whatever a later text holds of
  // them, it can only be found among the members the last of those found.
  const trail: Answer<T>[] = [];
  let scratch: Uint32Array | null = null;

  const search = (text: string): readonly T[] => {
    if (text === "") return members;
    const needle = foldForSearch(text);
    if (needle.includes(FIELD_BREAK)) return [];
    while (trail.length > 0 && !needle.includes(trail[trail.length - 1].needle)) trail.pop();
    const narrower = trail.length > 0 ? trail[trail.length - 1] : null;
    if (narrower !== null && narrower.needle === needle) return narrower.result;
    const folded = haystacks();
    const places = (scratch ??= new Uint32Array(members.length));
    let count = 0;
    if (narrower !== null) {
      const { found } = narrower;
      for (let k = 0; k < found.length; k++) {
        const i = found[k];
        if (folded[i].includes(needle)) places[count++] = i;
      }
    } else {
      for (let i = 0; i < members.length; i++) {
        if (folded[i].includes(needle)) places[count++] = i;
      }
    }
    const result: T[] = new Array<T>(count);
    for (let k = 0; k < count; k++) result[k] = members[places[k]];
    if (trail.length === TRAIL_LENGTH) trail.shift();
    trail.push({ needle, found: places.slice(0, count), result });
    return result;
  };
  search.prepare = () => void haystacks();
  return search;
}

export function searchMembers<T extends SearchableMember>(
  members: readonly T[],
  text: string,
): readonly T[] {
  return createMemberSearch(members)(text);
}
