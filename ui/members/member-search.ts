// Local search of the member register: a member matches when the lower-cased search text
// is part of one of its fields. Fields are lower-cased once per load, not per keystroke,
// so a keystroke stays cheap with ten thousand members.

export interface SearchableMember {
  first_name: string;
  last_name: string;
  email: string | null;
  member_number: string | null;
}

function haystackOf(member: SearchableMember): string[] {
  const fields = [member.first_name, member.last_name, member.email, member.member_number];
  return fields.filter((field): field is string => typeof field === "string").map((field) => field.toLowerCase());
}

/** A search over a fixed list; the result keeps the list's order. */
export function createMemberSearch<T extends SearchableMember>(members: readonly T[]): (text: string) => readonly T[] {
  const haystacks = members.map(haystackOf);
  return (text) => {
    if (text === "") return members;
    const needle = text.toLowerCase();
    return members.filter((_, index) => haystacks[index].some((field) => field.includes(needle)));
  };
}

export function searchMembers<T extends SearchableMember>(members: readonly T[], text: string): readonly T[] {
  return createMemberSearch(members)(text);
}
