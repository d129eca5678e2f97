import { describe, expect, it } from "vitest";
import { readPostcodeCsv } from "../build/postcode-table";
import { packPostcodeTable, unpackPostcodeTable } from "./postcode-format";
import { loadPostcodeTable, lookupPostcode, postcodeDigits } from "./postcodes";

describe("postcode lookup on the shipped table", () => {
  it.each([
    ["01067", "Dresden"],
    ["10115", "Berlin"],
    ["80331", "München"],
    ["60311", "Frankfurt am Main"],
    ["14669", "Ketzin/Havel"],
    // several places: the first in German order, where umlauts sort with their base letter
    ["02923", "Hähnichen"],
    ["54539", "Ürzig"],
    ["99998", "Körner"],
    ["00000", null],
    ["99999", null],
    ["0106", null],
    ["", null],
  ])("%j gives %j", async (postcode, place) => {
    expect(await lookupPostcode(postcode)).toBe(place);
  });

  it("holds every postcode of the data with all its places", async () => {
    const table = await loadPostcodeTable();
    expect(table.size).toBe(8170);
    expect([...table.values()].reduce((sum, places) => sum + places.length, 0)).toBe(12869);
    expect(table.get("02923")).toEqual(["Hähnichen", "Horka", "Kodersdorf"]);
    expect(Math.max(...[...table.values()].map((places) => places.length))).toBe(39);
  });
});

describe("postcode table build", () => {
  const csv =
    "plz,ort\n01067,Dresden\n02923,Horka\n02923,Hähnichen\n10115,Berlin\n99998,Körner\n99998,Mühlhausen\n";

  it("sorts the places of a postcode in German order and survives packing", () => {
    const table = readPostcodeCsv(csv);
    expect(table.get("02923")).toEqual(["Hähnichen", "Horka"]);
    const packed = packPostcodeTable(table);
    expect(unpackPostcodeTable(packed)).toEqual(table);
    expect(packed.names.split("|")).toHaveLength(6);
  });

  it.each([
    ["ort,plz\n01067,Dresden\n", /Kopfzeile/],
    ["plz,ort\n1067,Dresden\n", /Zeile 2/],
    ["plz,ort\n01067,\n", /Zeile 2/],
  ])("refuses a malformed file %j", (text, message) => {
    expect(() => readPostcodeCsv(text)).toThrow(message);
  });
});

describe("postcodeDigits", () => {
  it.each([
    ["01067", "01067"],
    ["0a1b0", "010"],
    ["123456", "12345"],
    ["PLZ 80-331", "80331"],
    ["", ""],
  ])("%j keeps %j", (typed, kept) => {
    expect(postcodeDigits(typed)).toBe(kept);
  });
});
