// Local search of the member register: a member matches when the folded search text is
// part of one of its folded fields, so "mueller" and "muller" find "Müller". Fields are
// folded and joined once per load, not per keystroke, so a keystroke stays cheap with ten
// thousand members. They are joined by a line break, which a one-line search field cannot
// hold, so no match spans two fields.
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

/** A search over a fixed list; the result keeps the list's order. */
export function createMemberSearch<T extends SearchableMember>(
  members: readonly T[],
): (text: string) => readonly T[] {
  const haystacks = members.map(haystackOf);
  return (text) => {
    if (text === "") return members;
    const needle = foldForSearch(text);
    if (needle.includes(FIELD_BREAK)) return [];
    const found: T[] = [];
    for (let i = 0; i < members.length; i++) {
      if (haystacks[i].includes(needle)) found.push(members[i]);
    }
    return found;
  };
}

export function searchMembers<T extends SearchableMember>(
  members: readonly T[],
  text: string,
): readonly T[] {
  return createMemberSearch(members)(text);
}
