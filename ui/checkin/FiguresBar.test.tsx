import { describe, expect, it } from "vitest";
import { render, screen } from "@testing-library/react";
import { quorumFigures } from "../shared/quorum-progress";
import { FiguresBar } from "./FiguresBar";

const event = (member_count: number, quorum_percentage: number, quorum_plus_one: boolean) => ({
  member_count,
  quorum_percentage,
  quorum_plus_one,
});

describe("figures bar", () => {
  it.each([
    [
      "nobody required: reached from the start with an empty bar",
      event(0, 50, false),
      0,
      "0%",
      true,
      null,
    ],
    ["more present than required: full bar", event(4, 50, false), 5, "100%", true, null],
    [
      "half way",
      event(40, 50, true),
      7,
      `${(7 / 21) * 100}%`,
      false,
      "Noch 14 Mitglieder bis zum Quorum",
    ],
  ])("%s", (_, settings, present, width, reached, missing) => {
    const { container } = render(
      <FiguresBar figures={quorumFigures(settings, present)} total={settings.member_count} />,
    );
    expect(screen.getByTestId("figure-present")).toHaveTextContent(String(present));
    expect(screen.getByTestId("figure-total")).toHaveTextContent(String(settings.member_count));
    expect((container.querySelector(".kiosk-progress__fill") as HTMLElement).style.width).toBe(
      width,
    );
    expect(screen.queryByText("✅ Quorum erreicht!") !== null).toBe(reached);
    expect(
      screen.getByTestId("figure-required").classList.contains("kiosk-figure__value--reached"),
    ).toBe(reached);
    if (missing) expect(screen.getByText(missing)).toBeInTheDocument();
    else expect(screen.queryByText(/bis zum Quorum/)).toBeNull();
  });
});
