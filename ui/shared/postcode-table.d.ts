declare module "virtual:postcode-table" {
  import type { CompactPostcodeTable } from "./postcode-format";
  const table: CompactPostcodeTable;
  export default table;
}
