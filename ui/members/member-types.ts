import type { Row } from "../backend/database";

/** A member with its category as the members screen loads it (`MEMBER_COLUMNS`). */
export type MemberRow = Pick<
  Row<"members">,
  | "id"
  | "first_name"
  | "last_name"
  | "email"
  | "member_number"
  | "category_id"
  | "is_active"
  | "is_confirmed"
  | "updated_at"
  | "updated_by_name"
> & {
  member_categories: { name: string; color: string } | null;
};

/** A category as the members screen offers it for choice. */
export type CategoryChoice = Pick<Row<"member_categories">, "id" | "name" | "color">;

/** A row of `member_categories` as the categories screen lists it. */
export type CategoryRow = Omit<Row<"member_categories">, "created_at">;

/** The name, e-mail and category fields of the member form and edit dialog. */
export interface MemberFields {
  first_name: string;
  last_name: string;
  email: string;
  category_id: string;
}

export type CategoryFields = Pick<
  Row<"member_categories">,
  "name" | "voting_right_type" | "voting_weight" | "color"
>;

/** A provisional member with its latest check-in, as the pending screen lists it. */
export type PendingMember = Pick<
  Row<"members">,
  "id" | "first_name" | "last_name" | "member_number" | "email" | "created_at" | "category_id"
> & {
  category_name: string | null;
  voting_right_type: Row<"member_categories">["voting_right_type"] | null;
  event_name: string | null;
};
