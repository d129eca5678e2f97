import { describe, expect, it } from "vitest";
import { buildCsv, csvCell, csvFileName } from "./csv";
import type { ExportCheckin, ExportMember } from "./export-api";
import { buildExportData, type ExportEvent } from "./export-data";
import { MEMBER_COUNT_MISSING } from "../../shared/quorum";
import { buildReportHtml, escapeHtml } from "./report-html";
import { reportFontCssUrl } from "./run-export";

const NOW = new Date("2026-03-23T09:00:00Z");
const EVENT: ExportEvent = {
  id: "e1",
  name: "Jahreshauptversammlung 2026",
  location: "Vereinsheim",
  event_date: "2026-03-22T19:00:00",
  member_count: 4,
  quorum_percentage: 50,
  quorum_plus_one: false,
  finished_at: "2026-03-22T21:00:00Z",
};

const member = (
  id: string,
  last: string,
  first: string,
  number: string | null,
  category: ExportMember["member_categories"],
): ExportMember => ({
  id,
  member_number: number,
  first_name: first,
  last_name: last,
  member_categories: category,
});
const FULL = { name: "Ordentlich", voting_right_type: "full" };
const MEMBERS = [
  member("m1", "Albers", "Anna", "1001", FULL),
  member("m2", "Brandt", "Bernd", "1002", { name: "Jugend", voting_right_type: "partial" }),
  member("m3", "Conrad", "Clara", null, null),
  member("m4", "Özdemir", "Ömer", "1004", { name: "Gast", voting_right_type: "none" }),
];
const CHECKINS: ExportCheckin[] = [
  {
    member_id: "m1",
    is_present: true,
    checked_in_at: "2026-03-22T17:55:00+00:00",
    checked_out_at: null,
  },
  {
    member_id: "m2",
    is_present: false,
    checked_in_at: "2026-03-22T18:01:00+00:00",
    checked_out_at: "2026-03-22T20:15:00+00:00",
  },
  // an inactive member's check-in: not in the member list, so neither a row nor counted
  {
    member_id: "gone",
    is_present: true,
    checked_in_at: "2026-03-22T18:00:00+00:00",
    checked_out_at: null,
  },
];

describe("export rows and figures", () => {
  const data = buildExportData(EVENT, MEMBERS, CHECKINS, NOW);

  it("derives one row per active member in load order", () => {
    expect(data.rows).toEqual([
      {
        number: "1001",
        name: "Albers, Anna",
        category: "Ordentlich",
        votingRight: "Vollstimmrecht",
        status: "Anwesend",
        checkIn: "18:55",
        checkOut: "–",
      },
      {
        number: "1002",
        name: "Brandt, Bernd",
        category: "Jugend",
        votingRight: "Teilstimmrecht",
        status: "Ausgecheckt",
        checkIn: "19:01",
        checkOut: "21:15",
      },
      {
        number: "–",
        name: "Conrad, Clara",
        category: "–",
        votingRight: "–",
        status: "Nicht erschienen",
        checkIn: "–",
        checkOut: "–",
      },
      {
        number: "1004",
        name: "Özdemir, Ömer",
        category: "Gast",
        votingRight: "Kein Stimmrecht",
        status: "Nicht erschienen",
        checkIn: "–",
        checkOut: "–",
      },
    ]);
  });

  it("the last record of a member counts", () => {
    const twice = buildExportData(
      EVENT,
      MEMBERS.slice(0, 1),
      [CHECKINS[0], { ...CHECKINS[0], is_present: false, checked_out_at: "2026-03-22T19:00:00Z" }],
      NOW,
    );
    expect(twice.rows[0].status).toBe("Ausgecheckt");
  });

  it.each([
    // member_count, percentage, +1, present → required, reached, participation, progress
    [40, 50, true, 21, 21, true, 53, 100],
    [40, 50, true, 10, 21, false, 25, (10 / 21) * 100],
    [15, 35, false, 6, 6, true, 40, 100],
    [7, 30, true, 2, 4, false, 29, 50],
    // without entitled members entered the quorum is never called reached
    [0, 50, false, 0, 0, false, 0, 0],
    [0, 50, false, 1, 0, false, 0, 0],
  ])(
    "%i members, %i %%, +1 %s, %i present",
    (memberCount, percentage, plusOne, present, required, reached, participation, progress) => {
      const members = Array.from({ length: present }, (_, i) =>
        member(`p${i}`, `N${i}`, "V", String(i), null),
      );
      const checkins = members.map((m) => ({
        member_id: m.id,
        is_present: true,
        checked_in_at: null,
        checked_out_at: null,
      }));
      const { figures } = buildExportData(
        {
          ...EVENT,
          member_count: memberCount,
          quorum_percentage: percentage,
          quorum_plus_one: plusOne,
        },
        members,
        checkins,
        NOW,
      );
      expect(figures).toMatchObject({ present, required, reached, participation, memberCount });
      expect(figures.progress).toBeCloseTo(progress);
    },
  );

  it("counts the stays of members without a vote as present, not towards the quorum", () => {
    // Albers votes, Özdemir is a guest without a vote: two present, one for the quorum of two
    const stays: ExportCheckin[] = [
      { ...CHECKINS[0], counts_for_quorum: true },
      { ...CHECKINS[0], member_id: "m4", counts_for_quorum: false },
    ];
    const { figures } = buildExportData(EVENT, MEMBERS, stays, NOW);
    expect(figures).toMatchObject({ present: 2, presentVoting: 1, required: 2, reached: false });
    expect(figures.participation).toBe(25);
    expect(buildCsv(EVENT, buildExportData(EVENT, MEMBERS, stays, NOW))).toContain(
      '"Anwesend: 2 (davon 1 stimmberechtigt) / Benötigt: 2 / Gesamt: 4"',
    );
  });

  it("shows the event date as stored and today in Berlin", () => {
    expect(data.figures.eventDateText).toBe("22.03.2026, 19:00");
    expect(buildExportData(EVENT, [], [], new Date("2026-12-31T23:30:00Z")).figures.today).toBe(
      "01.01.2027",
    );
  });
});

describe("CSV file", () => {
  it("writes the head, the header and the rows, quoted, with a BOM and no final line feed", () => {
    const csv = buildCsv(EVENT, buildExportData(EVENT, MEMBERS, CHECKINS, NOW));
    expect(csv).toBe(
      "\uFEFF" +
        [
          '"Tessaro Export – Jahreshauptversammlung 2026"',
          '"Datum: 22.03.2026, 19:00"',
          '"Anwesend: 1 / Benötigt: 2 / Gesamt: 4"',
          "",
          '"Nr.","Name","Kategorie","Stimmrecht","Status","Check-In","Check-Out"',
          '"1001","Albers, Anna","Ordentlich","Vollstimmrecht","Anwesend","18:55","–"',
          '"1002","Brandt, Bernd","Jugend","Teilstimmrecht","Ausgecheckt","19:01","21:15"',
          '"–","Conrad, Clara","–","–","Nicht erschienen","–","–"',
          '"1004","Özdemir, Ömer","Gast","Kein Stimmrecht","Nicht erschienen","–","–"',
        ].join("\n"),
    );
    expect(csv.endsWith("\n")).toBe(false);
    expect(csv).not.toContain("\r");
  });

  it("without members only the head lines remain", () => {
    expect(buildCsv(EVENT, buildExportData(EVENT, [], [], NOW)).split("\n")).toHaveLength(5);
  });

  it.each([
    ['Max "Maxi" Muster', '"Max ""Maxi"" Muster"'],
    ["Müller, Jürgen", '"Müller, Jürgen"'],
    ["", '""'],
    ['=HYPERLINK("x")', '"\'=HYPERLINK(""x"")"'],
    ["+49 170", '"\'+49 170"'],
    ["-1", '"\'-1"'],
    ["@SUMME(A1)", '"\'@SUMME(A1)"'],
    ["–", '"–"'],
  ])("cell %j → %s", (value, cell) => {
    expect(csvCell(value)).toBe(cell);
  });

  it.each([
    [
      "Jahreshauptversammlung 2026",
      "2026-03-22T19:00:00",
      "Tessaro_Jahreshauptversammlung_2026_2026-03-22.csv",
    ],
    [
      "Mitgliederversammlung Süd/Ost – März!",
      "2026-07-01T18:00:00",
      "Tessaro_Mitgliederversammlung_S_d_Ost___M_rz__2026-07-01.csv",
    ],
    ["Grillfest 🎉", "2026-08-01T12:00:00", "Tessaro_Grillfest___2026-08-01.csv"],
  ])("file name of %j", (name, event_date, fileName) => {
    expect(csvFileName({ name, event_date })).toBe(fileName);
  });
});

describe("printed report", () => {
  const branding = {
    logoDataUrl: "data:image/jpeg;base64,AAAA",
    logoAlt: "Tessaro Labs",
    brandLine: "Tessaro Labs · Leipzig · tessaro.example",
  };
  const render = (event: ExportEvent, members = MEMBERS, checkins = CHECKINS) =>
    buildReportHtml({
      event,
      data: buildExportData(event, members, checkins, NOW),
      fontCssUrl: "http://app.test/report-fonts/fonts.css",
      branding,
    });
  const textOf = (html: string) => new DOMParser().parseFromString(html, "text/html");

  it("prints markup in names as text", () => {
    const evil = '<img src=x onerror="alert(1)">';
    const html = render(
      { ...EVENT, name: `<b>JHV</b> & "Co"`, location: evil },
      [
        member("m1", "<script>alert(1)</script>", "O'Neil", "<i>7</i>", {
          name: "<u>A</u>",
          voting_right_type: "full",
        }),
      ],
      [],
    );
    const doc = textOf(html);
    expect(doc.querySelectorAll("script, b, u, i, img[onerror]")).toHaveLength(0);
    expect(doc.title).toBe('Tessaro – <b>JHV</b> & "Co"');
    expect(doc.querySelector("h1")?.textContent).toBe('<b>JHV</b> & "Co"');
    expect(doc.body.textContent).toContain("<script>alert(1)</script>, O'Neil");
    expect(doc.body.textContent).toContain(`📍 ${evil}`);
    expect(escapeHtml(`<a href="x">'&'</a>`)).toBe(
      "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;",
    );
  });

  it("has the letterhead, figures, badge, member sections and footer", () => {
    const doc = textOf(render(EVENT));
    const text = doc.body.textContent ?? "";
    expect(doc.documentElement.lang).toBe("de");
    expect(doc.querySelector("link[rel=stylesheet]")?.getAttribute("href")).toBe(
      "http://app.test/report-fonts/fonts.css",
    );
    expect(doc.querySelector("header img")?.getAttribute("alt")).toBe("Tessaro Labs");
    expect(text).toContain("Erstellt am 23.03.2026");
    expect(text).toContain("📅 22.03.2026, 19:00");
    expect(text).toContain("⚖️ Quorum 50%");
    const cards = [...doc.querySelectorAll(".card")].map((c) => c.textContent);
    expect(cards).toEqual(["1Anwesend", "2Benötigt", "4Gesamt", "25%Beteiligung"]);
    expect(text).toContain("Quorum-Fortschritt50%");
    expect(text).toContain("✗ Quorum nicht erreicht");
    const sections = [...doc.querySelectorAll(".section .title")].map((t) => t.textContent);
    expect(sections).toEqual(["Anwesend", "Ausgecheckt", "Nicht erschienen"]);
    expect(doc.querySelector("footer")?.textContent).toBe(
      "Tessaro Labs · Leipzig · tessaro.exampleTessaro v1.0 · 23.03.2026",
    );
  });

  it("leaves out empty sections and the place; shows +1 and the reached badge", () => {
    const doc = textOf(
      render(
        { ...EVENT, location: null, member_count: 2, quorum_plus_one: true },
        [MEMBERS[0], MEMBERS[2]],
        [CHECKINS[0], { ...CHECKINS[0], member_id: "m3" }],
      ),
    );
    const text = doc.body.textContent ?? "";
    expect([...doc.querySelectorAll(".section .title")].map((t) => t.textContent)).toEqual([
      "Anwesend",
    ]);
    expect(text).not.toContain("📍");
    expect(text).toContain("⚖️ Quorum 50% +1");
    expect(text).toContain("✓ Quorum erreicht – Beschlussfähigkeit hergestellt");
    expect(doc.querySelectorAll(".card")[3].textContent).toBe("100%Beteiligung");
  });

  it("counts heads and voters apart, and never judges a meeting without its entitled members", () => {
    const guest: ExportCheckin = { ...CHECKINS[0], member_id: "m4", counts_for_quorum: false };
    const cards = (doc: Document) => [...doc.querySelectorAll(".card")].map((c) => c.textContent);

    const counted = textOf(render(EVENT, MEMBERS, [CHECKINS[0], guest]));
    expect(cards(counted)).toEqual([
      "2 (davon 1 stimmberechtigt)Anwesend",
      "2Benötigt",
      "4Gesamt",
      "25%Beteiligung",
    ]);
    expect(counted.body.textContent).toContain("✗ Quorum nicht erreicht");

    const missing = textOf(render({ ...EVENT, member_count: 0 }, MEMBERS, [CHECKINS[0], guest]));
    const text = missing.body.textContent ?? "";
    expect(cards(missing)).toEqual([
      "2 (davon 1 stimmberechtigt)Anwesend",
      "–Benötigt",
      "0Gesamt",
      "–Beteiligung",
    ]);
    expect(text).toContain(MEMBER_COUNT_MISSING);
    expect(text).not.toMatch(/beschlussfähig|Quorum erreicht|Quorum nicht erreicht/i);
  });

  it.each([
    [{ name: "Turnverein Nord e. V.", city: "Kiel" }, "Turnverein Nord e. V. · Kiel"],
    [{ name: "Turnverein Nord e. V.", city: "  " }, "Turnverein Nord e. V."],
    [{ name: "<b>TV</b>", city: null }, "<b>TV</b>"],
  ])("names the organization %j above the event", (organization, line) => {
    const doc = textOf(
      buildReportHtml({
        event: EVENT,
        organization,
        data: buildExportData(EVENT, MEMBERS, CHECKINS, NOW),
        fontCssUrl: "http://app.test/report-fonts/fonts.css",
        branding,
      }),
    );
    expect(doc.querySelector(".organization")?.textContent).toBe(line);
    expect(doc.querySelector(".organization + h1")?.textContent).toBe(EVENT.name);
  });

  it("ends with lines to sign for the chair and the minute-taker, before the footer", () => {
    const doc = textOf(render(EVENT));
    expect(doc.querySelector(".organization")).toBeNull();
    const signatures = [...doc.querySelectorAll(".signature")].map((s) => ({
      role: s.querySelector(".role")?.textContent,
      hasLine: s.querySelector(".line") !== null,
    }));
    expect(signatures).toEqual([
      { role: "Versammlungsleitung", hasLine: true },
      { role: "Protokoll", hasLine: true },
    ]);
    expect(doc.querySelector("main")?.lastElementChild?.className).toBe("signatures");
  });

  it("prints page by page: whole rows and words, titles with their rows, headers repeated", () => {
    const html = render(EVENT);
    const css = textOf(html).querySelector("style")?.textContent ?? "";
    // A document held to the frame's height would print as one page.
    expect(css).toMatch(
      /@media print\{html,body\{height:auto!important;overflow:visible!important\}\}/,
    );
    expect(css).toContain("thead{display:table-header-group}");
    expect(css).toMatch(/tr\{break-inside:avoid/);
    expect(css).toMatch(/\.section-title\{[^}]*break-after:avoid/);
    expect(css).not.toMatch(/break-all|overflow-wrap:anywhere|hyphens:auto/);
    const rights = [...textOf(html).querySelectorAll("td.whole")].map((td) => td.textContent);
    expect(rights).toEqual(
      expect.arrayContaining(["Vollstimmrecht", "Teilstimmrecht", "Kein Stimmrecht"]),
    );
  });

  it("an event without check-ins lists everyone as not attended", () => {
    const doc = textOf(render(EVENT, MEMBERS, []));
    expect([...doc.querySelectorAll(".section .title")].map((t) => t.textContent)).toEqual([
      "Nicht erschienen",
    ]);
    expect(doc.querySelector(".section .count")?.textContent).toBe("4");
    expect(doc.body.textContent).toContain("✗ Quorum nicht erreicht");
  });
});

describe("report font stylesheet address", () => {
  it.each([
    ["/report-fonts/fonts.css", "tessaro://app/events", "tessaro://app/report-fonts/fonts.css"],
    [
      "/report-fonts/fonts.css",
      "http://127.0.0.1:5173/events",
      "http://127.0.0.1:5173/report-fonts/fonts.css",
    ],
    [
      "https://fonts.example.com/css2?family=Syne:wght@700;800",
      "tessaro://app/events",
      "https://fonts.example.com/css2?family=Syne:wght@700;800",
    ],
  ])("%s from %s", (setting, base, url) => {
    expect(reportFontCssUrl(setting, base)).toBe(url);
  });
});
