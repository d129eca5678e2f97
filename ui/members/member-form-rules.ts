import { isValidEmailOrEmpty } from "./email";
import type { MemberFields } from "./member-types";

/**
 * Fields that keep the new-member form from being sent. Blanks count as a name; the
 * e-mail may be empty but not malformed.
 */
export function invalidNewMemberFields(fields: MemberFields): Set<keyof MemberFields> {
  const invalid = new Set<keyof MemberFields>();
  if (fields.first_name === "") invalid.add("first_name");
  if (fields.last_name === "") invalid.add("last_name");
  if (!isValidEmailOrEmpty(fields.email)) invalid.add("email");
  return invalid;
}

/** The edit dialog only needs both names; its e-mail is taken as typed. */
export function canSaveEditedMember(fields: MemberFields): boolean {
  return fields.first_name !== "" && fields.last_name !== "";
}
