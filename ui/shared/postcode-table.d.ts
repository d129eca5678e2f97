// The module the build's postcode plugin generates from data/plz_ort.csv.
declare module "virtual:postcode-table" {
  const table: import("./postcode-format").CompactPostcodeTable;
  export default table;
}
