// Spreadsheets save CSV as UTF-8 (often with a byte-order mark) or, from older Excel, as
// Windows-1252; Excel's "Unicode-Text" is UTF-16 with a byte-order mark. A file without a
// mark that is not valid UTF-8 is taken as Windows-1252.

export type TextEncodingChoice = "utf-8" | "utf-16le" | "utf-16be" | "windows-1252";

export interface DecodedText {
  text: string;
  encoding: TextEncodingChoice;
}

// UTF-32's little-endian mark starts like UTF-16LE's; no spreadsheet writes UTF-32 text.
const BYTE_ORDER_MARKS: readonly [TextEncodingChoice, readonly number[]][] = [
  ["utf-8", [0xef, 0xbb, 0xbf]],
  ["utf-16le", [0xff, 0xfe]],
  ["utf-16be", [0xfe, 0xff]],
];

const startsWith = (bytes: Uint8Array, mark: readonly number[]) =>
  bytes.length >= mark.length && mark.every((byte, i) => bytes[i] === byte);

export function detectEncoding(bytes: Uint8Array): TextEncodingChoice {
  const marked = BYTE_ORDER_MARKS.find(([, mark]) => startsWith(bytes, mark));
  if (marked) return marked[0];
  try {
    new TextDecoder("utf-8", { fatal: true }).decode(bytes);
    return "utf-8";
  } catch {
    return "windows-1252";
  }
}

/** The file's text in the detected encoding, or in the one the office chose. */
export function decodeFile(bytes: Uint8Array, chosen?: TextEncodingChoice): DecodedText {
  const encoding = chosen ?? detectEncoding(bytes);
  // TextDecoder drops the byte-order mark of its own encoding by itself
  return { text: new TextDecoder(encoding).decode(bytes), encoding };
}
