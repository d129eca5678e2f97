// Spreadsheets save CSV as UTF-8 (often with a byte-order mark) or, from older Excel, as
// Windows-1252. A file that is not valid UTF-8 is taken as Windows-1252.

export type TextEncodingChoice = "utf-8" | "windows-1252";

export interface DecodedText {
  text: string;
  encoding: TextEncodingChoice;
}

const hasUtf8Mark = (bytes: Uint8Array) =>
  bytes.length >= 3 && bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf;

export function detectEncoding(bytes: Uint8Array): TextEncodingChoice {
  if (hasUtf8Mark(bytes)) return "utf-8";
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
  // TextDecoder drops a UTF-8 byte-order mark by itself
  return { text: new TextDecoder(encoding).decode(bytes), encoding };
}
