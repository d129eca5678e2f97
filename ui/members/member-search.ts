// Local search of the member register: a member matches when the folded search text is
// part of one of its folded fields, so "mueller" and "muller" find "Müller". Fields are
// folded and joined once per register (its index), not per keystroke, so a keystroke stays
// cheap with ten thousand members; the index is built when the register is first searched
// or `prepare`d, so showing a register does not wait for it. Fields are joined by a line
// break, which a one-line search field cannot hold, so no match spans two fields. A text
// that holds the previous one (the next keystroke of a word) can only be found where the
// previous one was, so only those members are looked at again.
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

/** A search over a fixed list; the result keeps the list's order. */
export function createMemberSearch<T extends SearchableMember>(
  members: readonly T[],
): MemberSearch<T> {
  let index: readonly string[] | null = null;
  const haystacks = () => (index ??= members.map(haystackOf));
  // The positions the previous text found (`found[0..count)`), and room for the next ones.
  let previous: { needle: string; found: Uint32Array; count: number } | null = null;
  let spare: Uint32Array | null = null;

  const search = (text: string): readonly T[] => {
    if (text === "") return members;
    const needle = foldForSearch(text);
    if (needle.includes(FIELD_BREAK)) return [];
    const folded = haystacks();
    const found = spare ?? new Uint32Array(members.length);
    let count = 0;
    if (previous !== null && needle.includes(previous.needle)) {
      for (let k = 0; k < previous.count; k++) {
        const i = previous.found[k];
        if (folded[i].includes(needle)) found[count++] = i;
      }
    } else {
      for (let i = 0; i < members.length; i++) {
        if (folded[i].includes(needle)) found[count++] = i;
      }
    }
    spare = previous?.found ?? null;
    previous = { needle, found, count };
    const result: T[] = new Array<T>(count);
    for (let k = 0; k < count; k++) result[k] = members[found[k]];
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
