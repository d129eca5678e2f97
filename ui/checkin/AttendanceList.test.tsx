import { describe, expect, it, vi } from "vitest";
import { render, screen, within } from "@testing-library/react";
import { AttendanceList } from "./AttendanceList";
import type { CheckinRow, MemberEntry } from "./types";

function member(
  id: string,
  firstName: string,
  lastName: string,
  votingRightType: string | null,
  provisional = false,
): MemberEntry {
  return {
    id,
    firstName,
    lastName,
    memberNumber: id.replace("m", "10"),
    categoryId: null,
    categoryName: "Aktive",
    votingRightType,
    provisional,
  };
}

const members = [
  member("m1", "Anna", "Albers", "full"),
  member("m2", "Bernd", "Brandt", "weighted"),
  member("m3", "Greta", "Gast", "none", true),
];
const checkins: CheckinRow[] = [{ event_id: "e", member_id: "m1", is_present: true }];

const headings = () => screen.getAllByRole("heading").map((h) => h.textContent);

describe("attendance list", () => {
  it("shows only groups with members, then always the not-attended group", () => {
    render(
      <AttendanceList
        members={members}
        checkins={checkins}
        search=""
        busyMemberId={null}
        onSelect={() => {}}
      />,
    );
    expect(headings()).toEqual(["EINGECHECKT (1)", "NICHT TEILGENOMMEN (2)"]);
    const absent = within(screen.getByTestId("group-absent"));
    expect(absent.getAllByTestId("member-name").map((n) => n.textContent)).toEqual([
      "Brandt, Bernd",
      "Gast, Greta",
    ]);
    expect(absent.getByText("VORLÄUFIG")).toBeInTheDocument();
    expect(absent.getByText("⚖️ Teilstimmrecht")).toBeInTheDocument();
    expect(
      within(screen.getByTestId("group-in")).getByText("⚖️ Vollstimmrecht"),
    ).toBeInTheDocument();
    expect(screen.getAllByText(/⚖️/)).toHaveLength(2);
  });

  it("tells when the search matches nobody", () => {
    render(
      <AttendanceList
        members={members}
        checkins={checkins}
        search="zz"
        busyMemberId={null}
        onSelect={() => {}}
      />,
    );
    expect(headings()).toEqual(["NICHT TEILGENOMMEN (0)"]);
    expect(screen.getByText("Keine Mitglieder gefunden.")).toBeInTheDocument();
  });

  it("shows an empty not-attended group without the message while others match", () => {
    const everyone = members.map((m) => ({ event_id: "e", member_id: m.id, is_present: false }));
    render(
      <AttendanceList
        members={members}
        checkins={everyone}
        search=""
        busyMemberId={null}
        onSelect={() => {}}
      />,
    );
    expect(headings()).toEqual(["AUSGECHECKT (3)", "NICHT TEILGENOMMEN (0)"]);
    expect(screen.queryByText("Keine Mitglieder gefunden.")).toBeNull();
  });

  it("opens the member of a clicked row", () => {
    const onSelect = vi.fn();
    render(
      <AttendanceList
        members={members}
        checkins={checkins}
        search=""
        busyMemberId={null}
        onSelect={onSelect}
      />,
    );
    screen.getByText("Brandt, Bernd").click();
    expect(onSelect).toHaveBeenCalledWith(members[1]);
  });
});
