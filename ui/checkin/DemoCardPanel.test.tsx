import { afterEach, describe, expect, it } from "vitest";
import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { FakeHostBridge, setFallbackHostBridge, type DemoInfo } from "../host";
import { cardMembers, DemoCardPanel } from "./DemoCardPanel";
import type { MemberEntry } from "./types";

const member = (id: string, firstName: string, lastName: string, memberNumber: string | null) =>
  ({
    id,
    memberNumber,
    firstName,
    lastName,
    categoryId: null,
    categoryName: null,
    votingRightType: "full",
    provisional: false,
  }) satisfies MemberEntry;

const members = [
  member("1", "Ben", "Becker", "1002"),
  member("2", "Anna", "Bauer", "1001"),
  member("3", "Ohne", "Nummer", null),
];

function withHost(info: DemoInfo | null) {
  const fake = new FakeHostBridge((name) =>
    name === "demo_info" ? info : { success: true, message: "Karte 1001 wurde aufgelegt." },
  );
  setFallbackHostBridge(fake);
  return fake;
}

afterEach(() => setFallbackHostBridge(new FakeHostBridge()));

describe("the door's demo card", () => {
  it("offers the members with a card, by name", () => {
    expect(cardMembers(members).map((m) => m.memberNumber)).toEqual(["1001", "1002"]);
  });

  it("is absent from an ordinary start", async () => {
    const fake = withHost(null);
    const { container } = render(<DemoCardPanel members={members} />);
    await waitFor(() => expect(fake.calls.map((c) => c.name)).toContain("demo_info"));
    expect(container).toBeEmptyDOMElement();
  });

  it("lays the chosen member's card and a blank one, and takes it away", async () => {
    const fake = withHost({ access: null, problem: "", card: { available: true, message: "" } });
    render(<DemoCardPanel members={members} />);
    const user = userEvent.setup();
    await user.selectOptions(await screen.findByLabelText("Demo-Mitglied"), "1002");
    await user.click(screen.getByRole("button", { name: "Karte auflegen" }));
    expect(await screen.findByText("Karte 1001 wurde aufgelegt.")).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Leere Karte auflegen" }));
    await user.click(screen.getByRole("button", { name: "Karte wegnehmen" }));
    expect(fake.calls.filter((c) => c.name === "demo_card").map((c) => c.args)).toEqual([
      { action: "present", memberNumber: "1002" },
      { action: "blank" },
      { action: "remove" },
    ]);
  });

  it("says what to install without the virtual reader", async () => {
    const message = "Für die Demo-Karte fehlt der virtuelle Kartenleser.";
    withHost({ access: null, problem: "", card: { available: false, message } });
    render(<DemoCardPanel members={members} />);
    expect(await screen.findByText(message)).toBeInTheDocument();
    expect(screen.queryByRole("button")).toBeNull();
  });
});
