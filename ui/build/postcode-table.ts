// Reads the postcode CSV (header "plz,ort", one line per postcode and place) into
// postcode → places, the places of one postcode in German alphabetical order.
import type { PostcodeTable } from "../shared/postcode-format";

const LINE = /^(\d{5}),(.+)$/;

export function readPostcodeCsv(csv: string, collator = new Intl.Collator("de")): PostcodeTable {
  const lines = csv.replace(/^\uFEFF/, "").split(/\r?\n/);
  if (lines[0]?.trim() !== "plz,ort") throw new Error("Postleitzahlen-Tabelle: Kopfzeile \"plz,ort\" fehlt");
  const table = new Map<string, string[]>();
  lines.slice(1).forEach((line, i) => {
    if (line.trim() === "") return;
    const match = LINE.exec(line);
    if (!match) throw new Error(`Postleitzahlen-Tabelle, Zeile ${i + 2}: ${JSON.stringify(line)} ist keine Zeile "plz,ort"`);
    const places = table.get(match[1]) ?? [];
    if (!places.includes(match[2])) places.push(match[2]);
    table.set(match[1], places);
  });
  for (const places of table.values()) places.sort(collator.compare);
  return table;
}
