// The one description of the backend's tables and server functions the UI uses, in the
// shape the backend client expects (`createClient<Database>`): every row type is declared
// here once, and requests, embedded selects and inserts are checked against it.
//
// Use: `Row<"members">` for a whole row, `Pick<Row<"events">, "id" | "name">` for a part,
// `Insert<"members">` / `Update<"members">` for what a write sends. Rows are `type`s, not
// interfaces, because the client requires them to be plain records.

export type VotingRight = "full" | "partial" | "none";
export type EventStatus = "planned" | "running" | "finished";

type OrganizationsRow = {
  id: string;
  name: string;
  slug: string;
  theme_color: string | null;
  industry: string;
  industry_party: string | null;
  industry_party_other: string | null;
  is_landesverband: boolean;
  contact_bundesland: string | null;
  contact_salutation: string;
  contact_last_name: string;
  contact_email: string;
  contact_plz: string;
  contact_city: string;
  created_by: string | null;
  /** Minutes before a planned meeting's start from which the door may open it. */
  checkin_lead_minutes: number;
  created_at: string;
};

/** Stored codes of the roles; the program shows them as "Vorstand" and "Büro". */
export type ColleagueRole = "board" | "office";

type OrganizationMembersRow = {
  id: string;
  organization_id: string;
  user_id: string;
  role: ColleagueRole;
  created_at: string;
};

/**
 * Who created and who last changed a row; the database sets these, whatever a request sends.
 * Reads that name their columns may leave them out.
 */
type Authorship = {
  created_by: string | null;
  created_by_name: string | null;
  updated_at: string;
  updated_by: string | null;
  updated_by_name: string | null;
};
type AuthorshipColumn = keyof Authorship;

/** An open, used or expired invitation; its code exists only as a hash in the database. */
type OrganizationInvitationsRow = {
  id: string;
  organization_id: string;
  email: string;
  role: ColleagueRole;
  invited_by_name: string | null;
  created_at: string;
  expires_at: string;
  accepted_at: string | null;
};

/** One colleague as the board's list shows them. */
export type Colleague = {
  user_id: string;
  email: string;
  name: string;
  role: ColleagueRole;
  member_since: string;
  last_sign_in_at: string | null;
};

/** The new invitation with its code, the only time the code is shown. */
export type IssuedInvitation = {
  id: string;
  email: string;
  role: ColleagueRole;
  expires_at: string;
  code: string;
};

export type InvitationAnswer =
  | { organization_id: string; role: ColleagueRole; error?: undefined }
  | {
      error:
        "invalid" | "used" | "expired" | "wrong_email" | "has_organization" | "too_many_attempts";
    };

type MemberCategoriesRow = {
  id: string;
  organization_id: string;
  name: string;
  voting_right_type: VotingRight;
  /** numeric; the backend may send it as text */
  voting_weight: number;
  color: string;
  created_at: string;
} & Partial<Authorship>;

type MembersRow = {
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
} & Partial<Authorship>;

type EventsRow = {
  id: string;
  organization_id: string;
  name: string;
  description: string | null;
  location: string | null;
  /** Berlin wall time as typed, e.g. "2026-03-22T19:00:00". */
  event_date: string;
  quorum_percentage: number;
  quorum_plus_one: boolean;
  member_count: number;
  status: EventStatus;
  is_active: boolean;
  event_code: string;
  board_id: string;
  board_pin: string;
  checkin_id: string;
  checkin_pin: string;
  finished_at: string | null;
  delete_at: string | null;
  created_at: string;
} & Partial<Authorship>;

type CheckinsRow = {
  id: string;
  event_id: string;
  member_id: string;
  is_present: boolean;
  checked_in_at: string;
  checked_out_at: string | null;
  /** Whether the stay counts towards the quorum, as the category said at the check-in. */
  counts_for_quorum: boolean;
};

/** One check-in or check-out, with the member as they were at that moment. */
type CheckinLedgerRow = {
  id: number;
  event_id: string;
  member_id: string;
  member_number: string | null;
  first_name: string;
  last_name: string;
  voting_right_type: VotingRight;
  voting_weight: number;
  direction: "in" | "out";
  at: string;
  source: "card" | "hand" | "office";
  device_name: string | null;
  counts_for_quorum: boolean;
  /** Set for a movement the door made offline and sent later (0018_door_sync). */
  movement_id: string | null;
  sent_at: string | null;
  effect: "applied" | "unchanged" | null;
};

/** The quorum as the chair established it at one moment; only the annotation changes. */
type QuorumFindingsRow = {
  id: string;
  event_id: string;
  found_at: string;
  label: string | null;
  present: number;
  /** Null for findings recorded before voters were told apart. */
  present_voting: number | null;
  required: number;
  reached: boolean;
  weight_full: number;
  weight_partial: number;
  weight_none: number;
  source: "door" | "office";
  annotation: string | null;
  annotated_at: string | null;
};

/** The opened event with its door key, or why the door stays shut. */
type DoorOpeningAnswer = Partial<
  Pick<EventsRow, "id" | "name" | "member_count" | "quorum_percentage" | "quorum_plus_one">
> & { key?: string; error?: "too_many_attempts" | "not_found" };

/** Columns the backend fills itself may be left out of an insert. */
type Generated = "id" | "created_at";

type Table<R extends Record<string, unknown>, Optional extends keyof R, Relationships> = {
  Row: R;
  Insert: Omit<R, Optional | Generated> & Partial<Pick<R, Optional | Generated>>;
  Update: Partial<R>;
  Relationships: Relationships;
};

type ForeignKey<Name extends string, Column extends string, Target extends string> = {
  foreignKeyName: Name;
  columns: [Column];
  isOneToOne: false;
  referencedRelation: Target;
  referencedColumns: ["id"];
};

export type Database = {
  public: {
    Tables: {
      organizations: Table<OrganizationsRow, Exclude<keyof OrganizationsRow, "name" | "slug">, []>;
      organization_members: Table<
        OrganizationMembersRow,
        "role",
        [
          ForeignKey<
            "organization_members_organization_id_fkey",
            "organization_id",
            "organizations"
          >,
        ]
      >;
      member_categories: Table<
        MemberCategoriesRow,
        "voting_right_type" | "voting_weight" | "color" | AuthorshipColumn,
        [ForeignKey<"member_categories_organization_id_fkey", "organization_id", "organizations">]
      >;
      members: Table<
        MembersRow,
        | "email"
        | "member_number"
        | "category_id"
        | "is_active"
        | "is_confirmed"
        | "nfc_uid"
        | AuthorshipColumn,
        [
          ForeignKey<"members_organization_id_fkey", "organization_id", "organizations">,
          ForeignKey<"members_category_id_fkey", "category_id", "member_categories">,
        ]
      >;
      events: Table<
        EventsRow,
        Exclude<keyof EventsRow, "organization_id" | "name" | "event_date">,
        [ForeignKey<"events_organization_id_fkey", "organization_id", "organizations">]
      >;
      // written by server functions only
      organization_invitations: Table<
        OrganizationInvitationsRow,
        keyof OrganizationInvitationsRow,
        [
          ForeignKey<
            "organization_invitations_organization_id_fkey",
            "organization_id",
            "organizations"
          >,
        ]
      >;
      checkins: Table<
        CheckinsRow,
        "is_present" | "checked_in_at" | "checked_out_at" | "counts_for_quorum",
        [
          ForeignKey<"checkins_event_id_fkey", "event_id", "events">,
          ForeignKey<"checkins_member_id_fkey", "member_id", "members">,
        ]
      >;
      // written by server functions only
      checkin_ledger: Table<
        CheckinLedgerRow,
        keyof CheckinLedgerRow,
        [ForeignKey<"checkin_ledger_event_id_fkey", "event_id", "events">]
      >;
      quorum_findings: Table<
        QuorumFindingsRow,
        keyof QuorumFindingsRow,
        [ForeignKey<"quorum_findings_event_id_fkey", "event_id", "events">]
      >;
    };
    Views: { [_ in never]: never };
    Functions: {
      door_clock: { Args: Record<string, never>; Returns: string };
      sync_door_movements: {
        Args: {
          p_event_id: string;
          p_movements: {
            id: string;
            member_number: string;
            direction: "in" | "out";
            at: string;
            source: "card" | "hand";
            door: string;
          }[];
        };
        Returns: Json;
      };
      generate_member_number: { Args: { org_id: string }; Returns: string };
      generate_event_code: { Args: { length: number }; Returns: string };
      toggle_checkin_by_member_number: {
        Args: {
          p_event_id: string;
          p_member_number: string;
          p_source?: "card" | "hand";
          p_device_name?: string | null;
        };
        Returns: Json;
      };
      start_event: { Args: { p_event_id: string }; Returns: Json };
      presence_at: { Args: { p_event_id: string; p_at?: string | null }; Returns: Json };
      record_quorum_finding: {
        Args: { p_event_id: string; p_label?: string | null };
        Returns: Json;
      };
      annotate_quorum_finding: {
        Args: { p_finding_id: string; p_annotation: string };
        Returns: Json;
      };
      board_figures: { Args: { p_board_id: string; p_board_pin: string }; Returns: Json };
      voting_member_count: { Args: { p_org_id: string }; Returns: number };
      list_colleagues: { Args: Record<string, never>; Returns: Colleague[] };
      set_colleague_role: {
        Args: { p_user_id: string; p_role: ColleagueRole };
        Returns: undefined;
      };
      remove_colleague: { Args: { p_user_id: string }; Returns: undefined };
      invite_colleague: {
        Args: { p_email: string; p_role: ColleagueRole };
        Returns: IssuedInvitation;
      };
      withdraw_invitation: { Args: { p_invitation_id: string }; Returns: undefined };
      accept_invitation: { Args: { p_code: string }; Returns: InvitationAnswer };
      import_members: {
        Args: { p_organization_id: string; p_rows: Json; p_new_categories?: Json };
        Returns: Json;
      };
      open_checkin: {
        Args: { p_checkin_id: string; p_checkin_pin: string };
        Returns: DoorOpeningAnswer;
      };
      political_organization_exists: {
        Args: {
          p_party: string;
          p_is_landesverband: boolean;
          p_bundesland?: string | null;
          p_plz?: string | null;
        };
        Returns: boolean;
      };
    };
    Enums: { [_ in never]: never };
    CompositeTypes: { [_ in never]: never };
  };
};

export type Json = string | number | boolean | null | { [key: string]: Json | undefined } | Json[];

type PublicTables = Database["public"]["Tables"];
export type TableName = keyof PublicTables;
export type Row<T extends TableName> = PublicTables[T]["Row"];
export type Insert<T extends TableName> = PublicTables[T]["Insert"];
export type Update<T extends TableName> = PublicTables[T]["Update"];
