// The compact form of the postcode table that the build writes and the UI reads:
// every place name once, then per postcode (ascending) the distance to the previous
// postcode and the indices of its places, all in base 36.
//   names:   "Aach|Aachen|…"
//   entries: "<delta>:<index>,<index>;<delta>:<index>;…"

export interface CompactPostcodeTable {
  names: string;
  entries: string;
}

export type PostcodeTable = ReadonlyMap<string, readonly string[]>;

const NAME_SEPARATOR = "|";

/** Packs postcode → places (places already in display order) into the compact form. */
export function packPostcodeTable(table: PostcodeTable): CompactPostcodeTable {
  const names: string[] = [];
  const indexOf = new Map<string, number>();
  const entries: string[] = [];
  let previous = 0;
  for (const code of [...table.keys()].sort()) {
    if (!/^\d{5}$/.test(code))
      throw new Error(`Postleitzahl ${JSON.stringify(code)} hat nicht fünf Ziffern`);
    const indices = table.get(code)!.map((name) => {
      if (name === "" || name.includes(NAME_SEPARATOR))
        throw new Error(`Ortsname ${JSON.stringify(name)} ist nicht darstellbar`);
      let index = indexOf.get(name);
      if (index === undefined) {
        index = names.push(name) - 1;
        indexOf.set(name, index);
      }
      return index.toString(36);
    });
    const value = Number(code);
    entries.push(`${(value - previous).toString(36)}:${indices.join(",")}`);
    previous = value;
  }
  return { names: names.join(NAME_SEPARATOR), entries: entries.join(";") };
}

export function unpackPostcodeTable({ names, entries }: CompactPostcodeTable): PostcodeTable {
  const nameList = names.split(NAME_SEPARATOR);
  const table = new Map<string, string[]>();
  let code = 0;
  for (const entry of entries.split(";")) {
    const [delta, indices] = entry.split(":");
    code += parseInt(delta, 36);
    table.set(
      String(code).padStart(5, "0"),
      indices.split(",").map((index) => nameList[parseInt(index, 36)]),
    );
  }
  return table;
}
