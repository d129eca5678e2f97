// Local search of the member register: a member matches when the lower-cased search text
// is part of one of its fields. Fields are lower-cased and joined once per load, not per
// keystroke, so a keystroke stays cheap with ten thousand members. They are joined by a
// line break, which a one-line search field cannot hold, so no match spans two fields.

export interface SearchableMember {
  first_name: string;
  last_name: string;
  email: string | null;
  member_number: string | null;
}

const FIELD_BREAK = "\n";

function haystackOf(member: SearchableMember): string {
  const fields = [member.first_name, member.last_name, member.email, member.member_number];
  return fields
    .filter((field): field is string => typeof field === "string")
    .map((field) => field.toLowerCase())
    .join(FIELD_BREAK);
}

/** A search over a fixed list; the result keeps the list's order. */
export function createMemberSearch<T extends SearchableMember>(
  members: readonly T[],
): (text: string) => readonly T[] {
  const haystacks = members.map(haystackOf);
  return (text) => {
    if (text === "") return members;
    const needle = text.toLowerCase();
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
