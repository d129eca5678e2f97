import { dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { folderArrows, importsOf, loopsOf, sourceFiles } from "./folder-imports";

const UI_ROOT = dirname(dirname(fileURLToPath(import.meta.url)));

const arrows = (pairs: Record<string, string[]>) =>
  new Map(Object.entries(pairs).map(([from, to]) => [from, new Set(to)]));

describe("folder arrows", () => {
  it("reads imports, re-exports and lazy imports, relative ones only", () => {
    const text = [
      'import { a } from "../kit/Modal";',
      'import type { B } from "./types";',
      'export { c } from "../shared/csv-cell";',
      'const Page = lazy(() => import("../members/MembersScreen"));',
      'import { useState } from "react";',
    ].join("\n");
    expect(importsOf(text)).toEqual([
      "../kit/Modal",
      "./types",
      "../shared/csv-cell",
      "../members/MembersScreen",
    ]);
  });

  it.each<[string, Record<string, string[]>, string[][]]>([
    ["a tree", { frame: ["kit", "members"], members: ["kit", "shared"], kit: [] }, []],
    [
      "two folders using each other",
      { frame: ["events"], events: ["frame"] },
      [["events", "frame", "events"]],
    ],
    [
      "a loop over three folders",
      { checkin: ["members"], members: ["frame"], frame: ["checkin"] },
      [["checkin", "members", "frame", "checkin"]],
    ],
  ])("finds the loops in %s", (_, graph, loops) => {
    expect(loopsOf(arrows(graph))).toEqual(loops);
  });

  it("leaves no loop between the UI's folders", () => {
    expect(loopsOf(folderArrows(UI_ROOT, sourceFiles(UI_ROOT)))).toEqual([]);
  });
});
