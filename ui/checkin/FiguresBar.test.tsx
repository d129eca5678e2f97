import { describe, expect, it } from "vitest";
import { render, screen } from "@testing-library/react";
import { quorumFigures } from "../shared/quorum-progress";
import { FiguresBar } from "./FiguresBar";

const event = (member_count: number, quorum_percentage: number, quorum_plus_one: boolean) => ({
  member_count,
  quorum_percentage,
  quorum_plus_one,
});
const all = (present: number) => ({ present, voting: present });

describe("figures bar", () => {
  it.each([
    ["more present than required: full bar", event(4, 50, false), all(5), "100%", true, null],
    [
      "half way",
      event(40, 50, true),
      all(7),
      `${(7 / 21) * 100}%`,
      false,
      "Noch 14 Mitglieder bis zum Quorum",
    ],
    ["one short", event(4, 50, false), all(1), "50%", false, "Noch 1 Mitglied bis zum Quorum"],
    [
      "supporting members fill neither the bar nor the quorum",
      event(4, 50, false),
      { present: 3, voting: 1 },
      "50%",
      false,
      "Noch 1 Mitglied bis zum Quorum",
    ],
    [
      "without entitled members entered nothing is reached and the bar stays empty",
      event(0, 50, false),
      all(3),
      "0%",
      false,
      /Quorum nicht prüfbar: Die Zahl der stimmberechtigten Mitglieder fehlt/,
    ],
  ])("%s", (_, settings, presence, width, reached, missing) => {
    const { container } = render(
      <FiguresBar figures={quorumFigures(settings, presence)} total={settings.member_count} />,
    );
    expect(screen.getByTestId("figure-present")).toHaveTextContent(String(presence.present));
    expect(screen.getByTestId("figure-total")).toHaveTextContent(String(settings.member_count));
    expect((container.querySelector(".kiosk-progress__fill") as HTMLElement).style.width).toBe(
      width,
    );
    expect(screen.queryByText("✅ Quorum erreicht!") !== null).toBe(reached);
    expect(
      screen.getByTestId("figure-required").classList.contains("kiosk-figure__value--reached"),
    ).toBe(reached);
    if (missing) expect(screen.getByText(missing)).toBeInTheDocument();
    else expect(screen.queryByText(/bis zum Quorum|nicht prüfbar/)).toBeNull();
  });

  it("names the voters beside the heads only where they differ", () => {
    const { rerender } = render(
      <FiguresBar figures={quorumFigures(event(10, 50, false), all(5))} total={10} />,
    );
    expect(screen.queryByTestId("figure-present-note")).toBeNull();
    rerender(
      <FiguresBar
        figures={quorumFigures(event(10, 50, false), { present: 5, voting: 3 })}
        total={10}
      />,
    );
    expect(screen.getByTestId("figure-present-note")).toHaveTextContent(
      "(davon 3 stimmberechtigt)",
    );
  });
});
