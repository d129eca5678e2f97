// The report's part about presence over time: the quorum findings as a table and the
// presence curve as a drawing, or the reason why a meeting has no curve.
import { escapeHtml } from "../shared/escape-html";
import { berlinClock, presenceChartSvg } from "./presence-chart";
import { findingPresentText } from "./presence-format";
import { presenceCurve, type LedgerMovement } from "./presence-curve";

export interface ReportFinding {
  found_at: string;
  label: string | null;
  present: number;
  /** Null for findings recorded before voters were told apart. */
  present_voting?: number | null;
  required: number;
  reached: boolean;
  weight_full: number;
  weight_partial: number;
  weight_none: number;
  annotation: string | null;
}

export interface PresenceReportInput {
  movements: readonly LedgerMovement[];
  findings: readonly ReportFinding[];
  required: number;
  finishedAt: string | null;
}

export const FINDINGS_TITLE = "Feststellungen der Beschlussfähigkeit";
export const CURVE_TITLE = "Anwesenheitsverlauf";
export const NO_FINDINGS = "Während der Veranstaltung wurde keine Beschlussfähigkeit festgestellt.";
export const VOTERS_ONLY_NOTE =
  "Der Verlauf zählt die stimmberechtigten Anwesenden; Mitglieder ohne Stimmrecht sind nicht enthalten.";
export const NO_CURVE =
  "Für diese Veranstaltung gibt es keinen Verlauf: Sie wurde durchgeführt, bevor jede Ankunft und jeder Abgang einzeln erfasst wurde.";

export const PRESENCE_REPORT_STYLE = `
  .presence-note{color:#64748B;font-size:11px;margin:4px 0 0}
  .presence-chart{display:block;max-width:100%;height:auto;margin-top:4px}
  .verdict-yes{color:#16A34A;font-weight:700}
  .verdict-no{color:#DC2626;font-weight:700}
`;

const weight = (value: number) => String(value).replace(".", ",");

function weights(finding: ReportFinding): string {
  return [
    ["voll", finding.weight_full],
    ["teils", finding.weight_partial],
    ["ohne", finding.weight_none],
  ]
    .filter(([, value]) => Number(value) > 0)
    .map(([name, value]) => `${name} ${weight(Number(value))}`)
    .join(" · ");
}

function findingsTable(findings: readonly ReportFinding[]): string {
  if (findings.length === 0) return `<p class="presence-note">${NO_FINDINGS}</p>`;
  const body = findings
    .map(
      (finding, index) =>
        `<tr><td class="mono number">${index + 1}</td>` +
        `<td class="mono">${berlinClock(Date.parse(finding.found_at))}</td>` +
        `<td class="member">${escapeHtml(finding.label ?? "–")}</td>` +
        `<td>${escapeHtml(findingPresentText(finding))}</td><td>${finding.required}</td>` +
        `<td class="${finding.reached ? "verdict-yes" : "verdict-no"}">` +
        `${finding.reached ? "beschlussfähig" : "nicht beschlussfähig"}</td>` +
        `<td>${escapeHtml(weights(finding) || "–")}</td>` +
        `<td>${escapeHtml(finding.annotation ?? "")}</td></tr>`,
    )
    .join("");
  return (
    `<table><thead><tr><th style="width:30px">Nr.</th><th style="width:50px">Zeit</th>` +
    `<th>Anlass</th><th style="width:60px">Anwesend</th><th style="width:70px">Erforderlich</th>` +
    `<th style="width:110px">Ergebnis</th><th>Stimmgewichte</th><th>Anmerkung</th></tr></thead>` +
    `<tbody>${body}</tbody></table>`
  );
}

function sectionTitle(title: string, count?: number): string {
  return (
    `<div class="section-title"><span class="dot" style="background:#2563EB"></span>` +
    `<span class="title">${title}</span>` +
    (count === undefined ? "" : `<span class="count">${count}</span>`) +
    `</div>`
  );
}

export function presenceReportSection({
  movements,
  findings,
  required,
  finishedAt,
}: PresenceReportInput): string {
  // The curve is drawn against the required count, so it counts whom the quorum counts.
  const voters = movements.filter((movement) => movement.counts_for_quorum !== false);
  const points = presenceCurve(voters, { end: finishedAt ? new Date(finishedAt) : undefined });
  const note =
    voters.length < movements.length ? `<p class="presence-note">${VOTERS_ONLY_NOTE}</p>` : "";
  const chart =
    points.length === 0
      ? `<p class="presence-note">${NO_CURVE}</p>`
      : presenceChartSvg({
          points,
          required,
          findings: findings.map((f) => ({ at: Date.parse(f.found_at), reached: f.reached })),
        });
  return (
    `<style>${PRESENCE_REPORT_STYLE}</style>` +
    `<section class="section presence-findings">${sectionTitle(FINDINGS_TITLE, findings.length)}` +
    `${findingsTable(findings)}</section>` +
    `<section class="section presence-curve">${sectionTitle(CURVE_TITLE)}${chart}${note}</section>`
  );
}
