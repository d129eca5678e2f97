// The page of the report print test: a finished meeting of 90 members, made into the
// program's own report and printed through its own frame, as the export does after loading.
// Bundled by report-print.test.mjs; the window behind the frame says "Hauptfenster".
import { MAKER_BRANDING } from "../../ui/events/export/branding";
import { buildExportData } from "../../ui/events/export/export-data";
import { printInFrame } from "../../ui/events/export/print-frame";
import { buildReportHtml } from "../../ui/events/export/report-html";
import { presenceReportSection } from "../../ui/presence/report-section";
import { requiredCount } from "../../ui/shared/quorum";

const MEMBERS = 90;
const CATEGORIES = [
  { name: "Ordentliches Mitglied", voting_right_type: "full" },
  { name: "Jugend", voting_right_type: "partial" },
  { name: "Fördermitglied", voting_right_type: "none" },
];

const event = {
  id: "e1",
  name: "Jahreshauptversammlung 2026",
  location: "Bürgerhaus am Markt",
  event_date: "2026-03-22T19:00:00",
  member_count: 60,
  quorum_percentage: 50,
  quorum_plus_one: true,
  finished_at: "2026-03-22T21:00:00Z",
};

// Names sort by last name as the backend returns them; the last one is "Zybulka".
const members = Array.from({ length: MEMBERS }, (_, i) => ({
  id: `m${i}`,
  member_number: String(1001 + i),
  first_name: `Vorname${String(i).padStart(2, "0")}`,
  last_name: i === MEMBERS - 1 ? "Zybulka" : `Mitglied${String(i).padStart(2, "0")}`,
  member_categories: CATEGORIES[i % 3],
}));

const at = (minute) => new Date(Date.UTC(2026, 2, 22, 17, 30 + minute)).toISOString();
// Most came, every fifth of them left early, some supporting members never came.
const checkins = members
  .filter((_, i) => i % 3 !== 2 || i % 2 === 0)
  .map((member, i) => ({
    member_id: member.id,
    is_present: i % 5 !== 0,
    checked_in_at: at(i % 40),
    checked_out_at: i % 5 === 0 ? at(80 + (i % 20)) : null,
    counts_for_quorum: member.member_categories.voting_right_type !== "none",
  }));
const movements = checkins.flatMap((checkin) => [
  {
    member_id: checkin.member_id,
    direction: "in",
    at: checkin.checked_in_at,
    counts_for_quorum: checkin.counts_for_quorum,
  },
  ...(checkin.checked_out_at
    ? [{ member_id: checkin.member_id, direction: "out", at: checkin.checked_out_at }]
    : []),
]);
const findings = [
  {
    found_at: at(45),
    label: "Eröffnung",
    present: 50,
    present_voting: 34,
    required: 31,
    reached: true,
    weight_full: 20,
    weight_partial: 14,
    weight_none: 16,
    annotation: null,
  },
];

const data = buildExportData(event, members, checkins, new Date());
const html = buildReportHtml({
  event,
  organization: { name: "Turnverein Musterstadt e. V.", city: "Musterstadt" },
  data,
  fontCssUrl: new URL("/report-fonts/fonts.css", document.baseURI).href,
  branding: MAKER_BRANDING,
  presenceHtml: presenceReportSection({
    movements,
    findings,
    required: requiredCount(event),
    finishedAt: event.finished_at,
  }),
});
document.body.innerHTML = "<h1>Hauptfenster</h1>";
printInFrame(html);
