import type { VotingRight } from "./category-rules";

/** A row of `members` with its category as the members screen loads it. */
export interface MemberRow {
  id: string;
  organization_id: string;
  first_name: string;
  last_name: string;
  email: string | null;
  member_number: string | null;
  category_id: string | null;
  is_active: boolean;
  is_confirmed: boolean;
  nfc_uid: string | null;
  created_at: string;
  member_categories: { name: string; color: string } | null;
}

/** A category as the members screen offers it for choice. */
export interface CategoryChoice {
  id: string;
  name: string;
  color: string;
}

/** A row of `member_categories`. */
export interface CategoryRow {
  id: string;
  organization_id: string;
  name: string;
  voting_right_type: VotingRight;
  voting_weight: number;
  color: string;
}

/** The name, e-mail and category fields of the member form and edit dialog. */
export interface MemberFields {
  first_name: string;
  last_name: string;
  email: string;
  category_id: string;
}

export interface CategoryFields {
  name: string;
  voting_right_type: VotingRight;
  voting_weight: number;
  color: string;
}

/** A provisional member with its latest check-in, as the pending screen lists it. */
export interface PendingMember {
  id: string;
  first_name: string;
  last_name: string;
  member_number: string | null;
  email: string | null;
  created_at: string;
  category_id: string | null;
  category_name: string | null;
  voting_right_type: VotingRight | null;
  event_name: string | null;
}
