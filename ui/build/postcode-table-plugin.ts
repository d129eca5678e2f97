import { readFile } from "node:fs/promises";
import { fileURLToPath } from "node:url";
import type { Plugin } from "vite";
import { packPostcodeTable } from "../shared/postcode-format";
import { readPostcodeCsv } from "./postcode-table";

export const POSTCODE_TABLE_MODULE = "virtual:postcode-table";
const RESOLVED_ID = "\0" + POSTCODE_TABLE_MODULE;
const DEFAULT_CSV = fileURLToPath(new URL("../data/plz_ort.csv", import.meta.url));

/**
 * Turns data/plz_ort.csv into the module `virtual:postcode-table` in compact form. The UI
 * imports it dynamically, so the table is its own chunk, fetched on first use.
 */
export function postcodeTablePlugin(csvPath: string = DEFAULT_CSV): Plugin {
  return {
    name: "tessaro-postcode-table",
    resolveId: (id) => (id === POSTCODE_TABLE_MODULE ? RESOLVED_ID : null),
    async load(id) {
      if (id !== RESOLVED_ID) return null;
      this.addWatchFile(csvPath);
      const compact = packPostcodeTable(readPostcodeCsv(await readFile(csvPath, "utf8")));
      return `export default ${JSON.stringify(compact)};\n`;
    },
  };
}
