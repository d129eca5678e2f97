import { isValidEmailOrEmpty } from "./email";
import type { MemberFields } from "./member-types";

/** Names are stored as typed, but one made of blanks only is no name. */
export const isBlank = (text: string) => text.trim() === "";

/**
 * Fields that keep the new-member form from being sent. A name of blanks only is none (the
 * backend refuses it); the e-mail may be empty but not malformed.
 */
export function invalidNewMemberFields(fields: MemberFields): Set<keyof MemberFields> {
  const invalid = new Set<keyof MemberFields>();
  if (isBlank(fields.first_name)) invalid.add("first_name");
  if (isBlank(fields.last_name)) invalid.add("last_name");
  if (!isValidEmailOrEmpty(fields.email)) invalid.add("email");
  return invalid;
}

/** The edit dialog only needs both names; its e-mail is taken as typed. */
export function canSaveEditedMember(fields: MemberFields): boolean {
  return !isBlank(fields.first_name) && !isBlank(fields.last_name);
}
