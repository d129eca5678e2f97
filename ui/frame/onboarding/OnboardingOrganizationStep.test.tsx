import { useState } from "react";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { loadPostcodeTable } from "../../shared/postcodes";
import { EMPTY_ENTRIES, type OnboardingEntries } from "./onboarding-rules";
import { OnboardingOrganizationStep } from "./OnboardingOrganizationStep";

function Harness() {
  const [entries, setEntries] = useState<OnboardingEntries>({
    ...EMPTY_ENTRIES,
    industry: "Politik",
    party: "SPD",
  });
  const [notFound, setNotFound] = useState(false);
  return (
    <OnboardingOrganizationStep
      entries={entries}
      onChange={setEntries}
      postcodeNotFound={notFound}
      onPostcodeNotFound={setNotFound}
      onSubmit={(e) => e.preventDefault()}
    />
  );
}

const postcode = () => screen.getByLabelText<HTMLInputElement>("PLZ *");
const place = () => screen.getByLabelText<HTMLInputElement>("Stadt");
const type = (text: string) => fireEvent.change(postcode(), { target: { value: text } });
// lets the lookups that are under way deliver their answers
const settle = () =>
  act(() => loadPostcodeTable().then(() => new Promise((resolve) => setTimeout(resolve, 0))));

describe("postcode of a local political branch", { timeout: 20_000 }, () => {
  it("fills the place and the name, or tells that the code is unknown", async () => {
    render(<Harness />);
    type("99999");
    await settle();
    expect(screen.getByText("PLZ nicht gefunden. Bitte prüfen.")).toBeInTheDocument();
    expect(place().value).toBe("");

    type("0a1067");
    expect(postcode().value).toBe("01067");
    expect(screen.queryByText("PLZ nicht gefunden. Bitte prüfen.")).toBeNull();
    await settle();
    expect(place().value).toBe("Dresden");
    expect(screen.getByTestId("name-preview")).toHaveTextContent("SPD – Dresden");

    type("010679");
    expect(postcode().value).toBe("01067");
    await settle();
    expect(place().value).toBe("Dresden");
  });

  it("drops the answer for a code the user has already changed", async () => {
    render(<Harness />);
    type("01067");
    type("0106");
    await settle();
    expect(place().value).toBe("");
    expect(screen.queryByTestId("name-preview")).toBeNull();
    expect(screen.queryByText("PLZ nicht gefunden. Bitte prüfen.")).toBeNull();
  });
});
