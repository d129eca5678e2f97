// German names are written three ways: "Müller", "Mueller" and, on keyboards without
// umlauts, "Muller"; "Strauß" also as "Strauss". Searches compare folded text so that
// each spelling finds the others. Both the search text and the searched fields are folded
// the same way, so a fold that also shortens other words ("Michael" → "michal") still
// matches whatever is typed of them.

const COMBINING_MARKS = /\p{M}/gu;

/** Text folded for searching: lower case, accents dropped, ß as ss, ae/oe/ue as a/o/u. */
export function foldForSearch(text: string): string {
  return text
    .toLowerCase()
    .normalize("NFD")
    .replace(COMBINING_MARKS, "")
    .replace(/ß/g, "ss")
    .replace(/ae/g, "a")
    .replace(/oe/g, "o")
    .replace(/ue/g, "u");
}
