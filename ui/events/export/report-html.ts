// The printed attendance report ("Anwesenheitsprotokoll") as one HTML document.
import { escapeHtml } from "../../shared/escape-html";
import { MEMBER_COUNT_MISSING, presentText } from "../../shared/quorum";
import type { AttendanceStatus, ExportData, ExportEvent, ExportRow } from "./export-data";

export { escapeHtml };

export interface ReportBranding {
  /** The maker's wordmark as an inline picture (data URL). */
  logoDataUrl: string;
  /** Alt text of the wordmark: the maker's company name. */
  logoAlt: string;
  /** Company name, town and web address, joined by " · ". */
  brandLine: string;
}

/** The organization the report is about, as its header names it. */
export interface ReportOrganization {
  name: string;
  city?: string | null;
}

export interface ReportInput {
  event: ExportEvent;
  organization?: ReportOrganization | null;
  data: ExportData;
  fontCssUrl: string;
  branding: ReportBranding;
  /** Sections about presence over time, as built HTML (findings and the curve). */
  presenceHtml?: string;
}

const GREEN = "#16A34A";
const RED = "#DC2626";
const BLUE = "#2563EB";
const GREY = "#64748B";
const AMBER = "#B45309";

const SECTIONS: ReadonlyArray<{ status: AttendanceStatus; color: string }> = [
  { status: "Anwesend", color: GREEN },
  { status: "Ausgecheckt", color: "#D97706" },
  { status: "Nicht erschienen", color: "#94A3B8" },
];

const STYLE = `
  *{box-sizing:border-box}
  html,body{margin:0;padding:0}
  /* Printing a frame paginates its document only when the document grows with its
     content; a document held to the frame's height would print as one clipped page. */
  @media print{html,body{height:auto!important;overflow:visible!important}}
  body{font-family:'DM Sans',Arial,sans-serif;font-size:12px;color:#0F172A;background:#fff;
    -webkit-print-color-adjust:exact;print-color-adjust:exact}
  @page{margin:12mm 0}
  @page:first{margin-top:0}
  .letterhead{position:relative;overflow:hidden;padding:32px 48px 28px;
    background:linear-gradient(135deg,#080C10 0%,#0F1620 100%);
    -webkit-print-color-adjust:exact;print-color-adjust:exact;display:flex;justify-content:space-between;align-items:flex-end}
  .letterhead::after{content:"";position:absolute;inset:0;z-index:1;pointer-events:none;
    background-image:linear-gradient(rgba(255,255,255,.04) 1px,transparent 1px),linear-gradient(90deg,rgba(255,255,255,.04) 1px,transparent 1px);
    background-size:32px 32px}
  .brand,.stamp{position:relative}
  .brand img{display:block;height:36px;width:auto}
  .product{display:flex;align-items:center;gap:10px;margin-top:12px}
  .product .rule{width:1px;height:20px;background:rgba(255,255,255,.2)}
  .product .name{font-family:'Syne',Arial,sans-serif;font-size:15px;font-weight:700;color:#3B82F6;line-height:1.2}
  .product .kind{font-size:11px;text-transform:uppercase;letter-spacing:.12em;color:rgba(255,255,255,.4)}
  .stamp{text-align:right}
  .stamp .created{font-size:11px;color:rgba(255,255,255,.35)}
  .stamp .version{font-family:monospace;font-size:10px;color:rgba(255,255,255,.2);margin-top:4px}
  .accent{height:3px;background:linear-gradient(90deg,#F5C842,#2563EB,#F5C842)}
  .content{padding:28px 48px 24px}
  .organization{font-size:13px;font-weight:500;color:${GREY};margin:0 0 6px}
  h1{font-family:'Syne',Arial,sans-serif;font-size:22px;font-weight:800;margin:0 0 8px}
  .facts{display:flex;flex-wrap:wrap;gap:18px;color:${GREY};font-size:12px}
  .quorum{margin-top:24px}
  .cards{display:grid;grid-template-columns:repeat(4,1fr);gap:12px}
  .card{background:#F8FAFC;border:1px solid #E2E8F0;border-radius:10px;padding:14px 16px}
  .card{break-inside:avoid}
  .card .value{font-family:'Syne',Arial,sans-serif;font-size:28px;font-weight:800;line-height:1.1}
  .card .value.long{font-size:17px;line-height:1.25}
  .card .label{margin-top:4px;font-size:10px;text-transform:uppercase;letter-spacing:.08em;color:${GREY}}
  .progress-head{display:flex;justify-content:space-between;margin-top:18px;font-size:11px;color:${GREY};font-weight:500}
  .track{height:8px;background:#E2E8F0;border-radius:999px;overflow:hidden;margin-top:6px}
  .fill{height:100%;border-radius:999px}
  .badge{display:inline-block;margin-top:14px;padding:6px 14px;border:1px solid;border-radius:999px;font-weight:500;font-size:12px}
  .section{margin-top:26px;break-inside:auto}
  .section-title{display:flex;align-items:center;gap:8px;margin-bottom:8px;break-after:avoid;page-break-after:avoid}
  .dot{width:8px;height:8px;border-radius:50%}
  .section-title .title{font-family:'Syne',Arial,sans-serif;font-size:13px;font-weight:700}
  .section-title .count{font-size:10px;color:${GREY}}
  table{width:100%;border-collapse:collapse;font-size:11px}
  th{background:#F1F5F9;color:${GREY};font-size:9px;font-weight:500;text-transform:uppercase;letter-spacing:.06em;text-align:left;padding:7px 8px}
  thead{display:table-header-group}
  td{padding:7px 8px;border-bottom:1px solid #F1F5F9;hyphens:manual}
  td.whole{white-space:nowrap}
  tr{break-inside:avoid;page-break-inside:avoid}
  tbody tr:nth-child(even){background:#f9fafb}
  .mono{font-family:monospace}
  .number{color:${GREY}}
  .member{font-weight:600}
  .state{font-weight:700}
  .signatures{display:flex;gap:48px;margin-top:56px;break-inside:avoid;page-break-inside:avoid}
  .signature{flex:1}
  .signature .line{border-bottom:1px solid #0F172A;height:40px}
  .signature .role{margin-top:6px;font-weight:600}
  .signature .hint{font-size:10px;color:${GREY};margin-top:2px}
  footer{break-inside:avoid;display:flex;justify-content:space-between;margin:32px 48px 28px;padding-top:12px;border-top:1px solid #E2E8F0;color:#CBD5E1;font-size:10px}
`;

function section(status: AttendanceStatus, color: string, rows: readonly ExportRow[]): string {
  if (rows.length === 0) return "";
  const body = rows
    .map(
      (row) =>
        `<tr><td class="mono number">${escapeHtml(row.number)}</td><td class="member">${escapeHtml(row.name)}</td>` +
        `<td>${escapeHtml(row.category)}</td><td class="whole">${escapeHtml(row.votingRight)}</td>` +
        `<td class="state whole" style="color:${color}">${escapeHtml(row.status)}</td>` +
        `<td class="mono whole">${escapeHtml(row.checkIn)}</td><td class="mono whole">${escapeHtml(row.checkOut)}</td></tr>`,
    )
    .join("");
  return (
    `<section class="section"><div class="section-title"><span class="dot" style="background:${color}"></span>` +
    `<span class="title">${escapeHtml(status)}</span><span class="count">${rows.length}</span></div>` +
    `<table><thead><tr><th style="width:80px">Nr.</th><th>Name</th><th>Kategorie</th><th>Stimmrecht</th>` +
    `<th style="width:130px">Status</th><th style="width:80px">Check-In</th><th style="width:90px">Check-Out</th></tr></thead>` +
    `<tbody>${body}</tbody></table></section>`
  );
}

/** "Turnverein Nord e. V. · Kiel"; the place only where one is entered. */
export function organizationLine({ name, city }: ReportOrganization): string {
  const place = city?.trim();
  return place ? `${name} · ${place}` : name;
}

function quorumBadge(figures: ExportData["figures"]): string {
  if (figures.memberCountMissing)
    return `<div class="badge" style="color:${AMBER};background:#FFFBEB;border-color:#FDE68A">⚠️ ${escapeHtml(MEMBER_COUNT_MISSING)}</div>`;
  return figures.reached
    ? `<div class="badge" style="color:${GREEN};background:#DCFCE7;border-color:#BBF7D0">✓ Quorum erreicht – Beschlussfähigkeit hergestellt</div>`
    : `<div class="badge" style="color:${RED};background:#FEF2F2;border-color:#FECACA">✗ Quorum nicht erreicht</div>`;
}

function quorumCards(figures: ExportData["figures"]): string {
  // Without the number of entitled members there is nothing to require or compare against.
  const judged = !figures.memberCountMissing;
  const verdict = !judged ? GREY : figures.reached ? GREEN : RED;
  const present = presentText({ present: figures.present, voting: figures.presentVoting });
  const cards: ReadonlyArray<[value: string, label: string, color: string]> = [
    [present, "Anwesend", BLUE],
    [judged ? String(figures.required) : "–", "Benötigt", verdict],
    [String(figures.memberCount), "Gesamt", GREY],
    [judged ? `${figures.participation}%` : "–", "Beteiligung", verdict],
  ];
  // "5 (davon 3 stimmberechtigt)" needs a smaller type to fit its card.
  return cards
    .map(
      ([value, label, color]) =>
        `<div class="card"><div class="value${value.includes(" ") ? " long" : ""}" style="color:${color}">${value}</div>` +
        `<div class="label">${label}</div></div>`,
    )
    .join("");
}

const SIGNATURES = ["Versammlungsleitung", "Protokoll"]
  .map(
    (role) =>
      `<div class="signature"><div class="line"></div><div class="role">${role}</div>` +
      `<div class="hint">Ort, Datum, Unterschrift</div></div>`,
  )
  .join("");

export function buildReportHtml({
  event,
  organization = null,
  data,
  fontCssUrl,
  branding,
  presenceHtml = "",
}: ReportInput): string {
  const { figures, rows } = data;
  const facts = [
    `<span>📅 ${escapeHtml(figures.eventDateText)}</span>`,
    event.location ? `<span>📍 ${escapeHtml(event.location)}</span>` : "",
    `<span>⚖️ Quorum ${event.quorum_percentage}%${event.quorum_plus_one ? " +1" : ""}</span>`,
  ].join("");
  const sections = SECTIONS.map(({ status, color }) =>
    section(
      status,
      color,
      rows.filter((row) => row.status === status),
    ),
  ).join("");
  const organizationHtml = organization?.name
    ? `<div class="organization">${escapeHtml(organizationLine(organization))}</div>`
    : "";

  return `<!doctype html>
<html lang="de">
<head>
<meta charset="utf-8">
<title>Tessaro – ${escapeHtml(event.name)}</title>
<link rel="stylesheet" href="${escapeHtml(fontCssUrl)}">
<style>${STYLE}</style>
</head>
<body>
<header class="letterhead">
  <div class="brand">
    <img src="${escapeHtml(branding.logoDataUrl)}" alt="${escapeHtml(branding.logoAlt)}">
    <div class="product"><span class="rule"></span><div><div class="name">Tessaro</div><div class="kind">Anwesenheitsprotokoll</div></div></div>
  </div>
  <div class="stamp"><div class="created">Erstellt am ${escapeHtml(figures.today)}</div><div class="version">TESSARO v1.0</div></div>
</header>
<div class="accent"></div>
<main class="content">
  ${organizationHtml}
  <h1>${escapeHtml(event.name)}</h1>
  <div class="facts">${facts}</div>
  <section class="quorum">
    <div class="cards">${quorumCards(figures)}</div>
    <div class="progress-head"><span>Quorum-Fortschritt</span><span>${Math.round(figures.progress)}%</span></div>
    <div class="track"><div class="fill" style="width:${figures.progress}%;background:${figures.reached ? GREEN : BLUE}"></div></div>
    ${quorumBadge(figures)}
  </section>
  ${sections}
  ${presenceHtml}
  <section class="signatures">${SIGNATURES}</section>
</main>
<footer><span>${escapeHtml(branding.brandLine)}</span><span class="mono">Tessaro v1.0 · ${escapeHtml(figures.today)}</span></footer>
</body>
</html>`;
}
